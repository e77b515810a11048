// The Qt tests run offscreen; one application object for all of them.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "platform/dialog/qt/qt_application.h"

namespace {

QtMessageHandler g_Previous = nullptr;

// The offscreen platform cannot raise a window and says so each time a
// window is shown; the tests need not hear it.
void QuietRaise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support raise()")) return;
    if (g_Previous) g_Previous(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    g_Previous = qInstallMessageHandler(QuietRaise);
    dlg::qt::QtApplication app(argv[0]);
    return RUN_ALL_TESTS();
}
