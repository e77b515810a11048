// The Qt tests run offscreen; one application object for all of them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dialog/qt/qt_application.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    dlg::qt::QtApplication app(argv[0]);
    return RUN_ALL_TESTS();
}
