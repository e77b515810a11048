// The common file-open and file-save dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlg {

struct FileFilter {
    std::string name;                   // "Firmware"
    std::vector<std::string> patterns;  // "*.awc", "*.prg", "*.dwc"
};

struct FileDialogRequest {
    bool open = true;  // file-open; false: file-save
    std::string defaultExt;
    std::string fileName;  // initial name
    uint32_t flags = 0;    // OFN_...
    std::string filterText;
    std::vector<FileFilter> filters;
};

struct FileDialogAnswer {
    bool ok = false;
    std::string path;  // full path when ok
};

// "Name|*.a;*.b|Other|*.c||" -> filters; malformed tails are dropped.
std::vector<FileFilter> ParseFilter(std::string_view filterText);

// Used like the framework's file dialog:
//   FileDialog dlg(true, "", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Firmware|*.awc||");
//   if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
class FileDialog {
  public:
    FileDialog(bool open, std::string_view defaultExt = {}, std::string_view fileName = {},
               uint32_t flags = 0, std::string_view filter = {});

    // IDOK or IDCANCEL. A chosen name without an extension gets the
    // default extension.
    int DoModal();
    const std::string& GetPathName() const { return m_Path; }
    std::string GetFileName() const;
    const FileDialogRequest& Request() const { return m_Request; }

  private:
    FileDialogRequest m_Request;
    std::string m_Path;
};

}  // namespace dlg
