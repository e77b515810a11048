// A Qt backend in use and dialogs made from templates built in the test.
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

inline ControlTemplate MakeControl(int id, ControlKind kind, std::string text, uint32_t style,
                                   int x, int y, int cx, int cy) {
    ControlTemplate control;
    control.id = id;
    control.kind = kind;
    control.text = std::move(text);
    control.style = WS_CHILD | WS_VISIBLE | style;
    control.x = x;
    control.y = y;
    control.cx = cx;
    control.cy = cy;
    return control;
}

inline DialogTemplate MakeTemplate(int id, std::vector<ControlTemplate> controls,
                                   uint32_t extraStyle = 0) {
    DialogTemplate tmpl;
    tmpl.id = id;
    tmpl.caption = "Test Dialog";
    tmpl.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | extraStyle;
    tmpl.cx = 240;
    tmpl.cy = 160;
    tmpl.fontName = "MS Sans Serif";
    tmpl.fontSize = 8;
    tmpl.controls = std::move(controls);
    return tmpl;
}

class QtFixture : public ::testing::Test {
  protected:
    QtFixture() : scope_(backend_) {}
    ~QtFixture() override {
        UseTemplates(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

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

    QtBackend backend_;
    BackendScope scope_;
};

}  // namespace dlg::qt::test
