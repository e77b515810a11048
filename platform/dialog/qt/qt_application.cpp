#include "platform/dialog/qt/qt_application.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace dlg::qt {

QtApplication::QtApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
    // One style everywhere, so the layout measured offscreen is the one shown.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    // Only the dialogs' model ends the program, never a window closing.
    QApplication::setQuitOnLastWindowClosed(false);
}

QtApplication::~QtApplication() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace dlg::qt
