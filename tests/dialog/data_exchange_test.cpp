// Data exchange: numbers read as the framework reads them, the range
// messages, and a failed field that keeps the dialog open with its focus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dialog/data_exchange.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/user.h"
#include "tests/dialog/dialog_fixture.h"
#include "tests/dialog/template_builder.h"
#include "tests/support/case_name.h"

namespace dlg::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs a dialog of three ranged numbers and a check box against the scripted backend. Each run
// queues the user's actions and any expected message box before DoModal, because the script plays
// while DoModal is still running. A click on OK carries the typed text through DoDataExchange into
// the members, which the tests compare afterwards. The last test calls ParseInt directly, without
// a dialog.
constexpr int kLatency = 1118, kMinIos = 1119, kMaxIos = 1120, kHostPointers = 1121;

// Shaped like the performance dialog: three ranged numbers and a check box.
class RangedDialog : public Dialog {
  public:
    RangedDialog()
        : Dialog(TemplateBuilder(143, "Performance Parameters")
                     .DefPush(IDOK, "OK")
                     .Push(IDCANCEL, "Cancel")
                     .EditBox(kLatency)
                     .EditBox(kMinIos)
                     .EditBox(kMaxIos)
                     .Check(kHostPointers, "Host Pointers in SLIM")
                     .Build()) {}

    // The same calls serve both directions, filling the controls from the members and reading them
    // back on OK. Each DDV call must come right after the DDX call of its field: it is given no
    // control id, yet a refusal has to put the focus back on that field.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(dx, kLatency, latency);
        DDV_MinMaxUInt(dx, latency, 0, 31);
        DDX_Text(dx, kMaxIos, maxIos);
        DDV_MinMaxUInt(dx, maxIos, 0, 100000);
        // Exchanged after kMaxIos although its edit box comes earlier in the template.
        // FirstFailingFieldStopsTheExchange depends on this order.
        DDX_Text(dx, kMinIos, minIos);
        DDV_MinMaxUInt(dx, minIos, 0, 255);
        DDX_Check(dx, kHostPointers, hostPointers);
    }

    // The tests expect these starting values wherever a field was refused as text or never
    // reached, so a change here must be made there too.
    uint32_t latency = 10, minIos = 5, maxIos = 128;
    int hostPointers = 0;
};

struct Entry {
    const char* name;
    const char* typed;
    const char* message;  // empty: accepted
    uint32_t value;       // the member afterwards: a number out of range is taken, then refused
};

class RangedEntryTest : public DialogTest, public ::testing::WithParamInterface<Entry> {};

// Accepted and refused entries share one body. A refused one leaves DoModal running after the OK
// click, so the script must cancel to end it.
TEST_P(RangedEntryTest, OkTakesTheValueOrSaysWhyNot) {
    const Entry& e = GetParam();
    RangedDialog dialog;
    bool accepted = *e.message == '\0';
    m_Script.OnDialog(143, [&](Dialog& d) {
        User::Type(d, kLatency, e.typed);
        User::Click(d, IDOK);
        if (accepted) return;
        // Still open, the user's text kept, the focus back on the field.
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.GetDlgItemText(kLatency), e.typed);
        EXPECT_EQ(d.GetFocusId(), kLatency);
        User::Click(d, IDCANCEL);
    });
    // Queued only for refusals, so a box shown for an accepted entry fails the test as unanswered.
    if (!accepted) m_Script.OnMessageBox(e.message, IDOK);
    int result = dialog.DoModal();
    EXPECT_EQ(result, accepted ? IDOK : IDCANCEL);
    EXPECT_EQ(dialog.latency, e.value);
    if (!accepted) {
        ASSERT_FALSE(m_Script.Record().empty());
        EXPECT_EQ(m_Script.Record()[1].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
}

// Text that is no number leaves latency at 10, while 35 parses, is stored and then fails the limit
// of 31. 99999999999 does not fit in 32 bits and is held at 4294967295, so it gets the range
// message and not the parse message. A plus sign is taken in "+31" but refused in "+0".
INSTANTIATE_TEST_SUITE_P(
    Latency, RangedEntryTest,
    ::testing::Values(Entry{"Seven", "7", "", 7}, Entry{"Blanks", " \t7 ", "", 7},
                      Entry{"Plus", "+31", "", 31}, Entry{"Zero", "0", "", 0},
                      Entry{"Letters", "abc", "Please enter a positive integer.", 10},
                      Entry{"Negative", "-1", "Please enter a positive integer.", 10},
                      Entry{"Empty", "", "Please enter a positive integer.", 10},
                      Entry{"TrailingText", "12abc", "Please enter a positive integer.", 10},
                      Entry{"PlusZero", "+0", "Please enter a positive integer.", 10},
                      Entry{"OutOfRange", "35", "Please enter an integer between 0 and 31.", 35},
                      Entry{"TooBigForThirtyTwoBits", "99999999999",
                            "Please enter an integer between 0 and 31.", 4294967295u}),
    test_support::CaseName());

// Both typed values are one above their limits, yet a single box is queued: a second message would
// fail the test.
TEST_F(DialogTest, FirstFailingFieldStopsTheExchange) {
    RangedDialog dialog;
    m_Script.OnDialog(143, [](Dialog& d) {
        User::Type(d, kMaxIos, "100001");
        User::Type(d, kMinIos, "256");
        User::Click(d, IDOK);
        EXPECT_EQ(d.GetFocusId(), kMaxIos);
        User::Click(d, IDCANCEL);
    });
    m_Script.OnMessageBox("Please enter an integer between 0 and 100000.", IDOK);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.latency, 10u);  // taken before the failing field
    EXPECT_EQ(dialog.minIos, 5u);    // never reached
}

// 35 is above the limit of 31, but no box is queued, so filling the controls must not complain
// about it.
TEST_F(DialogTest, ValuesOutOfRangeAreShownAsTheyAre) {
    RangedDialog dialog;
    dialog.latency = 35;
    dialog.hostPointers = 1;
    m_Script.OnDialog(143, [](Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(kLatency), "35");
        EXPECT_EQ(d.GetDlgItemText(kMaxIos), "128");
        EXPECT_EQ(d.IsDlgButtonChecked(kHostPointers), BST_CHECKED);
        User::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Blanks around the number are skipped. -2147483648 is the edge case, since its magnitude does not
// fit in a positive int.
TEST(ParseInt, SignedNumbers) {
    int v = 0;
    EXPECT_TRUE(ParseInt(" -5 ", v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(ParseInt("-2147483648", v));
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_FALSE(ParseInt("5x", v));
    EXPECT_FALSE(ParseInt("-", v));
}

}  // namespace
}  // namespace dlg::test
