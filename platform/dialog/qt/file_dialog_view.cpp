/*
 * Runs Qt's file dialog for an open or save request and returns the chosen path. The request's
 * flags, filters, default extension and file name are set on the dialog before it blocks in exec.
 */
#include <QFileDialog>
#include <QFileInfo>

#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/qt/standard_dialogs.h"

namespace dlg::qt {

QStringList NameFilters(const FileDialogRequest& request) {
    // The text form is parsed only when no ready filters are given.
    std::vector<FileFilter> filters =
        request.filters.empty() ? ParseFilter(request.filterText) : request.filters;
    QStringList out;
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns)
            patterns << QString::fromStdString(pattern);
        // A filter "Text" with the patterns *.txt and *.log becomes "Text (*.txt *.log)", the form
        // Qt reads patterns from.
        out << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name),
                                             patterns.join(' '));
    }
    return out;
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request, QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::NonModal);
    if (request.open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Without OFN_FILEMUSTEXIST the user may also name a file that doesn't exist yet.
        dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The option is a negative one, so it is switched on when OFN_OVERWRITEPROMPT is absent.
        dialog.setOption(QFileDialog::DontConfirmOverwrite,
                         (request.flags & OFN_OVERWRITEPROMPT) == 0);
    }
    if (!request.defaultExt.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    }
    QStringList filters = NameFilters(request);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
    // Cancelling and an empty selection both give a default-constructed answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {true, QFileInfo(dialog.selectedFiles().front()).absoluteFilePath().toStdString()};
}

}  // namespace dlg::qt
