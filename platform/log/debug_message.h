// The debug trace: printf-style lines into the debug window while the log is on.
#pragma once

#include <functional>
#include <string_view>

namespace logging {

// Formats into a line of at most 255 characters and hands it to the sink.
// Returns the number of characters formatted; 0 without doing anything while
// the log is off.
int DebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The log is on exactly while a sink is set (the debug window exists).
void SetDebugSink(std::function<void(std::string_view line)> sink);
bool DebugLogOn();

// Sets a sink until the scope ends, then the one set before.
class DebugSinkScope {
  public:
    explicit DebugSinkScope(std::function<void(std::string_view line)> sink);
    ~DebugSinkScope();
    DebugSinkScope(const DebugSinkScope&) = delete;
    DebugSinkScope& operator=(const DebugSinkScope&) = delete;

  private:
    std::function<void(std::string_view line)> m_Previous;
};

}  // namespace logging
