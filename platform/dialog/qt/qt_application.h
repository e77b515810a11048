// The Qt application object the real windows need, set up the same way for
// the program and the tests.
#pragma once

#include <memory>

class QApplication;

namespace dlg::qt {

class QtApplication {
  public:
    // Qt is given the program's name only: none of the command line's words
    // is read as one of Qt's own options. Call CheckDisplay first: without a
    // display Qt gives up the process. `desktopEntry` names the program's
    // .desktop file (without the suffix), so the desktop matches its windows.
    explicit QtApplication(const char* programName, const char* desktopEntry = nullptr);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

  private:
    int m_Argc = 1;
    char* m_Argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_App;
};

}  // namespace dlg::qt
