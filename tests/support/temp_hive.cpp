#include "tests/support/temp_hive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"

TempHive::TempHive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pmr-hive-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("TempHive: mkdtemp");
        std::abort();
    }
    m_Dir = pattern;
    m_Path = m_Dir + "/registry.db";
    reg::UseHive(m_Path);
}

TempHive::~TempHive() {
    reg::CloseHive();
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir, ignored);
}
