// The LUN mapping dialogs driven as a person would, on small simulated
// fabrics: what the lists show, what is queued, and what a save then stores
// and sends to the driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/records.h"
#include "driver/scsi.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "platform/dialog/combo_box.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "platform/dialog/user.h"
#include "resources/resource.h"
#include "tests/support/window_fixture.h"
#include "ui/lun_mapping.h"
#include "ui/select_lun.h"

namespace {

using dlg::User::Click;
using dlg::User::Select;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the mapping dialog, and the LUN picker it opens, against a simulated adapter whose fabric
// is written as JSON. Configure fills the registry and attaches the adapter, OnSelectLun queues
// what the user does in the picker, and Open then shows the mapping dialog until its action closes
// it. Edits become pending changes on m_Adapter, which outlive the dialog; Apply saves them and
// returns the driver request codes, and StoredMap reads back the bytes. OnSelectLun has to come
// before the Open that needs it, since Run hands the queued answers to the script and empties the
// queue.
constexpr const char* kTarget = "210000005E005301";
constexpr int kScsiId = 5;
constexpr uint32_t kFcId = 0xE1;
// Vendor, product and revision as INQUIRY gives them: 8, 16 and 4 characters.
constexpr const char* kDisk = "PELMAR  QX DISK         1.00";
constexpr const char* kTape = "PELMAR  QX TAPE         2.10";

// The extra text is pasted in before the closing brace, so it has to start with a comma, as in ,
// "qualifier": 3. The revision follows the product, which makes the inquiry text come out as kDisk
// or kTape.
std::string Lun(const char* fcLun, const char* product = "QX DISK", const char* extra = "") {
    return std::string(R"({"lun": ")") + fcLun + R"(", "vendor": "PELMAR", "product": ")" +
           product + R"(", "revision": ")" + (std::string(product) == "QX TAPE" ? "2.10" : "1.00") +
           "\"" + extra + "}";
}

// One adapter (device 0, Bus1Slot2) seeing the target with `luns`.
std::string Fabric(const std::vector<std::string>& luns, const std::string& targetExtra = "") {
    // The node's fc_id 0000E1 is kFcId written in hex, so the simulated target answers at the
    // address that Open passes. targetExtra lands between two fields and needs a leading comma
    // too.
    std::string json = R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "identity": {"revision": "0x03826101", "adapter_type": 1},
        "nodes": [{"wwpn": ")" +
                       std::string(kTarget) + R"(", "fc_id": "0000E1")" + targetExtra +
                       R"(, "luns": [)";
    for (size_t i = 0; i < luns.size(); ++i) json += (i ? "," : "") + luns[i];
    return json + "]}]}]}";
}

// The target's LUNs in most tests: single-level 0, 1, 10 and 5 (a tape).
const std::vector<std::string> kLuns = {Lun("0000000000000000"), Lun("0001000000000000"),
                                        Lun("000A000000000000"),
                                        Lun("0005000000000000", "QX TAPE")};

// The struct holds the low half of the FC LUN first, zero here, and then the high half. high gives
// the first eight hex digits on display, so 0x000A0000 is 000A000000000000, single-level LUN 10.
LunMapEntry Entry(uint32_t high, uint8_t ntLun, uint8_t flags = 0) {
    return {0, high, ntLun, flags, 0};
}

// Gives the map the form of binary data in a registry file: hex: and then two digits a byte with
// commas between, so 0x0A is 0a.
std::string HexMap(const std::vector<LunMapEntry>& entries) {
    std::string text = "hex:";
    const std::vector<std::byte> bytes = EncodeLunMap(entries);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", unsigned(bytes[i]));
        text += (i ? "," : "") + std::string(byte);
    }
    return text;
}

// A line holds the FC LUN, the NT LUN padded to three characters and the inquiry text, with tabs
// between; a deleted entry has Deleted in place of the last two.
std::vector<std::string> Items(const dlg::Dialog& d) {
    std::vector<std::string> items;
    const auto* list = d.Item<dlg::ListBox>(IDC_LUN_LIST);
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
    return items;
}

// SelectLun's rows as "FC LUN|inquiry" and its combo box entries.
std::vector<std::string> Rows(const dlg::Dialog& d) {
    std::vector<std::string> rows;
    const auto* view = d.Item<dlg::ListView>(IDC_LUN_LIST);
    for (int i = 0; i < view->GetItemCount(); ++i)
        rows.push_back(view->GetItemText(i, 0) + "|" + view->GetItemText(i, 1));
    return rows;
}

std::vector<std::string> Choices(const dlg::Dialog& d) {
    std::vector<std::string> choices;
    const auto* combo = d.Item<dlg::ComboBox>(IDC_NT_LUN);
    for (int i = 0; i < combo->GetCount(); ++i) choices.push_back(combo->GetLBText(i));
    return choices;
}

std::string Chosen(const dlg::Dialog& d) {
    return d.Item<dlg::ComboBox>(IDC_NT_LUN)->GetWindowText();
}

// Picks the combo box entry of that text as the user would.
bool Choose(dlg::Dialog& d, const std::string& text) {
    // -1 searches from the first entry, and the exact match keeps 1 from finding 10. A missing
    // text gives a negative index and so false, which makes the caller's ASSERT_TRUE fail the
    // test.
    const int index = d.Item<dlg::ComboBox>(IDC_NT_LUN)->FindStringExact(-1, text);
    return index >= 0 && Select(d, IDC_NT_LUN, index);
}

bool Enabled(const dlg::Dialog& d, int id) {
    return d.GetDlgItem(id)->IsWindowEnabled();
}

bool Shown(const dlg::Dialog& d, int id) {
    return d.GetDlgItem(id)->IsWindowVisible();
}

// Tests can call Open more than once on the same adapter, so queued changes and saved maps carry
// over from one opening to the next.
class LunMappingTest : public WindowTest {
  protected:
    // The target bound at SCSI ID 5 with `map` stored (none when empty).
    void Configure(const std::string& fabric, const std::vector<LunMapEntry>& map = {}) {
        UseFabric(fabric);
        std::string scsiMap = "\"" + std::string(kTarget) + "\"=dword:00000005\n";
        if (!map.empty()) scsiMap += "\"LunMapping" + std::string(kTarget) + "\"=" + HexMap(map);
        Import(RegKey() + "\"Start\"=dword:00000000\n\n" + RegKey("\\Bus1Slot2") + "\n" +
               RegKey("\\Bus1Slot2\\ScsiMap") + scsiMap + "\n");
        ASSERT_EQ(InitGlobals(m_Set), 0);
        m_Adapter = std::make_unique<Adapter>(m_Set);
        ASSERT_TRUE(m_Adapter->Attach(0, 1, 2));
        m_Adapter->ReadValues();
        // Drops any requests made while attaching and reading, so Commands counts what the dialog
        // sends.
        m_Sim->ClearJournal();
    }

    // Opens the dialog for the target; `act` plays the user and must close it.
    int Open(std::function<void(LunMapping&)> act, bool useReportLuns = true,
             bool showDisableButton = true) {
        LunMapping dialog(useReportLuns, showDisableButton);
        dialog.SetAdapter(*m_Adapter);
        dialog.SetTarget(kScsiId, kTarget, kFcId);
        return Run(dialog, std::move(act));
    }

    // Takes a dialog that is already set up, so a test can choose another target address, and
    // returns the id that closed it.
    int Run(LunMapping& dialog, std::function<void(LunMapping&)> act) {
        m_Script.OnDialog(IDD_LUN_MAPPING,
                          [&](dlg::Dialog& d) { act(static_cast<LunMapping&>(d)); });
        // Each answer is copied into its handler, because the member list is emptied before
        // DoModal starts and the picker opens. Handlers are registered in the order queued, one
        // per opening of the picker.
        for (auto& answer : m_SelectLunAnswers) {
            m_Script.OnDialog(IDD_SELECT_LUN,
                              [answer](dlg::Dialog& d) { answer(static_cast<SelectLun&>(d)); });
        }
        // Without this a second Open in the same test would register the earlier answers again.
        m_SelectLunAnswers.clear();
        return dialog.DoModal();
    }

    // Answers the next SelectLun that the next opening shows.
    void OnSelectLun(std::function<void(SelectLun&)> act) {
        m_SelectLunAnswers.push_back(std::move(act));
    }

    void Trace() {
        logging::SetDebugSink([this](std::string_view line) { m_Trace.emplace_back(line); });
    }

    // Applies the queue as "&Apply" does; returns what the driver received.
    std::vector<uint32_t> Apply() {
        // Leaves in the journal just the requests that the save itself makes, so tests can compare
        // the whole list of codes.
        m_Sim->ClearJournal();
        m_Adapter->WriteValues();
        std::vector<uint32_t> codes;
        for (const auto& request : m_Sim->Requests()) codes.push_back(request.code);
        return codes;
    }

    std::optional<std::vector<std::byte>> StoredMap() const {
        // nullopt means the value is absent, which tests tell apart from a map that is stored but
        // holds a marker.
        return Binary(kScsiMap, "LunMapping" + std::string(kTarget));
    }

    // Builds the 12-byte unmap request the driver should get: the high half in bytes 0 to 3, the
    // low half in 4 to 7, both lowest byte first, then SCSI ID and NT LUN. With high 0x000A0000,
    // byte 2 is 0x0A. Here the high half comes first, the reverse of LunMapEntry, and bytes 10 and
    // 11 stay zero.
    std::vector<std::byte> UnmapInput(uint32_t high, uint32_t low, uint8_t ntLun) const {
        std::vector<std::byte> input(12);
        for (int i = 0; i < 4; ++i) {
            input[i] = std::byte((high >> (8 * i)) & 0xFF);
            input[4 + i] = std::byte((low >> (8 * i)) & 0xFF);
        }
        input[8] = std::byte(kScsiId);
        input[9] = std::byte(ntLun);
        return input;
    }

    // Opcodes of the SCSI commands sent, in order.
    std::vector<int> Commands() const {
        std::vector<int> opcodes;
        for (const auto& request : m_Sim->Requests()) {
            // Requests with other codes, such as a rescan, are passed over; byte 36 of a
            // pass-through input is where the command's first byte, the opcode, is found.
            if (request.code == driver::kScsiPassThrough) opcodes.push_back(int(request.input[36]));
        }
        return opcodes;
    }

    // Declared before m_Adapter, which is built from it, so it is destroyed after the adapter.
    ParameterSet m_Set;
    std::unique_ptr<Adapter> m_Adapter;
    std::vector<std::string> m_Trace;
    std::vector<std::function<void(SelectLun&)>> m_SelectLunAnswers;
};

// ---------------------------------------------------------------- discovery

struct DiscoveryCase {
    const char* name;
    bool useReportLuns;
    const char* targetExtra;  // fabric fields of the target
    std::vector<std::string> rows;
    size_t inquiries;
    // True also when the target rejects the command: what counts is that it was sent.
    bool reportLunsSent;
};

class DiscoveryTest : public LunMappingTest, public ::testing::WithParamInterface<DiscoveryCase> {};

// Qualifier 001 (LUN 2) is listed when probing; 011 (LUN 3) is not. REPORT
// LUNS lists every LUN in the target's order, whatever its qualifier.
TEST_P(DiscoveryTest, AddOffersTheDiscoveredLuns) {
    const DiscoveryCase& c = GetParam();
    // LUN 3 is placed before LUN 2 so that the two ways of discovery differ in order as well as in
    // content: the reported list keeps 0, 1, 3, 2, while probing counts upwards and gives 0, 1, 2.
    Configure(Fabric({Lun("0000000000000000"), Lun("0001000000000000"),
                      Lun("0003000000000000", "QX DISK", R"(, "qualifier": 3)"),
                      Lun("0002000000000000", "QX DISK", R"(, "qualifier": 1)")},
                     c.targetExtra));
    OnSelectLun([&](SelectLun& s) {
        EXPECT_EQ(Rows(s), c.rows);
        Click(s, dlg::IDCANCEL);
    });
    Open(
        [](LunMapping& d) {
            Click(d, IDC_ADD_LUN);
            Click(d, dlg::IDOK);
        },
        c.useReportLuns);
    // 0x12 is INQUIRY and 0xA0 is REPORT LUNS. The latter goes to the front, so the comparison
    // also checks that it was sent first and once.
    std::vector<int> expected(c.inquiries, 0x12);
    if (c.reportLunsSent) expected.insert(expected.begin(), 0xA0);
    EXPECT_EQ(Commands(), expected);
    for (const auto& request : m_Sim->Requests()) {
        EXPECT_EQ(request.input[4], std::byte{0xE1});  // sent to the target's FC ID
    }
}

const std::string kRow0 = std::string("0000000000000000|") + kDisk;
const std::string kRow1 = std::string("0001000000000000|") + kDisk;
const std::string kRow2 = std::string("0002000000000000|") + kDisk;
const std::string kRow3 = std::string("0003000000000000|") + kDisk;

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryTest,
    ::testing::Values(DiscoveryCase{"ReportLuns", true, "", {kRow0, kRow1, kRow3, kRow2}, 4, true},
                      DiscoveryCase{
                          "ReportLunsOffProbes", false, "", {kRow0, kRow1, kRow2}, 256, false},
                      DiscoveryCase{"ReportLunsFailingProbes",
                                    true,
                                    R"(, "report_luns": false)",
                                    {kRow0, kRow1, kRow2},
                                    256,
                                    true}),
    [](const auto& info) { return info.param.name; });

// A REPORT LUNS reply has an 8-byte header and 8 bytes per LUN, so 1023 LUNs take 8 + 1023 * 8 =
// 8192 bytes. The other 77 of the 1100 are left out.
TEST_F(LunMappingTest, ReportLunsListLongerThanTheBufferGives1023Luns) {
    std::vector<std::string> luns;
    for (int n = 0; n < 1100; ++n) {
        char lun[17];
        std::snprintf(lun, sizeof lun, "%04X000000000000", n);
        luns.push_back(Lun(lun));
    }
    Configure(Fabric(luns));
    OnSelectLun([](SelectLun& s) {
        const auto rows = Rows(s);
        ASSERT_EQ(rows.size(), 1023u);
        // Row 1023 is LUN 1022, 0x3FE, since the count starts at LUN 0.
        EXPECT_EQ(rows.back(), std::string("03fe000000000000|") + kDisk);
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        EXPECT_EQ(d.Luns().size(), 1023u);
        Click(d, IDC_ADD_LUN);
        Click(d, dlg::IDOK);
    });
    EXPECT_EQ(Commands().size(), 1024u);
}

TEST_F(LunMappingTest, TargetMissingFromTheNodeListStillListsTheStoredMap) {
    Configure(Fabric(kLuns), {Entry(0x00010000, 4)});
    // Set up by hand and passed to Run, because Open uses kFcId as the address.
    LunMapping dialog(true, true);
    dialog.SetAdapter(*m_Adapter);
    dialog.SetTarget(kScsiId, kTarget, 0);  // address 0: no node answers
    OnSelectLun([](SelectLun& s) {
        EXPECT_THAT(Rows(s), IsEmpty());
        Click(s, dlg::IDOK);  // no rows: OK does nothing
        EXPECT_FALSE(s.IsEnded());
        Click(s, dlg::IDCANCEL);
    });
    Run(dialog, [](LunMapping& d) {
        // The entry comes from the registry, so it is listed without a reply from the target; the
        // text after the second tab, the inquiry, is empty.
        EXPECT_THAT(Items(d), ElementsAre("0001000000000000\t  4\t"));
        Click(d, IDC_ADD_LUN);
        Click(d, dlg::IDOK);
    });
    EXPECT_EQ(Commands().size(), 257u);  // REPORT LUNS failed, then probing
}

// ---------------------------------------------------------------- stored map

struct StoredCase {
    const char* name;
    std::vector<LunMapEntry> map;
    std::vector<std::string> entries;
    bool switchedOff;
    std::vector<int> used;
};

class StoredMapTest : public LunMappingTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredMapTest, OpeningShowsTheStoredMap) {
    const StoredCase& c = GetParam();
    Configure(Fabric(kLuns), c.map);
    Open([&](LunMapping& d) {
        EXPECT_EQ(Items(d), c.entries);
        EXPECT_EQ(d.Disabled(), c.switchedOff);
        EXPECT_EQ(Enabled(d, IDC_LUN_LIST), !c.switchedOff);
        EXPECT_EQ(Enabled(d, IDC_ADD_LUN), !c.switchedOff);
        EXPECT_FALSE(Enabled(d, IDC_DELETE_LUN));
        EXPECT_FALSE(Enabled(d, IDC_MODIFY_LUN));
        EXPECT_EQ(d.GetDlgItemText(IDC_DISABLE_LUN_MAPPING),
                  c.switchedOff ? "Enable Lun Mapping" : "Disable Lun Mapping");
        EXPECT_EQ(d.GetDlgItemText(IDC_LUN_SCSI_ID), "5");
        EXPECT_EQ(d.GetDlgItemText(IDC_LUN_WWN), kTarget);
        std::vector<int> used;
        for (int n = 0; n < kNtLunCount; ++n)
            if (d.UsedLuns().test(size_t(n))) used.push_back(n);
        EXPECT_EQ(used, c.used);
        Click(d, dlg::IDOK);
    });
}

// Flag 0x4 means mapping is switched off when its entry stands alone; beside another entry it is
// read as a plain mapping, here of NT LUN 0. Flag 0x1 shows the entry as Deleted, yet its NT LUN 7
// still counts as used. The entry with a low half shows the order of digits: high ABCDEF01, then
// low 12345678.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMapTest,
    ::testing::Values(
        StoredCase{"NoMap", {}, {}, false, {}},
        // Discovered: its inquiry text; not discovered: the entry ends in a tab;
        // a stored found bit (2) is not what matches.
        StoredCase{"EveryEntryForm",
                   {Entry(0, 0),
                    Entry(0x00070000, 3, 0x2),
                    Entry(0x00010000, 7, 0x1),
                    {0x12345678, 0xABCDEF01, 200, 0, 0}},
                   {std::string("0000000000000000\t  0\t") + kDisk, "0007000000000000\t  3\t",
                    "0001000000000000\tDeleted", "ABCDEF0112345678\t200\t"},
                   false,
                   {0, 3, 7, 200}},
        StoredCase{"DisabledMarker", {Entry(0, 0, 0x4)}, {"Lun Mapping Disabled"}, true, {}},
        StoredCase{"MarkerAmongOthersIsOn",
                   {Entry(0, 0, 0x4), Entry(0x00050000, 9)},
                   {std::string("0000000000000000\t  0\t") + kDisk,
                    std::string("0005000000000000\t  9\t") + kTape},
                   false,
                   {0, 9}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LunMappingTest, DisableButtonHiddenWhenTheProfileHasNone) {
    Configure(Fabric(kLuns), {Entry(0, 0)});
    Open(
        [](LunMapping& d) {
            EXPECT_FALSE(Shown(d, IDC_DISABLE_LUN_MAPPING));
            EXPECT_FALSE(Enabled(d, IDC_DISABLE_LUN_MAPPING));
            EXPECT_FALSE(Click(d, IDC_DISABLE_LUN_MAPPING));
            Click(d, dlg::IDOK);
        },
        true, false);
}

TEST_F(LunMappingTest, SelectionEnablesDeleteAndModify) {
    Configure(Fabric(kLuns), {Entry(0, 0)});
    Open([](LunMapping& d) {
        ASSERT_TRUE(Select(d, IDC_LUN_LIST, 0));
        EXPECT_TRUE(Enabled(d, IDC_DELETE_LUN));
        EXPECT_TRUE(Enabled(d, IDC_MODIFY_LUN));
        d.SendCommand(IDC_LUN_LIST, dlg::LBN_SELCANCEL);
        EXPECT_FALSE(Enabled(d, IDC_DELETE_LUN));
        EXPECT_FALSE(Enabled(d, IDC_MODIFY_LUN));
        Click(d, dlg::IDCANCEL);
    });
}

// ---------------------------------------------------------------- Add

TEST_F(LunMappingTest, AddAppendsTheEntryQueuesItAndApplyStoresIt) {
    Configure(Fabric(kLuns), {Entry(0, 0)});
    Trace();
    OnSelectLun([](SelectLun& s) {
        // LUN 0 is missing because the stored map already has it; the rest keep the order of
        // kLuns, with the tape last.
        EXPECT_THAT(Rows(s), ElementsAre(kRow1, std::string("000a000000000000|") + kDisk,
                                         std::string("0005000000000000|") + kTape));
        EXPECT_EQ(Choices(s).size(), 255u);
        EXPECT_EQ(Chosen(s), "1");  // the lowest free NT LUN
        // Selecting LUN 10 suggests NT LUN 10, and the pick of 12 on the next line has to win over
        // it.
        ASSERT_TRUE(Select(s, IDC_LUN_LIST, 1));
        ASSERT_TRUE(Choose(s, "12"));
        Click(s, dlg::IDOK);
    });
    Open([](LunMapping& d) {
        Click(d, IDC_ADD_LUN);
        // New entries go to the end. The digits are in lower case because the text comes from the
        // picker's row; entries read from the stored map are in upper case.
        EXPECT_EQ(Items(d).back(), std::string("000a000000000000\t 12\t") + kDisk);
        EXPECT_TRUE(d.UsedLuns().test(12));
        Click(d, dlg::IDOK);
    });
    logging::SetDebugSink(nullptr);
    // SelectString returns 9 for the text 10 because NT LUN 0 is not in the list, which moves the
    // entries up by one. The user's 12 then has to appear in each step from the picker to the
    // adapter's queue.
    EXPECT_THAT(
        m_Trace,
        ElementsAre("Calling SelectLun::DoModal", "Got WWN: 000a000000000000",
                    "Numeric print of WWN: a0000", "SelectString: 10", "SelectString returned: 9",
                    "SelectLun::OnOk: NtLun = 12", "SelectLun::OnOk: about to exit: NtLun = 12",
                    "SelectLun::DoModal returned LUN: 12", "LunMapping::OnAddLun: check 1: LUN: 12",
                    "LunMapping::OnAddLun: check 2: LUN: 12",
                    "LunMapping::OnAddLun: check 3: LUN: 12",
                    "Adapter::SetAddLun added NT Lun: 12"));
    ASSERT_EQ(m_Adapter->Changes().size(), 1u);
    EXPECT_EQ(m_Adapter->Changes()[0].lun, (scsi::FcLun{0x000A0000, 0}));

    // An addition needs no request of its own: the map is stored and the driver is told to rescan.
    EXPECT_EQ(Apply(), std::vector<uint32_t>{driver::kRescan});
    EXPECT_EQ(StoredMap(), EncodeLunMap(std::vector{Entry(0, 0), Entry(0x000A0000, 12)}));
}

TEST_F(LunMappingTest, AddWithEveryNtLunTakenShowsNoChoiceAndOkDoesNothing) {
    std::vector<LunMapEntry> full;
    // Uses up NT LUNs 0 to 255 with FC LUNs the target does not have: high 0x01000000 with n as
    // the low half. The picker therefore still lists the target's four LUNs and lacks just the NT
    // LUN to go with them.
    for (int n = 0; n < kNtLunCount; ++n)
        full.push_back({uint32_t(n), 0x01000000, uint8_t(n), 0, 0});
    Configure(Fabric(kLuns), full);
    OnSelectLun([](SelectLun& s) {
        EXPECT_EQ(Rows(s).size(), 4u);
        EXPECT_THAT(Choices(s), IsEmpty());
        EXPECT_EQ(Chosen(s), "");
        Click(s, dlg::IDOK);
        EXPECT_FALSE(s.IsEnded());
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        Click(d, IDC_ADD_LUN);
        EXPECT_EQ(Items(d).size(), 256u);
        Click(d, dlg::IDOK);
    });
    EXPECT_THAT(m_Adapter->Changes(), IsEmpty());
}

// NT LUNs the combo box never offers, put there by code: OK refuses them
// without a word and the dialog stays open.
struct RefusalCase {
    const char* name;
    const char* choice;
};

class RefusalTest : public LunMappingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, OkLeavesTheDialogOpen) {
    Configure(Fabric(kLuns), {Entry(0, 0)});
    OnSelectLun([](SelectLun& s) {
        auto* combo = s.Item<dlg::ComboBox>(IDC_NT_LUN);
        // Selected directly on the control rather than through Choose, since these texts are not
        // in the list until AddString puts them there.
        combo->SetCurSel(combo->AddString(GetParam().choice));
        Click(s, dlg::IDOK);
        EXPECT_FALSE(s.IsEnded());
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        Click(d, IDC_ADD_LUN);
        Click(d, dlg::IDOK);
    });
    EXPECT_THAT(Boxes(), IsEmpty());
    EXPECT_THAT(m_Adapter->Changes(), IsEmpty());
}

// Valid numbers run from 0 to 255, so 256 and -1 fall just outside; 0 is in range but belongs to
// the stored entry.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest,
                         ::testing::Values(RefusalCase{"AboveRange", "256"},
                                           RefusalCase{"Taken", "0"},
                                           RefusalCase{"Negative", "-1"}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- row clicks

TEST_F(LunMappingTest, RowClickSuggestsTheSingleLevelLunUntilTheUserPicks) {
    // Each LUN after the first tries another outcome: 5 can be suggested, 0101 has a nonzero first
    // byte, and 9 is single-level but its NT LUN is held by the stored entry.
    Configure(Fabric({Lun("0000000000000000"), Lun("0005000000000000"), Lun("0101000000000000"),
                      Lun("0009000000000000")}),
              {Entry(0x00200000, 9)});  // NT LUN 9 is taken
    Trace();
    OnSelectLun([this](SelectLun& s) {
        ASSERT_THAT(Rows(s), ElementsAre(kRow0, std::string("0005000000000000|") + kDisk,
                                         std::string("0101000000000000|") + kDisk,
                                         std::string("0009000000000000|") + kDisk));
        m_Trace.clear();
        Select(s, IDC_LUN_LIST, 1);
        EXPECT_EQ(Chosen(s), "5");
        Select(s, IDC_LUN_LIST, 3);  // 9 is taken: the choice stays
        EXPECT_EQ(Chosen(s), "5");
        Select(s, IDC_LUN_LIST, 2);  // byte 0 is not 0: no suggestion
        EXPECT_EQ(Chosen(s), "5");
        Click(s, IDC_LUN_LIST);  // empty space: nothing selected
        // ffffffff is -1 printed in hex: no matching choice for 9, and no selected row after the
        // click on empty space. NT LUN 5 is at index 5 because the missing 9 comes after it.
        EXPECT_THAT(m_Trace,
                    ElementsAre("Got WWN: 0005000000000000", "Numeric print of WWN: 50000",
                                "SelectString: 5", "SelectString returned: 5",
                                "Got WWN: 0009000000000000", "Numeric print of WWN: 90000",
                                "SelectString: 9", "SelectString returned: ffffffff",
                                "Got WWN: 0101000000000000", "Numeric print of WWN: 1010000",
                                "Upper bytes of WWN = 1010000", "GetNextItem failed = ffffffff"));
        // Suggestions made by the dialog do not count as the user's choice, though they change the
        // combo box.
        EXPECT_FALSE(s.m_NtLunSelected);
        ASSERT_TRUE(Choose(s, "3"));
        EXPECT_TRUE(s.m_NtLunSelected);
        m_Trace.clear();
        Select(s, IDC_LUN_LIST, 1);
        EXPECT_EQ(Chosen(s), "3");
        // From now on a row click logs this one line and tries no suggestion, so the 3 stays.
        EXPECT_THAT(m_Trace, ElementsAre("m_NtLunSelected = TRUE"));
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        Click(d, IDC_ADD_LUN);
        Click(d, dlg::IDOK);
    });
}

// ---------------------------------------------------------------- Delete

TEST_F(LunMappingTest, DeleteListsTheEntryAsDeletedFreesItsNtLunAndApplyUnmapsIt) {
    Configure(Fabric(kLuns), {Entry(0x000A0000, 3), Entry(0, 0)});
    OnSelectLun([](SelectLun& s) {
        // LUN 10 is left out although it was just unmapped, since its entry is still in the list
        // as deleted; LUN 0 is mapped. That leaves two of four.
        EXPECT_THAT(Rows(s), ElementsAre(kRow1, std::string("0005000000000000|") + kTape));
        EXPECT_EQ(Chosen(s), "1");
        EXPECT_EQ(Choices(s)[2], "3");  // free again
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_DELETE_LUN);
        // The deleted entry leaves its place and returns at the end, so the one for LUN 0 moves up
        // to index 0.
        EXPECT_THAT(Items(d), ElementsAre(std::string("0000000000000000\t  0\t") + kDisk,
                                          "000a000000000000\tDeleted"));
        EXPECT_FALSE(d.UsedLuns().test(3));
        Click(d, IDC_ADD_LUN);  // LUN 10 is not offered again
        Click(d, dlg::IDOK);
    });
    ASSERT_EQ(m_Adapter->Changes().size(), 1u);
    EXPECT_EQ(m_Adapter->Changes()[0].kind, ChangeKind::kDeleteLun);
    EXPECT_EQ(m_Adapter->Changes()[0].lun, (scsi::FcLun{0x000A0000, 0}));
    // For a removal, second carries the NT LUN the entry had.
    EXPECT_EQ(m_Adapter->Changes()[0].second, 3u);

    EXPECT_EQ(Apply(), (std::vector<uint32_t>{driver::kUnmapLun, driver::kRescan}));
    EXPECT_EQ(m_Sim->Requests()[0].input, UnmapInput(0x000A0000, 0, 3));
    EXPECT_EQ(StoredMap(), EncodeLunMap(std::vector{Entry(0, 0)}));
}

// The entry removed in this opening is listed as deleted; removing it again
// queues one more removal, which the save drops.
TEST_F(LunMappingTest, DeleteAgainOfAnEntryRemovedInThisOpeningQueuesASecondRemoval) {
    Configure(Fabric(kLuns), {Entry(0x000A0000, 3), Entry(0, 0)});
    Open([](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_DELETE_LUN);
        Select(d, IDC_LUN_LIST, 1);
        Click(d, IDC_DELETE_LUN);
        EXPECT_THAT(Items(d), ElementsAre(std::string("0000000000000000\t  0\t") + kDisk,
                                          "000a000000000000\tDeleted"));
        Click(d, dlg::IDOK);
    });
    ASSERT_EQ(m_Adapter->Changes().size(), 2u);
    EXPECT_EQ(m_Adapter->Changes()[0].second, 3u);
    // The entry no longer has an NT LUN, so 0xFF is queued in its place.
    EXPECT_EQ(m_Adapter->Changes()[1].second, 0xFFu);
    EXPECT_EQ(Apply(), (std::vector<uint32_t>{driver::kUnmapLun, driver::kRescan}));
    EXPECT_EQ(StoredMap(), EncodeLunMap(std::vector{Entry(0, 0)}));
}

TEST_F(LunMappingTest, DeleteOfADeletedEntryQueuesARemovalWithoutNtLun) {
    Configure(Fabric(kLuns), {Entry(0x000A0000, 6, 0x1), Entry(0, 0)});
    Open([](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_DELETE_LUN);
        EXPECT_THAT(Items(d), ElementsAre(std::string("0000000000000000\t  0\t") + kDisk,
                                          "000a000000000000\tDeleted"));
        // Unlike the removal of a live entry, this one frees nothing: 6 stays taken for the rest
        // of this opening.
        EXPECT_TRUE(d.UsedLuns().test(6));
        Click(d, IDC_DELETE_LUN);  // nothing selected now: nothing happens
        Click(d, dlg::IDOK);
    });
    ASSERT_EQ(m_Adapter->Changes().size(), 1u);
    EXPECT_EQ(m_Adapter->Changes()[0].second, 0xFFu);  // -1, low 8 bits

    EXPECT_EQ(Apply(), (std::vector<uint32_t>{driver::kUnmapLun, driver::kRescan}));
    EXPECT_EQ(m_Sim->Requests()[0].input, UnmapInput(0x000A0000, 0, 0xFF));
    // The entry goes although its stored NT LUN is 6 and the request says 0xFF, so the NT LUN is
    // not what the removal is matched on.
    EXPECT_EQ(StoredMap(), EncodeLunMap(std::vector{Entry(0, 0)}));
}

// ---------------------------------------------------------------- Modify

struct ModifyCase {
    const char* name;
    std::vector<LunMapEntry> map;  // the entry modified comes first
    std::vector<std::string> choices;
    const char* preset;  // the choice selected at first
    const char* choice;
    std::string entry;  // appended in place of the modified one
    std::vector<ChangeKind> queued;
    std::vector<int> used;
    std::vector<LunMapEntry> applied;  // the stored map after Apply
    std::vector<uint32_t> requests;
};

class ModifyTest : public LunMappingTest, public ::testing::WithParamInterface<ModifyCase> {};

// A modification has no kind of its own: it is queued as a removal and, unless the choice is
// Deleted, an addition. With the order reversed, the removal, which names the same FC LUN, would
// come after the new entry.
TEST_P(ModifyTest, ModifyQueuesTheRemovalBeforeTheAddition) {
    const ModifyCase& c = GetParam();
    Configure(Fabric(kLuns), c.map);
    OnSelectLun([&](SelectLun& s) {
        EXPECT_FALSE(s.AddMode());
        EXPECT_THAT(Rows(s), ElementsAre(std::string("000A000000000000|") + kDisk));
        const std::vector<std::string> choices = Choices(s);
        ASSERT_GE(choices.size(), 4u);
        EXPECT_EQ(std::vector(choices.begin(), choices.begin() + 4), c.choices);
        // A deleted entry gets one more choice after 255, to stay as it is.
        EXPECT_EQ(choices.back(), std::string(c.preset) == "Deleted" ? "Deleted" : "255");
        EXPECT_EQ(Chosen(s), c.preset);
        // When the preset is already the wanted choice it is left untouched, so these cases also
        // check that OK accepts it as it stands.
        if (Chosen(s) != c.choice) {
            ASSERT_TRUE(Choose(s, c.choice));
        }
        Click(s, dlg::IDOK);
    });
    Open([&](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_MODIFY_LUN);
        EXPECT_EQ(Items(d).back(), c.entry);
        EXPECT_EQ(Items(d).size(), c.map.size());
        std::vector<int> used;
        for (int n = 0; n < kNtLunCount; ++n)
            if (d.UsedLuns().test(size_t(n))) used.push_back(n);
        EXPECT_EQ(used, c.used);
        Click(d, dlg::IDOK);
    });
    std::vector<ChangeKind> queued;
    for (const PendingChange& change : m_Adapter->Changes()) {
        queued.push_back(change.kind);
        EXPECT_EQ(change.lun, (scsi::FcLun{0x000A0000, 0}));
    }
    EXPECT_EQ(queued, c.queued);
    EXPECT_EQ(Apply(), c.requests);
    EXPECT_EQ(StoredMap(), EncodeLunMap(c.applied));
}

// The choices begin at 1 in each case because NT LUN 0 belongs to the other entry. The entry's own
// 2 is offered again, as though it had been removed first. In the last case 4 joins the used set
// while 6 stays in it, although the saved map holds just 0 and 4. Keeping an entry deleted drops
// it from the saved map.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModifyTest,
    ::testing::Values(ModifyCase{"SameNtLunAgain",
                                 {Entry(0x000A0000, 2), Entry(0, 0)},
                                 {"1", "2", "3", "4"},
                                 "2",
                                 "2",
                                 std::string("000A000000000000\t  2\t") + kDisk,
                                 {ChangeKind::kDeleteLun, ChangeKind::kAddLun},
                                 {0, 2},
                                 {Entry(0, 0), Entry(0x000A0000, 2)},
                                 {driver::kUnmapLun, driver::kRescan}},
                      ModifyCase{"OtherNtLun",
                                 {Entry(0x000A0000, 2), Entry(0, 0)},
                                 {"1", "2", "3", "4"},
                                 "2",
                                 "7",
                                 std::string("000A000000000000\t  7\t") + kDisk,
                                 {ChangeKind::kDeleteLun, ChangeKind::kAddLun},
                                 {0, 7},
                                 {Entry(0, 0), Entry(0x000A0000, 7)},
                                 {driver::kUnmapLun, driver::kRescan}},
                      // A stored deleted entry: its NT LUN (6) stays taken and is not offered.
                      ModifyCase{"DeletedKeptDeleted",
                                 {Entry(0x000A0000, 6, 0x1), Entry(0, 0)},
                                 {"1", "2", "3", "4"},
                                 "Deleted",
                                 "Deleted",
                                 "000A000000000000\tDeleted",
                                 {ChangeKind::kDeleteLun},
                                 {0, 6},
                                 {Entry(0, 0)},
                                 {driver::kUnmapLun, driver::kRescan}},
                      ModifyCase{"DeletedGivenAnNtLun",
                                 {Entry(0x000A0000, 6, 0x1), Entry(0, 0)},
                                 {"1", "2", "3", "4"},
                                 "Deleted",
                                 "4",
                                 std::string("000A000000000000\t  4\t") + kDisk,
                                 {ChangeKind::kDeleteLun, ChangeKind::kAddLun},
                                 {0, 4, 6},
                                 {Entry(0, 0), Entry(0x000A0000, 4)},
                                 {driver::kUnmapLun, driver::kRescan}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LunMappingTest, ModifyOfALunNotDiscoveredSaysNotPresent) {
    Configure(Fabric(kLuns), {Entry(0x00200000, 8)});
    OnSelectLun([](SelectLun& s) {
        EXPECT_THAT(Rows(s), ElementsAre("0020000000000000|Not Present"));
        ASSERT_TRUE(Choose(s, "9"));
        Click(s, dlg::IDOK);
    });
    Open([](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_MODIFY_LUN);
        // No tab follows the 9 here, unlike an undiscovered entry read from the stored map, which
        // ends in one.
        EXPECT_THAT(Items(d), ElementsAre("0020000000000000\t  9"));
        Click(d, dlg::IDOK);
    });
}

TEST_F(LunMappingTest, ModifyCancelledChangesNothing) {
    Configure(Fabric(kLuns), {Entry(0x000A0000, 2)});
    OnSelectLun([](SelectLun& s) {
        ASSERT_TRUE(Choose(s, "9"));
        Click(s, dlg::IDCANCEL);
    });
    Open([](LunMapping& d) {
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_MODIFY_LUN);
        EXPECT_THAT(Items(d), ElementsAre(std::string("000A000000000000\t  2\t") + kDisk));
        EXPECT_FALSE(d.UsedLuns().test(9));
        Click(d, dlg::IDOK);
    });
    EXPECT_THAT(m_Adapter->Changes(), IsEmpty());
}

// ---------------------------------------------------------------- switching

TEST_F(LunMappingTest, SwitchingOffStoresTheMarkerAndOnAgainLeavesNoMap) {
    const std::vector<LunMapEntry> map = {Entry(0, 0), Entry(0x00010000, 1)};
    Configure(Fabric(kLuns), map);
    Open([](LunMapping& d) {
        // Selecting turns Delete and Modify on, so the checks below see switching off disable
        // them.
        Select(d, IDC_LUN_LIST, 0);
        Click(d, IDC_DISABLE_LUN_MAPPING);
        EXPECT_THAT(Items(d), ElementsAre("Lun Mapping Disabled"));
        EXPECT_FALSE(Enabled(d, IDC_LUN_LIST));
        for (int id : {IDC_ADD_LUN, IDC_DELETE_LUN, IDC_MODIFY_LUN}) EXPECT_FALSE(Enabled(d, id));
        EXPECT_EQ(d.GetDlgItemText(IDC_DISABLE_LUN_MAPPING), "Enable Lun Mapping");
        Click(d, dlg::IDOK);
    });
    EXPECT_EQ(Apply(), std::vector<uint32_t>{driver::kRescan});
    // The whole map is replaced by one 12-byte entry, zero apart from the flag 0x4 in byte 9. Both
    // earlier mappings are gone from the store.
    EXPECT_EQ(StoredMap(),
              (std::vector<std::byte>{{}, {}, {}, {}, {}, {}, {}, {}, {}, std::byte{4}, {}, {}}));

    Open([&](LunMapping& d) {
        EXPECT_TRUE(d.Disabled());
        Click(d, IDC_DISABLE_LUN_MAPPING);
        // The mappings from before do not come back: switching on starts with an empty list.
        EXPECT_THAT(Items(d), IsEmpty());
        EXPECT_TRUE(Enabled(d, IDC_LUN_LIST));
        for (int id : {IDC_ADD_LUN, IDC_DELETE_LUN, IDC_MODIFY_LUN}) EXPECT_TRUE(Enabled(d, id));
        EXPECT_EQ(d.GetDlgItemText(IDC_DISABLE_LUN_MAPPING), "Disable Lun Mapping");
        Click(d, dlg::IDOK);
    });
    EXPECT_EQ(Apply(), std::vector<uint32_t>{driver::kRescan});
    EXPECT_EQ(StoredMap(), std::nullopt);
}

TEST_F(LunMappingTest, SwitchingOffAndOnInOneOpeningQueuesBothAndKeepsTheUsedSet) {
    Configure(Fabric(kLuns), {Entry(0, 0), Entry(0x00010000, 1)});
    Open([](LunMapping& d) {
        Click(d, IDC_DISABLE_LUN_MAPPING);
        Click(d, IDC_DISABLE_LUN_MAPPING);
        EXPECT_THAT(Items(d), IsEmpty());
        EXPECT_TRUE(Enabled(d, IDC_LUN_LIST));
        // The set was filled from the stored map on opening and neither click clears it, although
        // the list is empty.
        EXPECT_TRUE(d.UsedLuns().test(0) && d.UsedLuns().test(1));
        Click(d, dlg::IDCANCEL);
    });
    ASSERT_EQ(m_Adapter->Changes().size(), 2u);
    // For a switch, second tells the direction: 0 is off and 1 is on.
    EXPECT_EQ(m_Adapter->Changes()[0].second, 0u);
    EXPECT_EQ(m_Adapter->Changes()[1].second, 1u);
    EXPECT_EQ(Apply(), std::vector<uint32_t>{driver::kRescan});
    // Off and then on ends with no map at all, so the two stored mappings are dropped, just as
    // with a save in between.
    EXPECT_EQ(StoredMap(), std::nullopt);
}

// ---------------------------------------------------------------- closing

TEST_F(LunMappingTest, CancelKeepsTheQueueAndTheNextOpeningShowsTheStoredMap) {
    Configure(Fabric(kLuns), {Entry(0, 0)});
    // OK at once takes what the picker proposes: its first row and the lowest free NT LUN. LUN 0
    // was just deleted and is not offered, which makes that LUN 1 at NT LUN 0.
    OnSelectLun([](SelectLun& s) { Click(s, dlg::IDOK); });
    EXPECT_EQ(Open([](LunMapping& d) {
                  Select(d, IDC_LUN_LIST, 0);
                  Click(d, IDC_DELETE_LUN);
                  Click(d, IDC_ADD_LUN);
                  EXPECT_EQ(Items(d).size(), 2u);
                  Click(d, dlg::IDCANCEL);
              }),
              dlg::IDCANCEL);
    ASSERT_EQ(m_Adapter->Changes().size(), 2u);
    // The adapter still holds two changes, but the dialog is filled from the stored map, so the
    // deletion does not show.
    Open([](LunMapping& d) {
        EXPECT_THAT(Items(d), ElementsAre(std::string("0000000000000000\t  0\t") + kDisk));
        Click(d, dlg::IDOK);
    });
    EXPECT_EQ(m_Adapter->Changes().size(), 2u);

    EXPECT_EQ(Apply(), (std::vector<uint32_t>{driver::kUnmapLun, driver::kRescan}));
    // NT LUN 0 has passed from LUN 0 to LUN 1, with the removal queued ahead of the addition.
    EXPECT_EQ(StoredMap(), EncodeLunMap(std::vector{Entry(0x00010000, 0)}));
}

}  // namespace
