// Configuration History, opened from the system menu: the change sets and
// their values, Roll Back asking first, and the window saving nothing while
// a change waits for confirmation.
#include <gtest/gtest.h>

#include <string>

#include "model/adapter.h"
#include "platform/registry/history.h"
#include "tests/support/case_name.h"
#include "tests/ui/side_dialog_fixture.h"
#include "ui/history_dialog.h"

namespace side_test {
namespace {

// Plays a user's visit to the history window through a script: the tests queue the answers for
// dialogs and message boxes first, then Run opens the configuration window and performs the clicks
// that bring them up. The fixture stores EDTOV as 100, and SaveEdtov makes a change set through
// the model, so there is something to list or to wait for confirmation. Each test ends by reading
// EDTOV from the registry, which shows what was really stored, apart from what the window
// displayed.
constexpr int kHistoryCommand = 0x0020;

class HistoryDialogTest : public SideDialogTest {
  protected:
    void SetUp() override {
        SideDialogTest::SetUp();
        Configure("", "\"EDTOV\"=dword:00000064\n");
    }

    // EDTOV of Bus1Slot2 saved through the model: the change set's id.
    int64_t SaveEdtov(uint32_t value) {
        Adapter adapter(m_Set);
        EXPECT_TRUE(adapter.Attach(0, 1, 2));
        // Reading first keeps the other values as stored, so EDTOV is the one number this save
        // changes.
        adapter.ReadValues();
        adapter.EDTOV = value;
        EXPECT_EQ(adapter.WriteValues(), 0);
        return reg::LastRecordedSet();
    }

    // In force for the fixture's whole life, so saves carry this name unless a test opens an inner
    // scope. The listed set shows pmrcfg and its first value line ends in window.
    reg::AuthorScope m_Author{reg::Author{"pmrcfg", "window"}};
};

struct RollBackCase {
    const char* name;
    int answer;      // to "Bring the configuration back ...?"
    uint32_t edtov;  // stored and shown afterwards
};

void PrintTo(const RollBackCase& c, std::ostream* os) {
    *os << c.name;
}

class RollBackButtonTest : public HistoryDialogTest,
                           public testing::WithParamInterface<RollBackCase> {};

TEST_P(RollBackButtonTest, AsksThenRollsBackAndTheWindowShowsIt) {
    const int64_t id = SaveEdtov(300);
    const std::string line = std::to_string(id) + "  ";
    Then(IDD_HISTORY, [&](dlg::Dialog& d) {
        const auto sets = Items(d, IDC_HISTORY_SETS);
        ASSERT_FALSE(sets.empty());
        // rfind at position 0 is a starts-with test; the two spaces in line keep id 1 from
        // matching 12.
        EXPECT_EQ(sets[0].rfind(line, 0), 0u) << sets[0];
        // The adapter's first save also makes its ScsiMap key.
        EXPECT_TRUE(sets[0].ends_with("  pmrcfg  Bus1Slot2: 2 values")) << sets[0];
        EXPECT_FALSE(Enabled(d, IDC_ROLL_BACK));
        ASSERT_TRUE(dlg::User::Select(d, IDC_HISTORY_SETS, 0));
        const auto values = Items(d, IDC_HISTORY_VALUES);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_TRUE(values[0].ends_with("window")) << values[0];
        EXPECT_EQ(values[1], "Bus1Slot2\\EDTOV: dword:00000064 -> dword:0000012c");
        EXPECT_EQ(values[2], "Bus1Slot2\\ScsiMap: (none) -> key");
        ASSERT_TRUE(Enabled(d, IDC_ROLL_BACK));
        dlg::User::Click(d, IDC_ROLL_BACK);
        dlg::User::Click(d, dlg::IDCANCEL);
    });
    ThenBox("Bring the configuration back to what it was before change set " + std::to_string(id) +
                "?\nThis undoes it and every later change set.",
            GetParam().answer);
    // Yes brings a second box, because the roll back is itself recorded as the next change set;
    // after No nothing further is shown.
    if (GetParam().answer == dlg::IDYES)
        ThenBox("Rolled back to before change set " + std::to_string(id) + " (change set " +
                    std::to_string(id + 1) + ").",
                dlg::IDOK);
    Run([](ConfigDialog& w) {
        ASSERT_TRUE(dlg::User::SystemMenu(w, kHistoryCommand));
        EXPECT_EQ(w.GetDlgItemText(IDC_EDTOV), std::to_string(GetParam().edtov));
        dlg::User::Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), GetParam().edtov);
}

// Yes returns to the 0x64 (100) that SetUp stored; No leaves the 300 from SaveEdtov.
INSTANTIATE_TEST_SUITE_P(Answers, RollBackButtonTest,
                         testing::Values(RollBackCase{"Yes", dlg::IDYES, 100},
                                         RollBackCase{"No", dlg::IDNO, 300}),
                         test_support::CaseName());

TEST_F(HistoryDialogTest, ApplySavesNothingWhileAChangeWaitsForConfirmation) {
    reg::Author pending{"pmrctl", "pmrctl set"};
    pending.confirmBy = 4102444800;  // 2100-01-01
    int64_t id = 0;
    {
        // The block ends this scope before the window opens, so Apply there runs under m_Author
        // and still meets the pending set.
        const reg::AuthorScope waiting(pending);
        id = SaveEdtov(300);
    }
    ThenBox("Nothing was saved: change set " + std::to_string(id) +
                " waits for confirmation until 2100-01-01T00:00:00Z: run pmrctl confirm to "
                "keep it, or let it roll back, before changing more.",
            dlg::IDOK);
    ThenKeepEditsOnLeaving();
    Run([](ConfigDialog& w) {
        dlg::User::Type(w, IDC_EDTOV, "500");
        dlg::User::Click(w, IDC_APPLY);
        dlg::User::Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 300u);
}

}  // namespace
}  // namespace side_test
