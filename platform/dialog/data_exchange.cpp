/*
 * Moves values between dialog members and controls, in the direction DataExchange was made for. A
 * DoDataExchange override calls the DDX functions, and each DDV check after the DDX call for the
 * same field. The first failure shows a message, returns the focus and sets the failed flag, which
 * turns the remaining calls into no-ops, so one pass reports at most one problem.
 */
#include "platform/dialog/data_exchange.h"

#include <climits>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/message_box.h"

namespace dlg {

namespace {
// The framework reads at most this many characters of a number.
constexpr size_t kNumberChars = 31;

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The text without its surrounding blanks and tabs.
std::string Trimmed(const std::string& text) {
    // The cut comes before the trimming, so leading blanks use up some of the 31 characters.
    std::string s = text.substr(0, kNumberChars);
    size_t first = 0, last = s.size();
    while (first < last && Blank(s[first])) ++first;
    while (last > first && Blank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

// Decimal digits from pos to the end, saturating at limit.
bool Digits(const std::string& s, size_t pos, unsigned long long limit, unsigned long long& value) {
    if (pos >= s.size()) return false;
    value = 0;
    for (size_t i = pos; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
        // Clamping at each digit keeps the product far from overflow however many digits follow:
        // with UINT32_MAX as limit, "4294967296" becomes 4294967295 and is still accepted.
        if (value > limit) value = limit;
    }
    return true;
}

// Puts text into a control unless it already holds it (no EN_CHANGE then).
void PutText(Dialog& dialog, int id, const std::string& text) {
    if (dialog.GetDlgItemText(id) != text) dialog.SetDlgItemText(id, text);
}

std::string RangeMessage(const std::string& low, const std::string& high) {
    std::string text = kRangeMessage;
    text.replace(text.find("%1"), 2, low);
    text.replace(text.find("%2"), 2, high);
    return text;
}
}  // namespace

void DataExchange::Fail(const std::string& text) {
    if (m_Failed) return;
    m_Failed = true;
    AppMessageBox(text, MB_ICONEXCLAMATION);
    // 0 means that no edit was prepared, so the focus stays where it is.
    if (m_LastControl != 0) m_Dialog.GotoDlgCtrl(m_LastControl);
}

bool ParseUInt(const std::string& text, uint32_t& value) {
    std::string s = Trimmed(text);
    unsigned long long v = 0;
    if (!Digits(s, (!s.empty() && s[0] == '+') ? 1 : 0, UINT32_MAX, v)) return false;
    // A zero must be written with the digit 0 first, as the framework wants.
    if (v == 0 && s[0] != '0') return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ParseInt(const std::string& text, int& value) {
    std::string s = Trimmed(text);
    bool negative = !s.empty() && s[0] == '-';
    bool sign = !s.empty() && (s[0] == '-' || s[0] == '+');
    unsigned long long v = 0;
    // The negative range reaches one further, so "-2147483648" gives INT_MIN; the negation below
    // is done in long long because an int cannot hold 2147483648.
    unsigned long long limit = negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX;
    if (!Digits(s, sign ? 1 : 0, limit, v)) return false;
    // "0" and "00" pass, while "+0" and "-0" are refused because their first character is the
    // sign.
    if (v == 0 && s[0] != '0') return false;
    value = negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
    return true;
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    if (dx.Failed()) return;
    dx.PrepareEditCtrl(id);
    if (dx.Saving()) {
        value = dx.GetDialog().GetDlgItemText(id);
    } else {
        PutText(dx.GetDialog(), id, value);
    }
}

void DDX_Text(DataExchange& dx, int id, int& value) {
    if (dx.Failed()) return;
    dx.PrepareEditCtrl(id);
    if (!dx.Saving()) {
        PutText(dx.GetDialog(), id, std::to_string(value));
        return;
    }
    // Parsed into a local, so the member keeps its old value when the text is no number.
    int parsed = 0;
    if (!ParseInt(dx.GetDialog().GetDlgItemText(id), parsed)) return dx.Fail(kParseIntMessage);
    value = parsed;
}

void DDX_Text(DataExchange& dx, int id, uint32_t& value) {
    if (dx.Failed()) return;
    dx.PrepareEditCtrl(id);
    if (!dx.Saving()) {
        PutText(dx.GetDialog(), id, std::to_string(value));
        return;
    }
    uint32_t parsed = 0;
    if (!ParseUInt(dx.GetDialog().GetDlgItemText(id), parsed)) return dx.Fail(kParseUIntMessage);
    value = parsed;
}

void DDX_Check(DataExchange& dx, int id, int& value) {
    if (dx.Failed()) return;
    if (dx.Saving()) {
        value = dx.GetDialog().IsDlgButtonChecked(id);
    } else {
        dx.GetDialog().CheckDlgButton(id, value);
    }
}

// The DDX call before it has already stored the value, so a failed check leaves the out-of-range
// number in the member. The check names no control itself: the focus goes to the edit prepared
// last.
void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max) {
    if (dx.Failed() || !dx.Saving() || (value >= min && value <= max)) return;
    dx.Fail(RangeMessage(std::to_string(min), std::to_string(max)));
}

void DDV_MinMaxUInt(DataExchange& dx, uint32_t value, uint32_t min, uint32_t max) {
    if (dx.Failed() || !dx.Saving() || (value >= min && value <= max)) return;
    dx.Fail(RangeMessage(std::to_string(min), std::to_string(max)));
}

}  // namespace dlg
