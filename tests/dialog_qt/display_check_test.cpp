// Without a display the program says so before Qt would end it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/dialog/qt/display_check.h"
#include "tests/support/case_name.h"

namespace dlg::qt {
namespace {

// Checks how the program decides from environment variables whether it has a display, and what it
// says when it has none. Each case holds a small environment and the expected answer; the test
// hands HasDisplay a lookup into that map, so the real environment plays no part.
struct DisplayCase {
    std::map<std::string, std::string> env;
    bool expected;
};

class HasDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HasDisplayTest, AnswersFromTheEnvironment) {
    const auto& env = GetParam().env;
    // Answers as getenv does: null for a variable that isn't set, an empty string for one set to
    // nothing. The pointers stay good because the map belongs to the test parameter.
    EnvLookup lookup = [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(HasDisplay(lookup), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HasDisplayTest,
    ::testing::Values(DisplayCase{{}, false}, DisplayCase{{{"DISPLAY", ""}}, false},
                      DisplayCase{{{"QT_QPA_PLATFORM", "offscreen"}}, true},
                      DisplayCase{{{"QT_QPA_PLATFORM", "xcb"}}, false},
                      DisplayCase{{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                      DisplayCase{{{"QT_QPA_PLATFORM", "wayland;offscreen"}}, true},
                      // A local X server that is not running.
                      DisplayCase{{{"DISPLAY", ":98765"}}, false},
                      DisplayCase{{{"DISPLAY", "not a display"}}, false},
                      // Another host's display is taken as it is.
                      DisplayCase{{{"DISPLAY", "remote.example:10.0"}}, true}),
    test_support::CaseName());

TEST(NoDisplayMessageTest, IsOneLineThatSaysHowToRunIt) {
    std::string message = NoDisplayMessage("pmrcfg");
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_NE(message.find("no display"), std::string::npos);
    EXPECT_NE(message.find("xvfb-run make run"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(message.rfind("pmrcfg: ", 0), 0u);
}

}  // namespace
}  // namespace dlg::qt
