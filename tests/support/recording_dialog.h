// A dialog that writes down the notifications its handlers receive, for the
// framework's tests and the Qt view's.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

namespace dlg::test {

class RecordingDialog : public Dialog {
  public:
    using Dialog::Dialog;

    // Registers a handler that appends "name" to log.
    void Record(int id, int code, std::string name) {
        OnCommand(id, code, [this, name] { log.push_back(name); });
    }
    // The same for the usual notifications of several controls:
    // "<id> CLICK", "<id> SELCHANGE", "<id> DBLCLK", "<id> SETFOCUS", "<id> KILLFOCUS", "<id>
    // CHANGE".
    void RecordButton(int id) { Record(id, BN_CLICKED, std::to_string(id) + " CLICK"); }
    void RecordList(int id) {
        Record(id, LBN_SELCHANGE, std::to_string(id) + " SELCHANGE");
        Record(id, LBN_DBLCLK, std::to_string(id) + " DBLCLK");
        Record(id, LBN_SETFOCUS, std::to_string(id) + " SETFOCUS");
        Record(id, LBN_KILLFOCUS, std::to_string(id) + " KILLFOCUS");
    }
    void RecordEdit(int id) {
        Record(id, EN_CHANGE, std::to_string(id) + " CHANGE");
        Record(id, EN_SETFOCUS, std::to_string(id) + " SETFOCUS");
        Record(id, EN_KILLFOCUS, std::to_string(id) + " KILLFOCUS");
    }

    std::vector<std::string> log;
};

}  // namespace dlg::test
