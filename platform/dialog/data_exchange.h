// Data exchange between dialog members and controls, with the framework's
// validation messages. Called from a dialog's DoDataExchange.
#pragma once

#include <cstdint>
#include <string>

namespace dlg {

class Dialog;

inline constexpr const char* kParseUIntMessage = "Please enter a positive integer.";
inline constexpr const char* kParseIntMessage = "Please enter an integer.";
inline constexpr const char* kRangeMessage = "Please enter an integer between %1 and %2.";

class DataExchange {
  public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : m_Dialog(dialog), m_Save(saveAndValidate) {}

    Dialog& GetDialog() const { return m_Dialog; }
    bool Saving() const { return m_Save; }
    // After a failure every further exchange is skipped.
    bool Failed() const { return m_Failed; }

    // Remembers the control the next validation concerns.
    void PrepareEditCtrl(int id) { m_LastControl = id; }
    // Shows text (exclamation icon) and fails: the focus goes back to the
    // last edit prepared, the exchange stops.
    void Fail(const std::string& text);

  private:
    Dialog& m_Dialog;
    bool m_Save;
    bool m_Failed = false;
    int m_LastControl = 0;
};

// Edits. Numbers are read like the framework reads them: at most 31
// characters, blanks and tabs around, '+' allowed; unsigned values refuse '-'.
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, uint32_t& value);
// Check boxes: BST_ state.
void DDX_Check(DataExchange& dx, int id, int& value);
// Range checks, taking effect when values are taken from the controls.
void DDV_MinMaxInt(DataExchange& dx, int value, int min, int max);
void DDV_MinMaxUInt(DataExchange& dx, uint32_t value, uint32_t min, uint32_t max);

// The number parsing of DDX_Text; false when the text is not a number.
bool ParseUInt(const std::string& text, uint32_t& value);
bool ParseInt(const std::string& text, int& value);

}  // namespace dlg
