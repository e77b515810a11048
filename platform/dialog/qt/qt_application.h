// The Qt application object the real windows need, set up the same way for
// the program and the tests.
#pragma once

#include <memory>

class QApplication;

namespace dlg::qt {

class QtApplication {
  public:
    // Call CheckDisplay first: without a display Qt gives up the process.
    QtApplication(int& argc, char** argv);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

  private:
    std::unique_ptr<QApplication> app_;
};

}  // namespace dlg::qt
