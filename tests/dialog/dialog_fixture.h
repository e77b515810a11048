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
    DialogTest() : m_Scope(m_Script) {
        m_Script.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        for (const std::string& answer : LeftOver()) ADD_FAILURE() << answer;
    }

    // The answers queued but never asked for.
    std::vector<std::string> LeftOver() const {
        std::vector<std::string> all = m_Script.Verify();
        all.erase(all.begin(), all.begin() + static_cast<long>(m_Script.Failures().size()));
        return all;
    }

    ScriptedBackend m_Script;

  private:
    BackendScope m_Scope;
};

}  // namespace dlg::test
