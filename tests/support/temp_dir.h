// A fresh temporary directory for one test or benchmark, removed with its
// contents when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class TempDir {
  public:
    // "pmr-<prefix>-XXXXXX" in the system's temporary directory; aborts when
    // none can be made.
    explicit TempDir(std::string_view prefix = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Dir() const { return m_Dir; }
    std::filesystem::path Path() const { return m_Dir; }

  private:
    std::string m_Dir;
};

}  // namespace test_support
