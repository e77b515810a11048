#include "pmrctl/status_line.h"

#include <unistd.h>

#include <cstdio>

namespace pmrctl {

StatusLine::StatusLine(const std::string& text) {
    if (!::isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "%s ...", text.c_str());
    std::fflush(stderr);
    m_Shown = true;
}

StatusLine::~StatusLine() {
    if (!m_Shown) return;
    std::fputs("\r\033[K", stderr);  // back to the line's start, erase it
    std::fflush(stderr);
}

}  // namespace pmrctl
