/*
 * Fills a list with FC LUNs and a combo box with NT LUN numbers, then hands the chosen pair back
 * through the caller's result. Prepare comes before the dialog is shown, since its preset decides
 * between add and modify mode for FillRows and FillNtLuns. A click on a row suggests an NT LUN
 * until the user changes the combo box. OnOk checks the number against the used set shared with
 * the caller, marks it there and only then writes the result.
 */
#include "ui/select_lun.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/dialog/combo_box.h"
#include "platform/dialog/list_view.h"
#include "platform/log/debug_message.h"

namespace {

constexpr int kFcLunColumnWidth = 160;  // pixels
constexpr int kInquiryColumnWidth = 200;
constexpr size_t kFcLunTextMax = 29;
constexpr size_t kNtLunTextMax = 39;
constexpr const char* kDeletedChoice = "Deleted";
constexpr const char* kNotPresent = "Not Present";

// The decimal value of a text as the C library's atoi reads it (0 when it
// holds no number), kept within int.
int DecimalValue(const std::string& text) {
    // Where long is wider than int, 4294967296 would narrow to 0; the checks below turn it into
    // INT_MAX instead.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// The number the first 8 hexadecimal digits of an FC LUN text make (its
// bytes 0-3); nothing when the text does not start with a digit.
std::optional<uint32_t> FirstHalf(std::string_view text) {
    uint32_t value = 0;
    // Eight hexadecimal digits fit 32 bits exactly, so the range error cannot arise. A shorter run
    // converts as it stands: "0005" gives 5.
    const char* end = text.data() + std::min<size_t>(text.size(), 8);
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (error != std::errc() || stop == text.data()) return std::nullopt;
    return value;
}

}  // namespace

SelectLun::SelectLun(const LunTable& luns) : dlg::Dialog(IDD_SELECT_LUN), m_Luns(luns) {
    OnNotify(IDC_LUN_LIST, dlg::NM_CLICK, &SelectLun::OnClickLunList);
    OnCommand(IDC_NT_LUN, dlg::CBN_SELCHANGE, &SelectLun::OnSelchangeNtLun);
    OnCommand(dlg::IDOK, dlg::BN_CLICKED, &SelectLun::OnOk);
}

SelectLun::~SelectLun() = default;

void SelectLun::Prepare(std::optional<std::string> presetFcLun, int presetNtLun, UsedNtLuns& used,
                        SelectLunResult& result) {
    m_PresetFcLun = std::move(presetFcLun);
    // Without an FC LUN the number is dropped, so add mode exempts no used NT LUN in FillNtLuns or
    // OnOk.
    m_PresetNtLun = m_PresetFcLun ? presetNtLun : -1;
    m_Used = &used;
    m_Result = &result;
}

bool SelectLun::OnInitDialog() {
    dlg::Dialog::OnInitDialog();
    m_List = Item<dlg::ListView>(IDC_LUN_LIST);
    m_NtLun = Item<dlg::ComboBox>(IDC_NT_LUN);
    if (m_List == nullptr || m_NtLun == nullptr) return true;
    m_List->InsertColumn(0, "Fibre Channel Lun", dlg::LVCFMT_LEFT, kFcLunColumnWidth);
    m_List->InsertColumn(1, "Inquiry Data", dlg::LVCFMT_LEFT, kInquiryColumnWidth);
    FillRows();
    FillNtLuns();
    return true;
}

void SelectLun::FillRows() {
    if (m_PresetFcLun) {
        const int row = m_List->InsertItem(0, *m_PresetFcLun);
        // A preset LUN that the table lacks still gets its row, marked as not present; one found
        // without inquiry data gets an empty cell.
        const LunInfo* lun = FindLun(m_Luns, *m_PresetFcLun);
        m_List->SetItemText(row, 1, lun != nullptr ? lun->inquiry.value_or("") : kNotPresent);
        return;
    }
    // Counts inserted rows, not table entries, so skipped mapped LUNs leave no gaps in the index.
    int row = 0;
    for (const LunInfo& lun : m_Luns) {
        if (lun.mapped) continue;
        m_List->InsertItem(row, LunText(lun.high, lun.low));
        m_List->SetItemText(row, 1, lun.inquiry.value_or(""));
        ++row;
    }
}

void SelectLun::FillNtLuns() {
    for (int ntLun = 0; ntLun < kNtLunCount; ++ntLun) {
        // The preset number is listed even when marked used, so a modified entry can keep it. With
        // 0 and 1 used and 1 preset, the list starts 1, 2.
        if (m_Used == nullptr || !m_Used->test(size_t(ntLun)) || ntLun == m_PresetNtLun) {
            m_NtLun->AddString(std::to_string(ntLun));
        }
    }
    if (AddMode()) {
        m_NtLun->SetCurSel(0);  // the lowest free NT LUN; none when all are taken
    } else if (m_PresetNtLun == -1) {
        m_NtLun->SetCurSel(m_NtLun->AddString(kDeletedChoice));
    } else {
        m_NtLun->SetCurSel(m_NtLun->FindStringExact(-1, std::to_string(m_PresetNtLun)));
    }
}

void SelectLun::OnClickLunList(const dlg::Notification& /*notification*/) {
    if (m_List == nullptr || m_NtLun == nullptr) return;
    // Once the user has chosen an NT LUN, clicking rows no longer replaces it.
    if (m_NtLunSelected) {
        logging::DebugMessage("m_NtLunSelected = %s", "TRUE");
        return;
    }
    const int row = m_List->GetNextItem(-1, dlg::LVNI_SELECTED);
    if (row < 0) {
        logging::DebugMessage("GetNextItem failed = %x", unsigned(-1));
        return;
    }
    const std::string text = m_List->GetItemText(row, 0).substr(0, kFcLunTextMax);
    logging::DebugMessage("Got WWN: %s", text.c_str());
    const auto high = FirstHalf(text);
    if (!high) return;
    logging::DebugMessage("Numeric print of WWN: %x", *high);
    // Only a text whose byte 0 is zero gets a suggestion: 0x00050000 passes and yields "5",
    // 0x40050000 stops here.
    if ((*high >> 24) != 0) {
        logging::DebugMessage("Upper bytes of WWN = %x", *high);
        return;
    }
    // Byte 1 of the FC LUN: the single-level LUN number.
    const std::string ntLun = std::to_string((*high >> 16) & 0xFF);
    logging::DebugMessage("SelectString: %s", ntLun.c_str());
    const int index = m_NtLun->FindStringExact(-1, ntLun);
    // A number that is not offered, such as one already used, leaves the earlier choice in place.
    if (index >= 0) m_NtLun->SetCurSel(index);
    logging::DebugMessage("SelectString returned: %x", unsigned(index));
}

void SelectLun::OnSelchangeNtLun() {
    m_NtLunSelected = true;
}

void SelectLun::OnOk() {
    if (m_List == nullptr || m_NtLun == nullptr || m_Used == nullptr || m_Result == nullptr) return;
    if (m_List->GetItemCount() == 0) return;
    int row = m_List->GetNextItem(-1, dlg::LVNI_SELECTED);
    // With no row selected the first one counts, which in modify mode is the only one.
    if (row < 0) row = 0;
    std::string fcLun = m_List->GetItemText(row, 0).substr(0, kFcLunTextMax);
    const std::string ntLunText = m_NtLun->GetWindowText().substr(0, kNtLunTextMax);

    int ntLun = -1;
    // "Deleted" keeps -1 and skips both the check and the marking, as -1 is no index into the used
    // set.
    if (ntLunText != kDeletedChoice) {
        ntLun = DecimalValue(ntLunText);
        logging::DebugMessage("SelectLun::OnOk: NtLun = %d", ntLun);
        // Refused: the dialog stays open and says nothing.
        if (!NtLunOffered(*m_Used, ntLun, m_PresetNtLun)) return;
        m_Used->set(size_t(ntLun));
    }
    logging::DebugMessage("SelectLun::OnOk: about to exit: NtLun = %d", ntLun);
    m_Result->fcLun = std::move(fcLun);
    m_Result->ntLun = ntLun;
    EndDialog(dlg::IDOK);
}
