// A temporary hive, a simulated fabric and scripted dialogs: every dialog,
// box or file dialog the program shows must be answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/scripted_backend.h"
#include "platform/dialog/templates.h"
#include "platform/log/debug_message.h"
#include "tests/support/model_fixture.h"

class WindowTest : public ModelTest {
  protected:
    WindowTest() : m_Scope(m_Script) {
        m_Script.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }

    void TearDown() override {
        const auto all = m_Script.Verify();
        for (size_t i = m_Script.Failures().size(); i < all.size(); ++i) ADD_FAILURE() << all[i];
        ModelTest::TearDown();
    }

    // Texts of the boxes shown, in order.
    std::vector<std::string> Boxes() const { return m_Script.MessageBoxTexts(); }

    dlg::ScriptedBackend m_Script;

  private:
    dlg::BackendScope m_Scope;
    dlg::TemplatesScope m_Templates{&dlg::Resources()};
    logging::DebugSinkScope m_Trace{nullptr};  // the debug window may set one
};
