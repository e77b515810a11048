// What a screen reader says of each control of the program's windows: an
// edit, a list or a drop-down is named by the label a person reads beside
// it, and a button says what kind of button it is.
#include <QAccessible>

#include "platform/dialog/button.h"
#include "resources/resource.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/case_name.h"

namespace dlg::qt::test {
namespace {

// Finds the accessibility interface of a control's widget, giving null when the dialog has no view
// or the view no widget for that id. The tests create real dialogs from the program's templates
// and use it to read names and roles. One suite runs over all the templates with broad checks, a
// second compares chosen controls with the exact words expected, and a last test changes a label
// and reads the name again.
QAccessibleInterface* Accessible(const Dialog& dialog, int id) {
    DialogView* view = FindView(dialog);
    QWidget* widget = view != nullptr ? view->WidgetFor(id) : nullptr;
    return widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

class TemplateAccessibilityTest : public QtFixture, public ::testing::WithParamInterface<int> {
  protected:
    // Makes the program's templates available to the test body, where a Dialog is built from no
    // more than an id. It is a fixture member, so it outlives that local dialog.
    TemplatesScope m_Templates{&Resources()};
};

TEST_P(TemplateAccessibilityTest, ValueControlsAreNamedAndButtonsSayTheirKind) {
    Dialog dialog(GetParam());
    ASSERT_TRUE(dialog.Create());
    for (const auto& control : dialog.Controls()) {
        const ControlTemplate& tmpl = control->Template();
        // Several controls can share this id, so a lookup by it can't single one out.
        if (tmpl.id == IDC_STATIC) continue;
        QAccessibleInterface* accessible = Accessible(dialog, tmpl.id);
        ASSERT_NE(accessible, nullptr) << "control " << tmpl.id;
        switch (tmpl.kind) {
            case ControlKind::kEdit:
            case ControlKind::kListBox:
            case ControlKind::kComboBox:
            case ControlKind::kListView:
                // Asks only for some name, so that a new template is covered at once; the exact
                // words are checked through kNames.
                EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                    << "template " << GetParam() << ", control " << tmpl.id << " has no name";
                break;
            case ControlKind::kRadioButton:
                EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << "control " << tmpl.id;
                break;
            case ControlKind::kCheckBox:
                EXPECT_EQ(accessible->role(), QAccessible::CheckBox) << "control " << tmpl.id;
                break;
            // Push buttons, group boxes and labels need only have an interface, which was checked
            // above.
            default:
                break;
        }
    }
    dialog.DestroyWindow();
}

// gtest calls this while it registers the tests, before any fixture exists, so it reads
// Resources() directly and can't count on a TemplatesScope. A dialog added to the resources
// becomes a test case without a change here.
std::vector<int> TemplateIds() {
    std::vector<int> ids;
    for (const auto& entry : Resources().dialogs) ids.push_back(entry.first);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Resources, TemplateAccessibilityTest, ::testing::ValuesIn(TemplateIds()),
                         test_support::CaseName());

// Ties a control in one template to the name expected for it. The name field describes the case,
// while spoken is compared in full, so it must be written as read out: "NT Lun", without the
// label's colon.
struct NameCase {
    const char* name;
    int dialog;
    int control;
    const char* spoken;
};

// The label on the control's row to its left, else the one above; a row of
// column headings is passed over; with no label, the window's caption.
constexpr NameCase kNames[] = {
    {"EdTovLeftOfItsEdit", IDD_CONFIG, IDC_EDTOV, "E_D_TOV"},
    {"RaTovNearestOnTheRow", IDD_CONFIG, IDC_RATOV, "R_A_TOV"},
    {"WaitReadyPastTheOtherColumnsUnit", IDD_CONFIG, IDC_WAIT_READY_TIMER, "Wait Ready Timer"},
    {"LinkTimer", IDD_CONFIG, IDC_LINK_TIMER, "Link Timer"},
    {"MaxLuns", IDD_CONFIG, IDC_MAX_LUNS, "Maximum Number of LUNs"},
    {"PollListAbove", IDD_CONFIG, IDC_POLL_LIST, "Static Poll Destination Address"},
    {"PollAddress", IDD_CONFIG, IDC_POLL_ADDRESS, "Address"},
    {"AdapterList", IDD_CONFIG, IDC_ADAPTER_LIST, "Available Adapters"},
    {"TargetListAboveItsHeadings", IDD_CONFIG, IDC_TARGET_LIST, "SCSI Targets"},
    {"NodeListAboveItsHeadings", IDD_SELECT_WWN, IDC_NODE_LIST, "Available Nodes for Mapping"},
    {"NtLunWithoutItsColon", IDD_SELECT_LUN, IDC_NT_LUN, "NT Lun"},
    {"NewNodeIdPastItsEmptyPrefix", IDD_NODE_WWN, IDC_NEW_NODE_ID, "New World Wide Name"},
    {"MemoryCount", IDD_MEMORY_DUMP, IDC_MEMORY_COUNT, "Count"},
    {"MemoryListTakesTheCaption", IDD_MEMORY_DUMP, IDC_MEMORY_LIST, "Memory Dump"},
    {"Mtu", IDD_NETWORK, IDC_MTU, "MTU (1514 - 50000)"},
    {"HistorySets", IDD_HISTORY, IDC_HISTORY_SETS, "Change sets, newest first"},
    {"HistoryValuesBelowTheSets", IDD_HISTORY, IDC_HISTORY_VALUES, "Values before and after"},
};

class AccessibleNameTest : public QtFixture, public ::testing::WithParamInterface<NameCase> {
  protected:
    TemplatesScope m_Templates{&Resources()};
};

TEST_P(AccessibleNameTest, AScreenReaderSaysTheLabelBesideTheControl) {
    Dialog dialog(GetParam().dialog);
    ASSERT_TRUE(dialog.Create());
    QAccessibleInterface* accessible = Accessible(dialog, GetParam().control);
    ASSERT_NE(accessible, nullptr);
    // Converted to std::string so that both sides compare as text and not as pointers, and a
    // failure prints them readably.
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), GetParam().spoken);
    dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Labels, AccessibleNameTest, ::testing::ValuesIn(kNames),
                         test_support::CaseName());

class LabelRenameTest : public QtFixture {
  protected:
    TemplatesScope m_Templates{&Resources()};
};

// A label whose text the program changes renames the control it names.
TEST_F(LabelRenameTest, ANewLabelTextRenamesTheControl) {
    Dialog dialog(IDD_CONFIG);
    ASSERT_TRUE(dialog.Create());
    // The change comes after Create(), so a name fixed when the window was made would fail here.
    // The expected "Maximum LUNs" also shows that the & marking the shortcut key and the closing
    // colon are left out.
    dialog.SetDlgItemText(IDC_MAX_LUNS_LABEL, "Maximum &LUNs:");
    QAccessibleInterface* accessible = Accessible(dialog, IDC_MAX_LUNS);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Maximum LUNs");
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace dlg::qt::test
