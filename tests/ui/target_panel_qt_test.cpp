// The panel in real windows (offscreen Qt) with mouse clicks, for the flows
// that hang on the order of events: a list gives up its selection when a
// button takes the focus, and the button then works on the remembered entry.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/init_globals.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "resources/resource.h"
#include "tests/support/item_view_rows.h"
#include "tests/support/model_fixture.h"
#include "ui/config_dialog.h"

namespace {

using Texts = std::vector<std::string>;

// Plays a user with the mouse in Qt windows. A test stores an action per dialog template with When
// and then calls Run; as a window is shown, the backend's callback finds the action for its
// template and runs it. A click that opens a second dialog runs that dialog's action before it
// returns, so the outer action can check the result straight away. The starting point is one
// adapter with two nodes, bound to SCSI IDs 0 and 1, and a poll list of three addresses.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 1},
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1"},
        {"wwpn": "210000005E005302", "fc_id": "0000E2"}
    ]}]})";

class PanelQtTest : public ModelTest {
  protected:
    PanelQtTest() : m_Scope(m_Backend) {
        dlg::UseTemplates(&dlg::Resources());
        m_Backend.OnModalShown([this](dlg::Dialog& d) {
            // A window without an action is simply cancelled, so an unexpected dialog cannot block
            // the test.
            auto act = m_Acts.find(d.TemplateId());
            if (act != m_Acts.end()) act->second(d);
            // The action may have ended the window itself, for instance by clicking OK, and that
            // result must stand.
            if (!d.IsEnded()) d.EndDialog(dlg::IDCANCEL);
        });
    }
    // Destroys widgets waiting in deleteLater before the backend goes away.
    ~PanelQtTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void SetUp() override {
        ModelTest::SetUp();
        UseFabric(kFabric);
        // DidPollList is a sequence of little-endian 32-bit numbers, four bytes per address: 1, 2
        // and 3, listed as 000001 to 000003.
        Import(RegKey() + "\"Start\"=dword:00000000\n\"OEMCode\"=dword:00000001\n\n" +
               RegKey("\\Bus1Slot2") +
               "\"DidPollList\"=hex:01,00,00,00,02,00,00,00,03,00,00,00\n\n" +
               RegKey("\\Bus1Slot2\\ScsiMap") +
               "\"210000005E005301\"=dword:00000000\n\"210000005E005302\"=dword:00000001\n");
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    // What the user does in a window of this template once it is shown.
    void When(int templateId, std::function<void(dlg::Dialog&)> act) {
        // A second action for the same template replaces the first.
        m_Acts[templateId] = std::move(act);
    }
    void Run() {
        ConfigDialog window(m_Set);
        window.DoModal();
    }

    template <class W>
    static W* Widget(const dlg::Dialog& d, int id) {
        dlg::qt::DialogView* view = dlg::qt::FindView(d);
        // Null if the dialog has no view or the control is not a W, so callers check before use.
        return view != nullptr ? qobject_cast<W*>(view->WidgetFor(id)) : nullptr;
    }
    static void ClickRow(const dlg::Dialog& d, int id, int row) {
        auto* list = Widget<QAbstractItemView>(d, id);
        ASSERT_NE(list, nullptr);
        // Item views take mouse events on their viewport, and the row's rectangle is in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          test_support::RowRect(*list, row).center());
    }
    static void ClickButton(const dlg::Dialog& d, int id) {
        auto* button = Widget<QPushButton>(d, id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The model's items, checked against what the window shows.
    static Texts Items(const dlg::Dialog& d, int id) {
        Texts items;
        const auto* list = d.Item<dlg::ListBox>(id);
        auto* widget = Widget<QAbstractItemView>(d, id);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(test_support::RowCount(*widget), list->GetCount());
        for (int i = 0; i < list->GetCount(); ++i) {
            items.push_back(list->GetText(i));
            EXPECT_EQ(test_support::RowText(*widget, i).toStdString(), items.back());
        }
        return items;
    }

    ParameterSet m_Set;
    // Must come before m_Scope, which is constructed from it and destroyed ahead of it.
    dlg::qt::QtBackend m_Backend{&dlg::Resources()};
    dlg::BackendScope m_Scope;
    std::map<int, std::function<void(dlg::Dialog&)>> m_Acts;
};

TEST_F(PanelQtTest, ClickingATargetThenModifyRebindsThatTarget) {
    bool offered = false;
    When(IDD_SELECT_SCSI_ID, [&](dlg::Dialog& d) {
        // Remembered here and checked after the click on Modify, which proves that the dialog
        // opened and was for the second target.
        offered = d.GetDlgItemText(IDC_BIND_WWN) == "210000005E005302";
        // ID 0 is not offered because the other target holds it, so row 2 is ID 3.
        ClickRow(d, IDC_SCSI_ID_LIST, 2);  // 1 (its own), 2, 3
        ClickButton(d, dlg::IDOK);
    });
    When(IDD_CONFIG, [&](dlg::Dialog& d) {
        ClickRow(d, IDC_TARGET_LIST, 1);
        EXPECT_TRUE(Widget<QPushButton>(d, IDC_MODIFY_MAPPING)->isEnabled());
        ClickButton(d, IDC_MODIFY_MAPPING);
        EXPECT_TRUE(offered);
        EXPECT_EQ(Items(d, IDC_TARGET_LIST),
                  (Texts{"210000005E005301\t\t0 (Present)", "210000005E005302\t\t3 (Present)"}));
        const auto& changes = static_cast<ConfigDialog&>(d).m_Adapters[0]->Changes();
        // Rebinding is recorded as two changes, and the old binding has to be deleted before the
        // new one is added.
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].kind, ChangeKind::kDeleteBinding);
        EXPECT_EQ(changes[1].kind, ChangeKind::kAddBinding);
        EXPECT_EQ(changes[1].scsiId, 3);
    });
    Run();
}

TEST_F(PanelQtTest, ClickingAPollEntryThenDeleteAddressRemovesThatEntry) {
    When(IDD_CONFIG, [&](dlg::Dialog& d) {
        ClickRow(d, IDC_POLL_LIST, 1);
        EXPECT_TRUE(Widget<QPushButton>(d, IDC_DELETE_ADDRESS)->isEnabled());
        ClickButton(d, IDC_DELETE_ADDRESS);
        EXPECT_EQ(Items(d, IDC_POLL_LIST), (Texts{"000001", "000003"}));
        // Deleting does not move the selection to the entry that takes the row.
        EXPECT_EQ(test_support::SelectedRowCount(*Widget<QAbstractItemView>(d, IDC_POLL_LIST)), 0);
        // The remembered entry must be forgotten with the deletion, or this click would remove a
        // second address.
        ClickButton(d, IDC_DELETE_ADDRESS);  // nothing selected since
        EXPECT_EQ(Items(d, IDC_POLL_LIST).size(), 2u);
    });
    Run();
}

// Where a column of a node entry starts in the window, in pixels from the
// window's left edge.
int EntryColumnX(QAbstractItemView& list, QWidget& window, int characters) {
    const QString text = test_support::RowText(list, 0);
    // Qt's item views draw text one pixel inside the focus frame margin, so the same inset is
    // added here.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    // The viewport's left edge in window coordinates, plus the inset, plus the width of the
    // characters before the column; for column 0 that width is 0.
    return list.viewport()->mapTo(&window, QPoint(0, 0)).x() + margin +
           QFontMetrics(list.font()).horizontalAdvance(text.left(characters));
}

TEST_F(PanelQtTest, NodeEntriesLineUpUnderTheirColumnLabels) {
    // A minus sign in registry text deletes the value. The first node is then unbound and is the
    // one entry in the list, while the second keeps its binding.
    Import(RegKey("\\Bus1Slot2\\ScsiMap") + "\"210000005E005301\"=-\n");
    When(IDD_SELECT_WWN, [&](dlg::Dialog& d) {
        auto* list = Widget<QAbstractItemView>(d, IDC_NODE_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(test_support::RowCount(*list), 1);
        QWidget* window = list->window();
        std::map<std::string, int> labels;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // contentsRect leaves out the label's frame and margin, so the position is that of the
            // text area.
            labels[label->text().toStdString()] =
                label->mapTo(window, label->contentsRect().topLeft()).x();
        }
        // Checked first because operator[] would add a missing label with position 0 and compare
        // against that.
        ASSERT_TRUE(labels.count("World Wide Name") && labels.count("FC ID"));
        const int character = QFontMetrics(list->font()).horizontalAdvance(QLatin1Char('0'));
        // Each label stands within half a character of its column: the WWPN
        // from the first character, the FC ID after the WWPN and three blanks.
        EXPECT_NEAR(EntryColumnX(*list, *window, 0), labels["World Wide Name"], character / 2);
        // 16 digits of WWPN and three blanks put the FC ID at character 19.
        EXPECT_NEAR(EntryColumnX(*list, *window, 19), labels["FC ID"], character / 2);
    });
    // Registered last but run first: actions are found by template, so the order of the When calls
    // does not matter.
    When(IDD_CONFIG, [&](dlg::Dialog& d) { ClickButton(d, IDC_ADD_MAPPING); });
    Run();
}

}  // namespace
