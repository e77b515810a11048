// A scripted backend for each test: every unanswered dialog, box or file
// dialog, and every answer left over, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/scripted_backend.h"

namespace dlg::test {

class DialogTest : public ::testing::Test {
  protected:
    DialogTest() : scope_(script) {
        script.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        for (const std::string& answer : LeftOver()) ADD_FAILURE() << answer;
    }

    // The answers queued but never asked for.
    std::vector<std::string> LeftOver() const {
        std::vector<std::string> all = script.Verify();
        all.erase(all.begin(), all.begin() + static_cast<long>(script.Failures().size()));
        return all;
    }

    ScriptedBackend script;

  private:
    BackendScope scope_;
};

}  // namespace dlg::test
