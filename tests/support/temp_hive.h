// A registry hive of its own for one test: a fresh temporary directory with
// the hive file path in it, selected with reg::UseHive; removed afterwards.
#pragma once

#include <string>

class TempHive {
  public:
    TempHive();
    ~TempHive();
    TempHive(const TempHive&) = delete;
    TempHive& operator=(const TempHive&) = delete;

    const std::string& Dir() const { return m_Dir; }
    const std::string& Path() const { return m_Path; }  // not created until written

  private:
    std::string m_Dir;
    std::string m_Path;
};
