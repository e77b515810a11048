#include "ui/memory_dump_dialog.h"

#include <optional>
#include <string>

#include "driver/dump_files.h"
#include "driver/memory_lines.h"
#include "driver/memory_regions.h"
#include "platform/dialog/file_dialog.h"
#include "platform/dialog/list_box.h"
#include "resources/resource.h"

namespace {

// Characters of the offset and count fields that are read.
constexpr size_t kFieldChars = 79;
constexpr const char* kDumpFilter = "Memory Dump|*.dmp||";

}  // namespace

MemoryDumpDialog::MemoryDumpDialog() : dlg::Dialog(IDD_MEMORY_DUMP) {
    OnCommand(IDC_RELOAD, dlg::BN_CLICKED, &MemoryDumpDialog::OnReload);
    OnCommand(IDC_DUMP_TO_FILE, dlg::BN_CLICKED, &MemoryDumpDialog::OnDumpToFile);
}

void MemoryDumpDialog::OnReload() {
    if (m_Adapter == nullptr) return;
    // Fields that do not begin with a hexadecimal number leave everything as it is.
    const std::optional<uint32_t> offset =
        driver::ParseHexField(GetDlgItemText(IDC_MEMORY_OFFSET).substr(0, kFieldChars));
    const std::optional<uint32_t> count =
        driver::ParseHexField(GetDlgItemText(IDC_MEMORY_COUNT).substr(0, kFieldChars));
    // A count beyond the largest memory region reads nothing, silently.
    if (!offset || !count || *count > driver::LargestRegionBytes()) return;

    const std::optional<std::vector<std::string>> lines =
        driver::ReadMemoryLines(m_Adapter->Device(), *offset, *count);
    if (!lines) return;
    auto* list = Item<dlg::ListBox>(IDC_MEMORY_LIST);
    list->ResetContent();
    list->AddStrings(*lines);
}

void MemoryDumpDialog::OnDumpToFile() {
    if (m_Adapter == nullptr || driver::MemoryRegionsFor(m_Adapter->ModelCode()).empty()) return;
    dlg::FileDialog files(false, "dmp", "", dlg::OFN_HIDEREADONLY | dlg::OFN_OVERWRITEPROMPT,
                          kDumpFilter);
    if (files.DoModal() != dlg::IDOK) return;
    driver::WriteDumpFiles(m_Adapter->Device(), files.GetPathName());
}
