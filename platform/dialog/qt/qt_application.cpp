#include "platform/dialog/qt/qt_application.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include "platform/dialog/qt/dialog_font.h"

namespace dlg::qt {

namespace {

// Buttons as the dialogs draw them: text only, and a message box's row of
// buttons centred under its text. A drop-down's list opens below its field,
// never laid over it: a style that lays it over ignores the visible rows.
class DialogStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        if (hint == SH_MessageBox_CenterButtons) return 1;
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

QtApplication::QtApplication(const char* programName, const char* desktopEntry) {
    m_Argv[0] = const_cast<char*>(programName != nullptr ? programName : "pmrcfg");
    m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    if (desktopEntry != nullptr)
        QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopEntry));
    // One style everywhere, so the layout measured offscreen is the one shown.
    QApplication::setStyle(new DialogStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // Windows that have no template (message boxes) use the dialogs' font.
    QApplication::setFont(MapTemplateFont(kSystemDialogFontName, kSystemDialogFontSize));
    // Only the dialogs' model ends the program, never a window closing.
    QApplication::setQuitOnLastWindowClosed(false);
}

QtApplication::~QtApplication() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace dlg::qt
