// What a view sees: each change of the model, whoever made it, and the end
// of the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/user.h"
#include "tests/dialog/dialog_fixture.h"
#include "tests/dialog/template_builder.h"

namespace dlg::test {
namespace {

using ::testing::ElementsAre;

// Turns each change reported by a dialog into a short line of text, so that a test can compare the
// whole sequence at once. Changes to a control carry its id and, when the index is not negative,
// the index, as in "1116 inserted 0"; changes to the dialog itself begin with "dialog". Kinds
// without a name of their own become "other", so they still show up in the comparison. The test
// attaches the log inside the script and lets code and user actions alternate.
class ChangeLog : public DialogObserver {
  public:
    void OnControlChanged(Control& control, Change what, int index) override {
        seen.push_back(std::to_string(control.GetDlgCtrlID()) + " " + Name(what) +
                       (index >= 0 ? " " + std::to_string(index) : ""));
    }
    void OnDialogChanged(Dialog&, Change what) override { seen.push_back("dialog " + Name(what)); }

    static std::string Name(Change what) {
        switch (what) {
            case Change::kText:
                return "text";
            case Change::kShown:
                return "shown";
            case Change::kEnabled:
                return "enabled";
            case Change::kCheck:
                return "check";
            case Change::kItemInserted:
                return "inserted";
            case Change::kItemDeleted:
                return "deleted";
            case Change::kSelection:
                return "selection";
            case Change::kFocus:
                return "focus";
            case Change::kCaption:
                return "caption";
            case Change::kEnded:
                return "ended";
            case Change::kDestroyed:
                return "destroyed";
            default:
                return "other";
        }
    }

    std::vector<std::string> seen;
};

TEST_F(DialogTest, ViewSeesChangesByCodeAndByTheUser) {
    Dialog dialog(TemplateBuilder(140, "Networking Configuration")
                      .Check(1087, "Enable Networking")
                      .EditBox(1088, WS_DISABLED)
                      .List(1116)
                      .Push(IDOK, "OK")
                      .Build());
    ChangeLog view;
    m_Script.OnDialog(140, [&](Dialog& d) {
        // Attached only once the dialog is open, so the changes made while it was being created
        // are not in the log.
        d.AddObserver(&view);
        // Clears the focus first, so that the click on the check box is sure to move it. This
        // gives the first two focus entries, one for the clearing and one for the click.
        d.SetFocusTo(nullptr);
        User::Click(d, 1087);
        // The edit box starts with WS_DISABLED, so this call is a real change and is reported.
        d.GetDlgItem(1088)->EnableWindow(true);
        d.SetDlgItemText(1088, "9000");
        d.Item<ListBox>(1116)->AddString("line");
        d.Item<ListBox>(1116)->SetCurSel(0);
        d.GetDlgItem(1116)->ShowWindow(SW_HIDE);
        d.SetWindowText("Network");
        User::Click(d, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The order matters as much as the entries: a click moves the focus before it acts, and the
    // end of the dialog is reported before its window is destroyed.
    EXPECT_THAT(view.seen,
                ElementsAre("dialog focus", "dialog focus", "1087 check", "1088 enabled",
                            "1088 text", "1116 inserted 0", "1116 selection", "1116 shown",
                            "dialog caption", "dialog focus", "dialog ended", "dialog destroyed"));
}

}  // namespace
}  // namespace dlg::test
