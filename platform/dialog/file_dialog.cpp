/*
 * Builds a request for the backend's file dialog and turns the answer into a result code and a
 * path. The constructor parses the filter text once; DoModal then shows the dialog and completes
 * the chosen path. A cancelled run leaves the path as it was, so it is meaningful only after IDOK.
 */
#include "platform/dialog/file_dialog.h"

#include "platform/dialog/backend.h"
#include "platform/dialog/dialog_constants.h"

namespace dlg {

namespace {
// Keeps empty parts: "A|*.a||" gives "A", "*.a", "" and "". The parts are views into text, which
// must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

size_t NameStart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

std::vector<FileFilter> ParseFilter(std::string_view filterText) {
    std::vector<FileFilter> filters;
    std::vector<std::string_view> parts = Split(filterText, '|');
    // Takes name and patterns in pairs; a name without a partner is left out, and the empty name
    // made by the closing "||" ends the loop.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        FileFilter filter{std::string(parts[i]), {}};
        for (std::string_view pattern : Split(parts[i + 1], ';')) {
            if (!pattern.empty()) filter.patterns.emplace_back(pattern);
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

FileDialog::FileDialog(bool open, std::string_view defaultExt, std::string_view fileName,
                       uint32_t flags, std::string_view filter) {
    m_Request.open = open;
    m_Request.defaultExt = defaultExt;
    m_Request.fileName = fileName;
    m_Request.flags = flags;
    m_Request.filterText = filter;
    m_Request.filters = ParseFilter(filter);
}

int FileDialog::DoModal() {
    FileDialogAnswer answer = CurrentBackend().ShowFileDialog(m_Request);
    if (!answer.ok || answer.path.empty()) return IDCANCEL;
    m_Path = answer.path;
    // Looks for a dot in the name alone, so a dotted folder doesn't count: "/a.b/file" with "awc"
    // becomes "/a.b/file.awc".
    if (!m_Request.defaultExt.empty() && m_Path.find('.', NameStart(m_Path)) == std::string::npos) {
        m_Path += "." + m_Request.defaultExt;
    }
    return IDOK;
}

std::string FileDialog::GetFileName() const {
    return m_Path.substr(NameStart(m_Path));
}

}  // namespace dlg
