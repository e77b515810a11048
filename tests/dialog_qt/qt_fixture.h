// A Qt backend in use; the tests write their dialogs as resource scripts
// (tests/support/rc_dialog.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"

namespace dlg::qt::test {

class QtFixture : public ::testing::Test {
  protected:
    QtFixture() : m_Scope(m_Backend) {}
    ~QtFixture() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The window of a dialog that has one, made active so focus moves as a
    // person's clicks move it.
    static QWidget* WindowOf(const Dialog& dialog) {
        DialogView* view = FindView(dialog);
        if (view == nullptr) return nullptr;
        QWidget* window = view->Window();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        return window;
    }
    static QWidget* WidgetOf(const Dialog& dialog, int id) {
        DialogView* view = FindView(dialog);
        return view != nullptr ? view->WidgetFor(id) : nullptr;
    }

    QtBackend m_Backend;
    BackendScope m_Scope;
};

}  // namespace dlg::qt::test
