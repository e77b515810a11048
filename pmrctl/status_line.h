// A line on a terminal saying what long work is doing while it runs, erased
// when it ends; nothing at all when standard error is not a terminal, so
// scripts and logs see only the result.
#pragma once

#include <string>

namespace pmrctl {

class StatusLine {
  public:
    explicit StatusLine(const std::string& text);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

  private:
    bool m_Shown = false;
};

}  // namespace pmrctl
