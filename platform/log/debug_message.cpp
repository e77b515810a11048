/*
 * Formats trace lines and hands them to one process-wide sink; an empty sink is the off state,
 * which DebugMessage tests before it formats anything.
 */
#include "platform/log/debug_message.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace logging {

namespace {
std::function<void(std::string_view)>& Sink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}
}  // namespace

int DebugMessage(const char* format, ...) {
    auto& sink = Sink();
    if (!sink) return 0;
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length even when it cuts the line: 300 characters give the sink
    // 255 but return 300.
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return 0;
    sink(line);
    return n;
}

void SetDebugSink(std::function<void(std::string_view)> sink) {
    Sink() = std::move(sink);
}

DebugSinkScope::DebugSinkScope(std::function<void(std::string_view)> sink)
    : m_Previous(std::exchange(Sink(), std::move(sink))) {}

DebugSinkScope::~DebugSinkScope() {
    Sink() = std::move(m_Previous);
}

bool DebugLogOn() {
    return static_cast<bool>(Sink());
}

}  // namespace logging
