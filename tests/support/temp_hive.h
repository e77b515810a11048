// A registry hive of its own for one test: a fresh temporary directory with
// the hive file path in it, in use (reg::HiveScope) while the object lives;
// removed afterwards.
#pragma once

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

class TempHive {
  public:
    TempHive();
    ~TempHive();
    TempHive(const TempHive&) = delete;
    TempHive& operator=(const TempHive&) = delete;

    const std::string& Dir() const { return m_Dir.Dir(); }
    const std::string& Path() const { return m_Path; }  // not created until written

  private:
    test_support::TempDir m_Dir{"hive"};
    std::string m_Path = m_Dir.Dir() + "/registry.db";
    reg::HiveScope m_Use{m_Path};
};
