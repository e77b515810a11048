// Performance, Network, Adapter Information, Change Node WWN, Remove Adapter
// and the About box, driven through the main window as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/ui/side_dialog_fixture.h"
#include "ui/about_dialog.h"
#include "ui/node_wwn_dialog.h"

namespace {

using dlg::User::Click;
using dlg::User::Type;
using side_test::SideDialogTest;

// Drives the side dialogs through the main window and compares what they show, what the adapter
// record holds and what reaches the registry. A test imports registry text with Configure, queues
// its answers with Then and ThenBox, and calls Run, which hands the queue to the script before the
// window opens; answers queued later would come too late. A click that opens a dialog returns
// after that dialog has been answered, so the record can be checked on the next line. DwordLine
// builds the registry text: NodeId with 0x1234 becomes "NodeId"=dword:00001234 and a newline.
std::string DwordLine(const char* name, uint32_t value) {
    char text[80];
    std::snprintf(text, sizeof text, "\"%s\"=dword:%08x\n", name, value);
    return text;
}

// ---- Performance Parameters

struct PerfCase {
    const char* name;
    // The values imported for the adapter at Bus1Slot2.
    uint32_t ic, hgp;
    // Second byte of ic in decimal: 0x0A05 shows 10 here and its low byte, 5, in minIos.
    const char* latency;
    const char* minIos;
    bool hostPointers;
    // What the record holds after OK; a 0 here means that no registry value is expected after
    // Apply.
    uint32_t storedIc, storedHgp;
    int modified;
};

class PerfTest : public SideDialogTest, public testing::WithParamInterface<PerfCase> {};

TEST_P(PerfTest, ShowsThePartsAndStoresWhatDiffers) {
    const PerfCase& c = GetParam();
    Configure("", DwordLine("InterruptCoalesce", c.ic) + DwordLine("HgpOffset", c.hgp));
    std::vector<std::string> trace;
    // Installed before Run so that the line logged on entering the dialog is caught as well as the
    // one from OK.
    logging::SetDebugSink([&](std::string_view line) { trace.emplace_back(line); });
    Then(IDD_PERFORMANCE, [&](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_MAX_LATENCY), c.latency);
        EXPECT_EQ(d.GetDlgItemText(IDC_MIN_IOS), c.minIos);
        // Configure sets no IosPerInterrupt, so this is the value used without one; 128 is the
        // hexadecimal 80 in the trace lines below.
        EXPECT_EQ(d.GetDlgItemText(IDC_MAX_IOS), "128");
        EXPECT_EQ(Checked(d, IDC_HOST_POINTERS), c.hostPointers);
        Click(d, dlg::IDOK);
    });
    Run([&](ConfigDialog& w) {
        ASSERT_TRUE(Click(w, IDC_PERFORMANCE));
        const Adapter& record = *w.m_Adapters[0];
        EXPECT_EQ(record.InterruptCoalesce, c.storedIc);
        EXPECT_EQ(record.IosPerInterrupt, 128u);
        EXPECT_EQ(record.HgpOffset, c.storedHgp);
        EXPECT_EQ(w.m_Modified, c.modified);
        logging::SetDebugSink(nullptr);  // the trace is read; leaving asks nothing then
        Click(w, IDC_APPLY);
        Click(w, IDC_EXIT);
    });
    // Apply stores what differs from the service level (0 for both).
    auto stored = [](uint32_t v) { return v == 0 ? std::nullopt : std::optional<uint32_t>(v); };
    // The rows with HgpOffset 0 import that 0 explicitly, yet the value has to be gone from the
    // adapter's key after the run.
    EXPECT_EQ(Dword(kAdapterKey, "InterruptCoalesce"), stored(c.storedIc));
    EXPECT_EQ(Dword(kAdapterKey, "HgpOffset"), stored(c.storedHgp));
    ASSERT_GE(trace.size(), 2u);
    char entering[80];
    // The entering line has the value as it was read, the OK line the rebuilt one: in the
    // HighBitsDropped row they say IC 10a05 and IC a05.
    std::snprintf(entering, sizeof entering, "Entering PerfDialog: IC %x, IpI 80, Hgp %x", c.ic,
                  c.hgp);
    char ok[80];
    std::snprintf(ok, sizeof ok, "PerfDialog::OnOK: IC %x IpI 80 Hgp %x", c.storedIc, c.storedHgp);
    EXPECT_NE(std::find(trace.begin(), trace.end(), entering), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), ok), trace.end());
}

// OK rebuilds the values from the fields. For 0x10A05 the fields 10 and 5 give 0x0A05, which
// differs from what was read and counts as a change though the user typed nothing. A nonzero
// HgpOffset such as 5 ticks the box, and a ticked box is stored as 3200.
INSTANTIATE_TEST_SUITE_P(
    Values, PerfTest,
    testing::Values(PerfCase{"Unchanged", 0x0A05, 0, "10", "5", false, 0x0A05, 0, 0},
                    PerfCase{"HighBitsDropped", 0x10A05, 0, "10", "5", false, 0x0A05, 0, 1},
                    PerfCase{"HostPointersBecome3200", 0x0A05, 5, "10", "5", true, 0x0A05, 3200,
                             1}),
    test_support::CaseName());

struct PerfInputCase {
    const char* name;
    uint32_t ic;
    const char* typed;    // into the latency field; null: left as shown
    const char* message;  // null: accepted
    // Equal to ic unless the typed text is accepted.
    uint32_t storedIc;
};

class PerfInputTest : public SideDialogTest, public testing::WithParamInterface<PerfInputCase> {};

TEST_P(PerfInputTest, BadLatencyKeepsTheDialogOpenOnTheField) {
    const PerfInputCase& c = GetParam();
    Configure("", DwordLine("InterruptCoalesce", c.ic));
    Then(IDD_PERFORMANCE, [&](dlg::Dialog& d) {
        // Without typed text the field keeps what was read, so a value already out of range is
        // submitted as it stands.
        if (c.typed != nullptr) Type(d, IDC_MAX_LATENCY, c.typed);
        const std::string shown = d.GetDlgItemText(IDC_MAX_LATENCY);
        Click(d, dlg::IDOK);
        // An accepted value has closed the dialog with OK, so there is nothing left to check or
        // cancel.
        if (c.message == nullptr) return;
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.GetFocusId(), IDC_MAX_LATENCY);
        // A refusal must leave the text as it was, so that the user can correct it.
        EXPECT_EQ(d.GetDlgItemText(IDC_MAX_LATENCY), shown);
        Click(d, dlg::IDCANCEL);
    });
    if (c.message != nullptr) ThenBox(c.message, dlg::IDOK);
    // This test does not click Apply, so an accepted new value is still pending at Exit and the
    // main window asks about it.
    if (c.storedIc != c.ic) ThenKeepEditsOnLeaving();
    Run([&](ConfigDialog& w) {
        Click(w, IDC_PERFORMANCE);
        EXPECT_EQ(w.m_Adapters[0]->InterruptCoalesce, c.storedIc);
        EXPECT_EQ(w.m_Modified, c.storedIc != c.ic ? 1 : 0);
        Click(w, IDC_EXIT);
    });
    if (c.message != nullptr) {
        ASSERT_EQ(Boxes().size(), 1u);
        // In the rows with a message the record stays unchanged, so no question follows on leaving
        // and the last entry is this message box.
        EXPECT_EQ(m_Script.Record().back().type & dlg::MB_ICONMASK, dlg::MB_ICONEXCLAMATION);
    }
}

// 0x2305 holds a latency of 0x23, which is 35 and above the limit of 31. Blanks and tabs around a
// number are accepted: 7 replaces the upper byte and the 5 below it stays, giving 0x0705.
INSTANTIATE_TEST_SUITE_P(
    Texts, PerfInputTest,
    testing::Values(
        PerfInputCase{"Latency35OutOfRange", 0x2305, nullptr,
                      "Please enter an integer between 0 and 31.", 0x2305},
        PerfInputCase{"Letters", 0x0A05, "abc", "Please enter a positive integer.", 0x0A05},
        PerfInputCase{"Negative", 0x0A05, "-1", "Please enter a positive integer.", 0x0A05},
        PerfInputCase{"Empty", 0x0A05, "", "Please enter a positive integer.", 0x0A05},
        PerfInputCase{"BlanksAroundSeven", 0x0A05, "  7 \t", nullptr, 0x0705}),
    test_support::CaseName());

// ---- Networking Configuration

TEST_F(SideDialogTest, NetworkOffShowsClass3AndDisablesTheRest) {
    // 0x05EA is an MTU of 1514 with the top bits clear, so networking is off and class 3 is the
    // class shown.
    Configure("", DwordLine("Network", 0x000005EA));
    Then(IDD_NETWORK, [](dlg::Dialog& d) {
        EXPECT_FALSE(Checked(d, IDC_ENABLE_NETWORKING));
        EXPECT_TRUE(Checked(d, IDC_CLASS3));
        EXPECT_FALSE(Checked(d, IDC_CLASS2));
        EXPECT_FALSE(Checked(d, IDC_DISABLE_FCP_POLL));
        EXPECT_EQ(d.GetDlgItemText(IDC_MTU), "1514");
        for (int id : {IDC_MTU, IDC_MTU_LABEL, IDC_CLASS_OF_SERVICE, IDC_CLASS2, IDC_CLASS3,
                       IDC_DISABLE_FCP_POLL})
            EXPECT_FALSE(Enabled(d, id)) << id;
        // The dependent controls follow the check box at once, without waiting for OK.
        Click(d, IDC_ENABLE_NETWORKING);  // the user turns networking on ...
        EXPECT_TRUE(Enabled(d, IDC_MTU));
        Click(d, IDC_ENABLE_NETWORKING);  // ... and off again
        EXPECT_FALSE(Enabled(d, IDC_CLASS2));
        Click(d, dlg::IDOK);
    });
    Run([](ConfigDialog& w) {
        Click(w, IDC_NETWORK);
        // Switching on and off again ends at the value read, so it must not count as a change.
        EXPECT_EQ(w.m_Adapters[0]->Network, 0x000005EAu);
        EXPECT_EQ(w.m_Modified, 0);
        Click(w, IDC_EXIT);
    });
}

TEST_F(SideDialogTest, NetworkOnWithClass2AndPollDisabled) {
    // Bit 31 turns networking on, bit 30 selects class 2, bit 29 disables the FCP poll, and the
    // low 16 bits are the MTU: 0x2328 is 9000.
    Configure("", DwordLine("Network", 0xE0002328));
    Then(IDD_NETWORK, [](dlg::Dialog& d) {
        EXPECT_TRUE(Checked(d, IDC_ENABLE_NETWORKING));
        EXPECT_TRUE(Checked(d, IDC_DISABLE_FCP_POLL));
        EXPECT_TRUE(Checked(d, IDC_CLASS2));
        EXPECT_FALSE(Checked(d, IDC_CLASS3));
        EXPECT_EQ(d.GetDlgItemText(IDC_MTU), "9000");
        for (int id : {IDC_MTU, IDC_MTU_LABEL, IDC_CLASS_OF_SERVICE, IDC_CLASS2, IDC_CLASS3,
                       IDC_DISABLE_FCP_POLL})
            EXPECT_TRUE(Enabled(d, id)) << id;
        // The two classes exclude each other, so checking class 3 clears class 2.
        Click(d, IDC_CLASS3);
        EXPECT_FALSE(Checked(d, IDC_CLASS2));
        Type(d, IDC_MTU, "50000");
        Click(d, dlg::IDOK);
    });
    Run([](ConfigDialog& w) {
        Click(w, IDC_NETWORK);
        // Class 3 clears bit 30, while bits 31 and 29 stay set, which makes 0xA at the top; 50000
        // is 0xC350.
        EXPECT_EQ(w.m_Adapters[0]->Network, 0xA000C350u);
        EXPECT_EQ(w.m_Modified, 1);
        Click(w, IDC_APPLY);
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kAdapterKey, "Network"), 0xA000C350u);
}

struct MtuCase {
    const char* typed;
    // Whether OK closes the dialog with this text.
    bool accepted;
};

class MtuTest : public SideDialogTest, public testing::WithParamInterface<MtuCase> {};

TEST_P(MtuTest, OutOfRangeDoesNothingAndSaysNothing) {
    // Bit 31 is set because the MTU field can be edited only while networking is on; the starting
    // MTU is 1514.
    Configure("", DwordLine("Network", 0x800005EA));
    Then(IDD_NETWORK, [](dlg::Dialog& d) {
        ASSERT_TRUE(Type(d, IDC_MTU, GetParam().typed));
        Click(d, dlg::IDOK);
        EXPECT_EQ(d.IsEnded(), GetParam().accepted);
        // A refused text leaves the dialog open, and it has to be closed for the main window to go
        // on.
        if (!d.IsEnded()) Click(d, dlg::IDCANCEL);
    });
    // Typing 1514 again changes nothing, so only an accepted text other than that leads to the
    // question at Exit.
    if (GetParam().accepted && std::string(GetParam().typed) != "1514") ThenKeepEditsOnLeaving();
    Run([](ConfigDialog& w) {
        Click(w, IDC_NETWORK);
        // The text is converted only when accepted, because std::stoul throws on texts such as
        // "abc". A refused one leaves the MTU at 1514.
        const uint32_t expected =
            GetParam().accepted ? uint32_t(std::stoul(GetParam().typed)) : 1514u;
        EXPECT_EQ(w.m_Adapters[0]->Network, 0x80000000u | expected);
        Click(w, IDC_EXIT);
    });
    // Unlike a bad latency in the performance dialog, a bad MTU brings up no message box.
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, MtuTest,
                         testing::Values(MtuCase{"1513", false}, MtuCase{"50001", false},
                                         MtuCase{"", false}, MtuCase{"abc", false},
                                         MtuCase{"-1514", false}, MtuCase{"1514", true},
                                         MtuCase{"50000", true}),
                         [](const auto& info) {
                             // Gtest takes only letters, digits and underscores in a test name and
                             // wants the names unique, so -1514 becomes Minus1514 and 1514 becomes
                             // Mtu1514.
                             std::string name = info.param.typed;
                             if (name.empty()) return std::string("Empty");
                             if (name == "abc") return std::string("Letters");
                             if (name[0] == '-') return "Minus" + name.substr(1);
                             return "Mtu" + name;
                         });

TEST_F(SideDialogTest, NetworkDropsBits16To28WithoutMarkingAChange) {
    // 0x1FFF sets exactly bits 16 to 28 above an MTU of 0x05EA.
    Configure("", DwordLine("Network", 0x1FFF05EA));
    Then(IDD_NETWORK, [](dlg::Dialog& d) { Click(d, dlg::IDOK); });
    Run([](ConfigDialog& w) {
        Click(w, IDC_NETWORK);
        EXPECT_EQ(w.m_Adapters[0]->Network, 0x000005EAu);
        // The record has changed but the counter has not, so Exit asks nothing and no answer is
        // queued. InterruptCoalesce behaves differently: there, dropped high bits do count.
        EXPECT_EQ(w.m_Modified, 0);
        Click(w, IDC_EXIT);
    });
}

// ---- Adapter Information and Change Node World Wide Name

TEST_F(SideDialogTest, DoubleClickShowsTheAdapterAndSpaceToo) {
    Configure();
    auto shows = [](const char* node, const char* port, const char* description) {
        // Captures by copy, because the returned lambda runs long after shows and its parameters
        // are gone.
        return [=](dlg::Dialog& d) {
            EXPECT_EQ(d.GetDlgItemText(IDC_NODE_WWN), node);
            EXPECT_EQ(d.GetDlgItemText(IDC_PORT_WWN), port);
            EXPECT_EQ(d.GetDlgItemText(IDC_ADAPTER_DESCRIPTION), description);
            Click(d, dlg::IDOK);
        };
    };
    // Answers for the same template are used in the order queued: this one for the double click on
    // row 0, the next for the space key on row 1.
    Then(IDD_ADAPTER_INFO, shows(side_test::kNodeWwn, side_test::kPortWwn,
                                 "Pelmar QX-A000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)"));
    // Bus1Slot3 has no device, so both names are empty and the description has neither revision
    // nor "(Present)", but keeps its trailing blank.
    Then(IDD_ADAPTER_INFO, shows("", "", "Pelmar QX-A/B/C000 Adapter 1, Bus 1 Slot 3 "));
    Run([](ConfigDialog& w) {
        ASSERT_TRUE(dlg::User::DoubleClick(w, IDC_ADAPTER_LIST, 0));
        dlg::User::Select(w, IDC_ADAPTER_LIST, 1);
        ASSERT_TRUE(dlg::User::KeyPress(w, IDC_ADAPTER_LIST, dlg::VK_SPACE));
        EXPECT_EQ(w.m_Selected, 1);
        Click(w, IDC_EXIT);
    });
}

struct NodeIdCase {
    const char* name;
    const char* typed;
    bool refused;
    // The NodeId expected in the service key afterwards; nullopt means that the value is absent.
    std::optional<uint32_t> stored;
};

class NodeIdTest : public SideDialogTest, public testing::WithParamInterface<NodeIdCase> {};

TEST_P(NodeIdTest, WritesTheLowerHalfOrRefuses) {
    const NodeIdCase& c = GetParam();
    // The first argument of Configure goes into the service key, which is where this dialog reads
    // and writes NodeId.
    Configure(DwordLine("NodeId", 0x1234));
    Then(IDD_ADAPTER_INFO, [](dlg::Dialog& d) {
        // Opens the node name dialog on top of this one; its answer runs inside this click, and
        // the OK below then closes the adapter dialog.
        Click(d, IDC_CHANGE_NODE_WWN);
        Click(d, dlg::IDOK);
    });
    Then(IDD_NODE_WWN, [&](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_CURRENT_NODE_WWN), side_test::kNodeWwn);
        Type(d, IDC_NEW_NODE_ID, c.typed);
        Click(d, dlg::IDOK);
        if (!c.refused) return;
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.GetFocusId(), IDC_NEW_NODE_ID);
        // The refused text stays as typed, even when it is too long.
        EXPECT_EQ(d.GetDlgItemText(IDC_NEW_NODE_ID), c.typed);
        Click(d, dlg::IDCANCEL);
    });
    if (c.refused) ThenBox(kHexDigitsMessage, dlg::IDOK);
    Run([](ConfigDialog& w) {
        dlg::User::DoubleClick(w, IDC_ADAPTER_LIST, 0);
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kService, kNodeIdValue), c.stored);
    if (c.refused) {
        // This dialog refuses with the stop icon, where the performance dialog uses the
        // exclamation mark.
        EXPECT_EQ(m_Script.Record().back().type & dlg::MB_ICONMASK, dlg::MB_ICONSTOP);
    }
}

// The text is read as hexadecimal in either case, up to eight digits or 32 bits. Refused texts
// leave the imported 0x1234 in place, while an empty text is accepted and removes the value.
INSTANTIATE_TEST_SUITE_P(Texts, NodeIdTest,
                         testing::Values(NodeIdCase{"LowerCaseHex", "12ab", false, 0x12AB},
                                         NodeIdCase{"EightDigits", "FFFFFFFF", false, 0xFFFFFFFF},
                                         NodeIdCase{"NineDigits", "123456789", true, 0x1234},
                                         NodeIdCase{"NotHex", "12G4", true, 0x1234},
                                         NodeIdCase{"EmptyDeletes", "", false, std::nullopt}),
                         test_support::CaseName());

TEST_F(SideDialogTest, NodeWwnShowsTheStoredValuesAndTheFixedUpperHalf) {
    // NodeId is shown without leading zeros, as BEEF, and a UniqueNodeWwns of 5 shows that a
    // nonzero value other than 1 also ticks the box.
    Configure(DwordLine("NodeId", 0x0000BEEF) + DwordLine("UniqueNodeWwns", 5));
    Then(IDD_ADAPTER_INFO, [](dlg::Dialog& d) {
        Click(d, IDC_CHANGE_NODE_WWN);
        // The second visit shows that the dialog reads the stored values afresh: the box unticked
        // in the first visit is still unticked.
        Click(d, IDC_CHANGE_NODE_WWN);
        Click(d, dlg::IDOK);
    });
    Then(IDD_NODE_WWN, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_NEW_NODE_ID), "BEEF");
        EXPECT_TRUE(Checked(d, IDC_UNIQUE_NODE_WWNS));
        EXPECT_EQ(d.GetDlgItemText(IDC_NODE_WWN_PREFIX), NodeWwnPrefix());
        Click(d, IDC_UNIQUE_NODE_WWNS);
        Click(d, dlg::IDOK);
    });
    Then(IDD_NODE_WWN, [](dlg::Dialog& d) {
        EXPECT_FALSE(Checked(d, IDC_UNIQUE_NODE_WWNS));
        Click(d, IDC_UNIQUE_NODE_WWNS);
        Type(d, IDC_NEW_NODE_ID, "0");
        Click(d, dlg::IDCANCEL);  // nothing written
    });
    Run([](ConfigDialog& w) {
        dlg::User::DoubleClick(w, IDC_ADAPTER_LIST, 0);
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Dword(kService, kNodeIdValue), 0xBEEFu);
    // Unticking the box removes the value instead of storing a 0.
    EXPECT_EQ(Dword(kService, kUniqueNodeWwnsValue), std::nullopt);
    // The adapter's key is not touched: both values apply to the whole driver.
    EXPECT_EQ(Dword(kAdapterKey, kNodeIdValue), std::nullopt);
}

TEST(NodeWwnPrefixTest, IsEightHexDigitsOfAMadeUpName) {
    const std::string prefix = NodeWwnPrefix();
    // Eight digits are the upper half of a 16-digit name; the node ID, of up to eight digits,
    // supplies the lower half.
    ASSERT_EQ(prefix.size(), 8u);
    EXPECT_EQ(prefix.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// ---- Remove Adapter

TEST_F(SideDialogTest, RemoveAdapterTakesEntryOneOfThreeOut) {
    Configure();
    // The first removal is cancelled and the second confirmed, so the same selection is tested
    // both ways.
    Then(IDD_REMOVE_ADAPTER, [](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_REMOVE_DESCRIPTION),
                  "Pelmar QX-A/B/C000 Adapter 1, Bus 1 Slot 3 ");
        Click(d, dlg::IDCANCEL);
    });
    Then(IDD_REMOVE_ADAPTER, [](dlg::Dialog& d) { Click(d, dlg::IDOK); });
    Run([this](ConfigDialog& w) {
        dlg::User::Select(w, IDC_ADAPTER_LIST, 1);
        ASSERT_TRUE(Click(w, IDC_REMOVE_ADAPTER));
        EXPECT_EQ(w.m_AdapterCount, 3);
        // Cancel leaves both the count and the registry key alone.
        EXPECT_TRUE(KeyExists(kService + "\\Bus1Slot3"));

        ASSERT_TRUE(Click(w, IDC_REMOVE_ADAPTER));
        EXPECT_EQ(w.m_AdapterCount, 2);
        // The adapters behind the removed one move up: Slot 4 goes from index 2 to index 1, and
        // the freed last place becomes null.
        EXPECT_EQ(w.m_Adapters[0]->Slot(), 2);
        EXPECT_EQ(w.m_Adapters[1]->Slot(), 4);
        EXPECT_EQ(w.m_Adapters[2], nullptr);
        EXPECT_EQ(Items(w, IDC_ADAPTER_LIST),
                  (std::vector<std::string>{
                      "Pelmar QX-A000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)",
                      "Pelmar QX-B000 Adapter, Bus 1 Slot 4 Rev 3.82a1 (Present)"}));
        // The selection is not passed on to a neighbour, and without one the adapter buttons are
        // disabled.
        EXPECT_EQ(w.m_Selected, -1);
        EXPECT_EQ(w.Item<dlg::ListBox>(IDC_ADAPTER_LIST)->GetCurSel(), dlg::LB_ERR);
        EXPECT_FALSE(Enabled(w, IDC_APPLY));
        EXPECT_FALSE(Enabled(w, IDC_REMOVE_ADAPTER));
        Click(w, IDC_EXIT);
    });
    // Apply was not clicked, so a confirmed removal reaches the registry without it; the
    // neighbouring keys stay.
    EXPECT_FALSE(KeyExists(kService + "\\Bus1Slot3"));
    EXPECT_TRUE(KeyExists(kAdapterKey));
    EXPECT_TRUE(KeyExists(kService + "\\Bus1Slot4"));
}

// ---- About

struct AboutCase {
    const char* name;
    // Whether the registry has adapter keys; devices tells whether the simulated fabric has
    // hardware for them.
    bool adapters;
    bool devices;
    const char* shown;
};

class AboutTest : public SideDialogTest, public testing::WithParamInterface<AboutCase> {};

TEST_P(AboutTest, ShowsTheDriverVersion) {
    const AboutCase& c = GetParam();
    // Replaces the fabric from SetUp and has to come before InitGlobals, which loads the model.
    if (!c.devices) UseFabric(R"({"devices": []})");
    if (c.adapters) {
        Configure();
    } else {
        // Just the service key, without adapter keys below it, so the main window starts with an
        // empty list.
        Import(RegKey() + "\"Start\"=dword:00000000\n");
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }
    Then(IDD_ABOUT, [&](dlg::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_DRIVER_VERSION), c.shown);
        Click(d, dlg::IDOK);
    });
    Run([](ConfigDialog& w) {
        // The About box is reached through the window's system menu, not through a button.
        ASSERT_TRUE(dlg::User::SystemMenu(w, 0x0010));
        Click(w, IDC_EXIT);
    });
}

// No adapters and absent adapters are told apart: the first gives the "unavailable" text, the
// second an empty field. A version appears once a device is present.
INSTANTIATE_TEST_SUITE_P(
    Adapters, AboutTest,
    testing::Values(AboutCase{"NoAdapters", false, false, kDriverVersionUnavailable},
                    AboutCase{"OnlyAbsentAdapters", true, false, ""},
                    AboutCase{"PresentAdapter", true, true, "pmrport simulator 1.0"}),
    test_support::CaseName());

}  // namespace
