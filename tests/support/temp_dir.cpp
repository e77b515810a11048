/*
 * Makes a uniquely named directory and deletes it, contents included, with the object.
 */
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>

namespace test_support {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("pmr-" + std::string(prefix) + "-XXXXXX"))
            .string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!::mkdtemp(pattern.data())) {
        std::perror("TempDir: mkdtemp");
        std::abort();
    }
    m_Dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir, ignored);
}

}  // namespace test_support
