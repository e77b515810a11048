/*
 * Looks up the view that shows the dialog, renders its window into a pixmap and writes that out.
 */
#include "platform/dialog/qt/screenshot.h"

#include <QPixmap>
#include <QWidget>

#include "platform/dialog/qt/dialog_view.h"

namespace dlg::qt {

bool SaveScreenshot(const Dialog& dialog, const std::string& path) {
    DialogView* view = FindView(dialog);
    if (view == nullptr || view->Window() == nullptr) return false;
    return view->Window()->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace dlg::qt
