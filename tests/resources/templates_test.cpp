// The embedded templates against the dialogs the program expects: captions,
// sizes, fonts, and for each control its id, kind, text, place, state and styles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog_template.h"
#include "tests/support/case_name.h"

namespace {

using dlg::ControlKind;
using dlg::ControlTemplate;
using dlg::DialogTemplate;
using enum dlg::ControlKind;

// The id shared by controls that have no name of their own. It can occur several times in a
// dialog, so it does not identify a control by itself.
constexpr int kStatic = -1;
// A value of -1 cannot be mistaken for a real place, because EveryControlLiesInsideTheDialog
// requires x and y to be 0 or more.
constexpr int kUnplaced = -1;  // the program leaves the place or size to the layout

// What is expected of one dialog. The id also gives the test its name, so it must not be repeated
// in the table.
struct DialogCase {
    int id;
    const char* caption;
    // The test looks at cx alone to decide whether to compare the size, so a row gives both
    // numbers or leaves both at 0.
    int cx, cy;  // 0: size left to the layout
    const char* font;
    // DS_SETFONT need not be listed, as the test adds it for each row.
    uint32_t set;    // style bits that must be set
    // In Win32, WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Listing it here
    // therefore forbids a plain border as well, as for dialog 133.
    uint32_t clear;  // style bits that must be clear
};

// These rows also choose the dialogs for EveryControlLiesInsideTheDialog. A new dialog needs a row
// here and an entry in the id list of TheProgramHasExactlyItsFifteenDialogs.
const DialogCase kDialogs[] = {
    {102, "Pelmar Configuration Tool", 409, 282, "MS Sans Serif",
     dlg::WS_VISIBLE | dlg::WS_CAPTION | dlg::WS_SYSMENU | dlg::DS_MODALFRAME,
     dlg::WS_MINIMIZEBOX | dlg::WS_MAXIMIZEBOX | dlg::WS_THICKFRAME},
    {137, "Settings have changed...", 186, 55, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {133, "", 186, 62, "MS Sans Serif", dlg::WS_POPUP | dlg::WS_VISIBLE | dlg::DS_MODALFRAME,
     dlg::WS_CAPTION | dlg::WS_SYSMENU},
    {131, "Memory Dump", 272, 223, "Courier New", dlg::WS_CAPTION, 0},
    {142, "Pelmar Config Debug Messages", 318, 146, "MS Sans Serif",
     dlg::WS_POPUP | dlg::WS_VISIBLE | dlg::WS_CAPTION | dlg::DS_MODALFRAME,
     dlg::WS_SYSMENU | dlg::WS_THICKFRAME},
    {132, "Select World Wide Name", 0, 0, "Courier New", dlg::WS_CAPTION, 0},
    {129, "Select Scsi Id", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {135, "Lun Mapping", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {136, "MAP LUN", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {143, "Performance Parameters", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {140, "Networking Configuration", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {139, "Adapter Information", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {144, "Change Node World Wide Name", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {141, "Remove Adapter Warning...", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
    {100, "About Pelmar Configuration Tool", 0, 0, "MS Sans Serif", dlg::WS_CAPTION, 0},
};

class DialogTest : public testing::TestWithParam<DialogCase> {};

TEST_P(DialogTest, HasItsCaptionSizeFontAndStyle) {
    const DialogCase& c = GetParam();
    // find lets a missing dialog show up as a failed assertion instead of an exception from at().
    auto found = dlg::Resources().dialogs.find(c.id);
    ASSERT_NE(found, dlg::Resources().dialogs.end());
    const DialogTemplate& d = found->second;
    EXPECT_EQ(d.caption, c.caption);
    // Zero marks a size that the row leaves open; nothing is compared then.
    if (c.cx != 0) {
        EXPECT_EQ(d.cx, c.cx);
        EXPECT_EQ(d.cy, c.cy);
    }
    EXPECT_EQ(d.fontName, c.font);
    // The point size is the same for the whole table, so the rows have no field for it.
    EXPECT_EQ(d.fontSize, 8);
    // Masking with the wanted bits and comparing with the same bits passes only if none of them is
    // missing; other bits in the style are ignored. A plain test for non-zero would be content
    // with a single one of them.
    EXPECT_EQ(d.style & (c.set | dlg::DS_SETFONT), c.set | dlg::DS_SETFONT);
    EXPECT_EQ(d.style & c.clear, 0u);
}

// Takes its limits from the template itself, so it also covers the dialogs whose size the table
// leaves open.
TEST_P(DialogTest, EveryControlLiesInsideTheDialog) {
    const DialogTemplate& d = dlg::Resources().dialogs.at(GetParam().id);
    // Without this check an empty dialog would pass, since the loop would have nothing to look at.
    ASSERT_FALSE(d.controls.empty());
    for (const ControlTemplate& c : d.controls) {
        SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text + "\"");
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        // Control places are relative to the dialog, so the right edge is x + cx. In the main
        // window the group box ends at 243 + 152 = 395, within the width of 409.
        EXPECT_LE(c.x + c.cx, d.cx);
        // A drop-down list's height is its open list, which may reach below.
        if (c.kind != kComboBox) {
            EXPECT_LE(c.y + c.cy, d.cy);
        }
        // A control is created as a child window of its dialog, so the template has to carry this
        // bit.
        EXPECT_NE(c.style & dlg::WS_CHILD, 0u);
    }
}

// The names come from the ids, for example Dialog102. They stay unique as long as no id has two
// rows.
INSTANTIATE_TEST_SUITE_P(Templates, DialogTest, testing::ValuesIn(kDialogs),
                         [](const auto& info) { return "Dialog" + std::to_string(info.param.id); });

// The vectors are compared in order, so the expected ids are listed in ascending order, as the
// loop over the dialogs yields them. An added dialog fails this test as surely as a lost one.
TEST(Templates, TheProgramHasExactlyItsFifteenDialogs) {
    std::vector<int> ids;
    for (const auto& [id, dialog] : dlg::Resources().dialogs) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{100, 102, 129, 131, 132, 133, 135, 136, 137, 139, 140, 141,
                                     142, 143, 144}));
}

// What is expected of one control. The dialog and the id select it, with the text as a further key
// when the id is kStatic; the other fields are then compared with the template.
struct ControlCase {
    int dialog;
    int id;
    ControlKind kind;
    const char* text;
    // x decides for y as well, and cx for cy: a row leaves the place or the size open as a pair.
    int x, y, cx, cy;  // kUnplaced: left to the layout
    // Compared with the WS_VISIBLE bit.
    bool shown;
    // True means that WS_DISABLED is not set, the opposite sense of the style bit.
    bool enabled;
    // Both masks default to 0, which checks nothing, so most rows can stop after the enabled flag.
    uint32_t set = 0;    // style bits that must be set
    uint32_t clear = 0;  // style bits that must be clear
};

// Labels the failures of a row with dialog, id and text, for example 102 1001 "&Exit". The text is
// needed because kStatic controls share one id.
std::string Name(const ControlCase& c) {
    return std::to_string(c.dialog) + " " + std::to_string(c.id) + " \"" + c.text + "\"";
}

// Unnamed controls are told apart by their text.
const ControlTemplate* Find(const DialogTemplate& d, int id, const std::string& text) {
    // Returns the first match, or null if there is none. The text is ignored for a named id, so a
    // control with a changed text is still found and ExpectControl reports the text itself as the
    // difference. The pointer leads into the dialog template and owns nothing.
    for (const auto& c : d.controls) {
        if (c.id == id && (id != kStatic || c.text == text)) return &c;
    }
    return nullptr;
}

// Compares one table row with the embedded template. It returns void because ASSERT_NE leaves the
// function on failure, before the pointer is used.
void ExpectControl(const ControlCase& c) {
    SCOPED_TRACE(Name(c));
    // Throws if the dialog is missing, which GoogleTest reports as a failure of the row.
    const DialogTemplate& d = dlg::Resources().dialogs.at(c.dialog);
    const ControlTemplate* control = Find(d, c.id, c.text);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->kind, c.kind);
    EXPECT_EQ(control->text, c.text);
    // Rows with kUnplaced skip this comparison; EveryControlLiesInsideTheDialog still keeps such a
    // control within the dialog.
    if (c.x != kUnplaced) {
        EXPECT_EQ(control->x, c.x);
        EXPECT_EQ(control->y, c.y);
    }
    // Place and size are separate decisions: the label "Count" of dialog 131 has a fixed place,
    // 125 and 17, but an open size.
    if (c.cx != kUnplaced) {
        EXPECT_EQ(control->cx, c.cx);
        EXPECT_EQ(control->cy, c.cy);
    }
    // The style bits are turned into flags before they are compared, so the row can say true or
    // false. For WS_DISABLED the test is for zero, because the row states whether the control is
    // enabled.
    EXPECT_EQ((control->style & dlg::WS_VISIBLE) != 0, c.shown);
    EXPECT_EQ((control->style & dlg::WS_DISABLED) == 0, c.enabled);
    // For a row without masks this compares 0 with 0 and passes.
    EXPECT_EQ(control->style & c.set, c.set);
    EXPECT_EQ(control->style & c.clear, 0u);
}

using dlg::CBS_DROPDOWNLIST;
using dlg::ES_AUTOHSCROLL;
using dlg::ES_READONLY;
using dlg::LBS_EXTENDEDSEL;
using dlg::LBS_MULTIPLESEL;
using dlg::LBS_NOINTEGRALHEIGHT;
using dlg::LBS_NOTIFY;
using dlg::LBS_SORT;
using dlg::LBS_USETABSTOPS;
using dlg::LBS_WANTKEYBOARDINPUT;
using dlg::LVS_REPORT;
using dlg::LVS_SINGLESEL;
using dlg::WS_BORDER;
using dlg::WS_TABSTOP;
using dlg::WS_VSCROLL;

// The one row for a combo box uses this as its clear mask: the list of control 1081 must not be
// sorted by the control.
constexpr uint32_t kSortMask = dlg::CBS_SORT;

// The main window, every control as the program lays it out.
const ControlCase kMainWindow[] = {
    {102, 1019, kListBox, "", 7, 21, 236, 38, true, true,
     LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT, LBS_SORT},
    {102, 1001, kPushButton, "&Exit", 112, 262, 50, 14, true, true},
    {102, 1000, kDefPushButton, "&Apply", 37, 262, 50, 14, true, false},
    {102, 1004, kCheckBox, "Automatically Map SCSI Devices", 256, 15, 119, 10, false, false},
    {102, 1005, kCheckBox, "Query name server for all N-Ports", 256, 24, 119, 10, false, false},
    {102, 1006, kCheckBox, "Point to Point", 256, 33, 58, 10, false, false},
    {102, 1007, kCheckBox, "Allow Multiple paths to SCSI Targets", 256, 42, 130, 10, false, false},
    {102, 1061, kCheckBox, "Register For State Change", 256, 51, 99, 10, false, false},
    {102, 1062, kCheckBox, "Use Report LUNs", 256, 60, 134, 10, false, false},
    {102, 1085, kCheckBox, "Use Name Server after RSCN", 256, 69, 110, 10, false, false},
    {102, 1064, kCheckBox, "Lun Mapping", 256, 78, 57, 10, false, false},
    {102, 1065, kCheckBox, "Automatic Lun Mapping", 256, 87, 91, 10, false, false},
    {102, 1063, kCheckBox, "Enable Failover", 256, 96, 65, 10, false, false},
    {102, 1044, kCheckBox, "Use PLOGI instead of PDISC after LIP", 256, 105, 137, 10, false, false},
    {102, 1060, kCheckBox, "Scan in Device ID Order", 256, 114, 93, 10, false, false},
    {102, 1043, kCheckBox, "Use SLI-1 Mode", 256, 123, 67, 10, false, false},
    {102, 1098, kCheckBox, "Report Unknown SCSI Devices", 256, 132, 116, 10, false, false},
    {102, 1099, kCheckBox, "Look for Disappearing Devices", 256, 141, 113, 10, false, false},
    {102, 1107, kCheckBox, "Translate Queue Full to Busy", 256, 150, 107, 10, false, false},
    {102, 1108, kCheckBox, "Use Bus Reset Status for Retries", 256, 159, 119, 10, false, false},
    {102, 1115, kCheckBox, "Retry Unit Attention", 256, 168, 77, 10, false, false},
    {102, 1127, kCheckBox, "Retry PLOGI Open Failures", 256, 177, 101, 10, false, false},
    {102, 1020, kListBox, "", 7, 90, 184, 101, true, false,
     LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, LBS_WANTKEYBOARDINPUT | LBS_SORT},
    {102, 1021, kPushButton, "Add Mapping", 7, 190, 50, 14, true, false},
    {102, 1031, kPushButton, "Modify", 58, 190, 34, 14, true, false},
    {102, 1022, kPushButton, "Delete Mapping", 93, 190, 56, 14, true, false},
    {102, 1066, kPushButton, "Lun Map", 150, 190, 39, 14, true, false},
    {102, 1129, kEdit, "", 47, 207, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1068, kEdit, "", 169, 207, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1110, kEdit, "", 47, 221, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1111, kEdit, "", 169, 221, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1045, kEdit, "", 47, 234, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1047, kEdit, "", 169, 234, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1046, kEdit, "", 47, 247, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1048, kEdit, "", 169, 247, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1008, kEdit, "", 352, 190, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1009, kEdit, "", 352, 201, 40, 12, false, false, ES_AUTOHSCROLL},
    {102, 1012, kListBox, "", 255, 226, 66, 50, false, false,
     LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_SORT, LBS_USETABSTOPS | LBS_WANTKEYBOARDINPUT},
    {102, 1014, kEdit, "", 360, 230, 35, 14, false, false, ES_AUTOHSCROLL},
    {102, 1016, kPushButton, "Add Address", 334, 246, 60, 14, false, false},
    {102, 1017, kPushButton, "Delete Address", 334, 262, 60, 14, false, false},
    {102, 1117, kPushButton, "Performance", 195, 85, 45, 14, true, false},
    {102, 1041, kPushButton, "&Firmware", 195, 106, 45, 14, false, false},
    {102, 1038, kPushButton, "&Memory", 195, 127, 45, 14, false, false},
    {102, 1057, kPushButton, "&Reset Bus", 196, 148, 44, 14, false, false},
    {102, 1086, kPushButton, "Network", 196, 169, 45, 14, false, false},
    {102, kStatic, kGroupBox, "Adapter Controls", 243, 6, 152, 270, true, true},
    {102, 1023, kLabel, "Maximum Number of LUNs", 256, 193, 85, 8, false, false},
    {102, 1024, kLabel, "Maximum Queue Depth", 256, 204, 75, 8, false, false},
    {102, 1026, kLabel, "Address", 332, 233, 26, 8, false, false},
    {102, 1027, kLabel, "Static Poll Destination Address", 279, 216, 97, 8, false, false},
    {102, kStatic, kLabel, "Available Adapters", 63, 13, 60, 8, true, true},
    {102, 1028, kLabel, "SCSI Targets", 76, 65, 43, 8, true, false},
    {102, 1029, kLabel, "World Wide Port Name", 14, 76, 74, 8, true, false},
    {102, 1030, kLabel, "Mapped SCSI ID", 131, 76, 54, 8, true, false},
    {102, 1049, kLabel, "E_D_TOV", 7, 236, 34, 8, false, false},
    {102, 1050, kLabel, "AL_TOV", 7, 249, 28, 8, false, false},
    {102, 1051, kLabel, "R_A_TOV", 127, 236, 34, 8, false, false},
    {102, 1052, kLabel, "ARB_TOV", 127, 249, 34, 8, false, false},
    {102, 1053, kLabel, "ms", 89, 236, 10, 8, false, false},
    {102, 1054, kLabel, "ms", 89, 249, 10, 8, false, false},
    {102, 1056, kLabel, "ms", 211, 249, 10, 8, false, false},
    {102, 1055, kLabel, "sec", 211, 236, 12, 8, false, false},
    {102, 1093, kPushButton, "Remove Adapter", 181, 60, 61, 14, true, false},
    {102, 1069, kLabel, "sec", 211, 209, 12, 8, false, false},
    {102, 1102, kLabel, "Wait Ready Timer", 104, 209, 58, 8, false, false},
    {102, 1114, kLabel, "Retries", 7, 222, 23, 8, false, false},
    {102, 1113, kLabel, "Retry Timer", 124, 222, 37, 8, false, false},
    {102, 1112, kLabel, "ms", 211, 222, 10, 8, false, false},
    {102, 1128, kLabel, "Link Timer", 7, 209, 34, 8, false, false},
    {102, 1130, kLabel, "sec", 87, 209, 12, 8, false, false},
};

// The other templates: the controls whose id, text, place or state the program relies on.
const ControlCase kOtherTemplates[] = {
    // Settings have changed...
    {137, 1, kDefPushButton, "&Apply", 34, 34, 50, 14, true, true},
    {137, 2, kPushButton, "&Continue", 101, 34, 50, 14, true, true},
    {137, kStatic, kLabel, "Configuration Options have Changed. Do you wish ", 11, 6, 162, 8, true,
     true},
    {137, kStatic, kLabel, "to Apply  Changes or Continue without changing?", 15, 17, 156, 8, true,
     true},
    // Firmware download progress.
    {133, 1, kDefPushButton, "&OK", 68, 41, 50, 14, true, false},
    {133, kStatic, kLabel, "Downloading Firmware...", 7, 7, 78, 8, true, true},
    {133, 1042, kLabel, "", 29, 24, 132, 8, true, true},
    // Memory Dump.
    {131, 2, kPushButton, "&Done", 171, 202, 50, 14, true, true},
    {131, kStatic, kLabel, "Memory Offset", 15, 17, kUnplaced, kUnplaced, true, true},
    {131, 1035, kEdit, "", 69, 15, 40, 12, true, true},
    {131, 1036, kPushButton, "&Reload", 195, 14, 50, 14, true, true},
    {131, 1037, kListBox, "", 18, 38, 239, 159, true, true, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
     LBS_SORT},
    {131, kStatic, kLabel, "Count", 125, 17, kUnplaced, kUnplaced, true, true},
    {131, 1039, kEdit, "", 147, 15, 40, 12, true, true},
    {131, 1082, kPushButton, "Dump to &File", 50, 202, 75, 14, true, true},
    // Debug messages.
    {142, 1116, kListBox, "", 7, 7, 304, 132, true, true,
     WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
     LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL},
    // Select World Wide Name.
    {132, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {132, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {132, 1040, kListBox, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true,
     LBS_NOTIFY | LBS_SORT},
    {132, kStatic, kLabel, "Available Nodes for Mapping", kUnplaced, kUnplaced, kUnplaced,
     kUnplaced, true, true},
    {132, kStatic, kLabel, "World Wide Name", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {132, kStatic, kLabel, "FC ID", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    // Select Scsi Id.
    {129, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {129, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {129, 1033, kLabel, "Static", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {129, 1034, kListBox, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true,
     LBS_NOTIFY | LBS_SORT},
    {129, kStatic, kLabel, "Device World Wide Port Name", kUnplaced, kUnplaced, kUnplaced,
     kUnplaced, true, true},
    {129, kStatic, kLabel, "ScsiId", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    // Lun Mapping.
    {135, 1, kDefPushButton, "Done", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 1067, kListBox, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true,
     LBS_NOTIFY | LBS_USETABSTOPS, LBS_SORT},
    {135, 1068, kLabel, "Id Here", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, kStatic, kLabel, "Scsi Id:", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 1069, kLabel, "World Wide Name:", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 1070, kLabel, "ABCDEFGHABCDEFGH", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 1076, kPushButton, "Add", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, 1071, kPushButton, "Modify", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {135, 1077, kPushButton, "Delete", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {135, 1084, kPushButton, "Disable Lun Mapping ", kUnplaced, kUnplaced, kUnplaced, kUnplaced,
     true, true},
    {135, kStatic, kLabel, "Fibre Channel LUN", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {135, kStatic, kLabel, "NT LUN", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {135, kStatic, kLabel, "Lun Inquiry Data", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    // MAP LUN.
    {136, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {136, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {136, 1081, kComboBox, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true,
     CBS_DROPDOWNLIST, kSortMask},
    {136, kStatic, kLabel, "NT Lun:", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {136, 1067, kListView, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true,
     LVS_REPORT | LVS_SINGLESEL},
    // Performance Parameters.
    {143, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {143, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {143, kStatic, kLabel, "Max Interrupt Latency", kUnplaced, kUnplaced, kUnplaced, kUnplaced,
     true, true},
    {143, kStatic, kLabel, "Min I/O Completions per Interrupt", kUnplaced, kUnplaced, kUnplaced,
     kUnplaced, true, true},
    {143, kStatic, kLabel, "Max I/O Completions per Interrupt", kUnplaced, kUnplaced, kUnplaced,
     kUnplaced, true, true},
    {143, 1118, kEdit, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true, WS_TABSTOP,
     ES_READONLY},
    {143, 1119, kEdit, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true, WS_TABSTOP,
     ES_READONLY},
    {143, 1120, kEdit, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true, WS_TABSTOP,
     ES_READONLY},
    {143, kStatic, kLabel, "ms", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {143, 1121, kCheckBox, "Host Pointers in SLIM", kUnplaced, kUnplaced, kUnplaced, kUnplaced,
     true, true},
    // Networking Configuration: all but OK, Cancel and 1087 disabled.
    {140, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {140, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {140, 1087, kCheckBox, "Enable Networking", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {140, 1092, kLabel, "MTU (1514 - 50000)", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     false},
    {140, 1088, kEdit, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {140, 1091, kGroupBox, "Class of Service", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     false},
    {140, 1089, kRadioButton, "Class 2", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {140, 1090, kRadioButton, "Class 3", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, false},
    {140, 1125, kCheckBox, "Disable FCP Poll", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     false},
    // Adapter Information.
    {139, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {139, kStatic, kLabel, "Port WWN:", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {139, kStatic, kLabel, "Node WWN:", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {139, 1103, kLabel, "Put Port WWN Here", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {139, 1104, kLabel, "Put Node WWN Here", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {139, 1106, kLabel, "Static", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {139, 1122, kPushButton, "Change Node WWN", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    // Change Node World Wide Name.
    {144, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {144, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {144, kStatic, kLabel, "Current World Wide Name", kUnplaced, kUnplaced, kUnplaced, kUnplaced,
     true, true},
    {144, 1124, kLabel, "FFFFFFFFFFFFFFFF", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {144, 1126, kCheckBox, "Use Unique World Wide Node Names", kUnplaced, kUnplaced, kUnplaced,
     kUnplaced, true, true},
    {144, kStatic, kLabel, "New World Wide Name", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true,
     true},
    {144, 1123, kEdit, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true, WS_TABSTOP,
     ES_READONLY},
    // Remove Adapter Warning.
    {141, 1, kDefPushButton, "Continue", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {141, 2, kPushButton, "Cancel", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {141, kStatic, kLabel, "You are about to remove the adapter information for", kUnplaced,
     kUnplaced, kUnplaced, kUnplaced, true, true},
    {141, 1094, kLabel, "", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    // About box.
    {100, kStatic, kIcon, "128", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {100, 1, kDefPushButton, "OK", kUnplaced, kUnplaced, kUnplaced, kUnplaced, true, true},
    {100, 1100, kLabel, "Driver Version Unavailable", kUnplaced, kUnplaced, kUnplaced, kUnplaced,
     true, true},
};

// One class serves both tables, since the rows have the same type; the two instantiations below
// differ in prefix and rows.
class ControlTest : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlTest, MatchesTheProgramsLayout) {
    ExpectControl(GetParam());
}

// The prefix keeps the tests of the two tables apart, as both belong to the same suite.
INSTANTIATE_TEST_SUITE_P(MainWindow, ControlTest, testing::ValuesIn(kMainWindow),
                         test_support::CaseName());
INSTANTIATE_TEST_SUITE_P(OtherTemplates, ControlTest, testing::ValuesIn(kOtherTemplates),
                         test_support::CaseName());

// Creation order is tab order: each template lists its controls in the program's order.
std::vector<int> Ids(int dialog) {
    // Collects the control ids of a dialog as they stand in the template. Unnamed controls appear
    // as kStatic, so a comparison shows their position but not which of them stands there.
    std::vector<int> ids;
    for (const auto& c : dlg::Resources().dialogs.at(dialog).controls) ids.push_back(c.id);
    return ids;
}

// The row order of kMainWindow is part of the expectation, and the table must be complete: a
// control added to the template, moved or removed needs the same change in the table. ControlTest
// alone would not notice an extra control or a changed order.
TEST(Templates, MainWindowControlsAreInTheProgramsOrder) {
    std::vector<int> expected;
    // The expected ids come from the table itself, so the main window needs no second list.
    for (const auto& c : kMainWindow) expected.push_back(c.id);
    EXPECT_EQ(Ids(102), expected);
}

// The lists are written out because kOtherTemplates holds neither every control nor the template's
// order. In dialog 136 the unnamed label comes before 1081 here but after it in the table, and
// dialog 144 has a control 1131 for which the table has no row. A change to one of these templates
// may thus need an edit in both places.
TEST(Templates, OtherTemplatesKeepTheProgramsOrder) {
    EXPECT_EQ(Ids(137), (std::vector<int>{1, 2, kStatic, kStatic}));
    EXPECT_EQ(Ids(133), (std::vector<int>{1, kStatic, 1042}));
    EXPECT_EQ(Ids(131), (std::vector<int>{2, kStatic, 1035, 1036, 1037, kStatic, 1039, 1082}));
    EXPECT_EQ(Ids(142), (std::vector<int>{1116}));
    EXPECT_EQ(Ids(132), (std::vector<int>{1, 2, 1040, kStatic, kStatic, kStatic}));
    EXPECT_EQ(Ids(129), (std::vector<int>{1, 2, 1033, 1034, kStatic, kStatic}));
    EXPECT_EQ(Ids(135), (std::vector<int>{1, 2, 1067, kStatic, 1068, 1069, 1070, 1076, 1071, 1077,
                                          1084, kStatic, kStatic, kStatic}));
    EXPECT_EQ(Ids(136), (std::vector<int>{1, 2, kStatic, 1081, 1067}));
    EXPECT_EQ(Ids(143),
              (std::vector<int>{1, 2, kStatic, kStatic, kStatic, 1118, 1119, 1120, kStatic, 1121}));
    EXPECT_EQ(Ids(140), (std::vector<int>{1, 2, 1087, 1092, 1088, 1091, 1089, 1090, 1125}));
    EXPECT_EQ(Ids(139), (std::vector<int>{1, kStatic, kStatic, 1103, 1104, 1106, 1122}));
    EXPECT_EQ(Ids(144), (std::vector<int>{1, 2, kStatic, 1124, 1126, kStatic, 1131, 1123}));
    EXPECT_EQ(Ids(141), (std::vector<int>{1, 2, kStatic, 1094}));
    // Three unnamed controls come first; the table describes just one of them, the icon.
    EXPECT_EQ(Ids(100), (std::vector<int>{kStatic, kStatic, kStatic, 1, 1100}));
}

// The prefix label (filled from the build setting when the dialog opens) and
// edit 1123 read as one 16-digit name: the label sits just left of the edit.
TEST(Templates, NodeWwnPrefixSitsJustLeftOfTheEdit) {
    // Works on the positions in the template, so moving or resizing either of the two controls can
    // break the pair even if both stay inside the dialog.
    const DialogTemplate& d = dlg::Resources().dialogs.at(144);
    const ControlTemplate* edit = d.Find(1123);
    // Find returns a pointer that is used below, so a missing control has to end the test here.
    ASSERT_NE(edit, nullptr);
    const ControlTemplate* found = d.Find(1131);
    ASSERT_NE(found, nullptr);
    const ControlTemplate& prefix = *found;
    ASSERT_EQ(prefix.kind, kLabel);
    // The label must not overlap the edit, and the next check allows a gap of at most 4 units.
    // With the edit at x = 100, the right edge of the label may lie from 96 to 100.
    EXPECT_LE(prefix.x + prefix.cx, edit->x);
    EXPECT_GE(prefix.x + prefix.cx, edit->x - 4);
    // Together with the next line this asks for a vertical overlap: the label starts above the
    // bottom of the edit and ends below its top. For an edit from 50 to 62, a label from 52 to 60
    // passes, while one from 62 to 70 does not.
    EXPECT_LT(prefix.y, edit->y + edit->cy);
    EXPECT_GT(prefix.y + prefix.cy, edit->y);
}

// The radio buttons form one group of their own, reached by one tab stop.
TEST(Templates, ClassOfServiceRadioButtonsFormOneGroup) {
    const DialogTemplate& d = dlg::Resources().dialogs.at(140);
    // In a Win32 dialog a group starts at a control with WS_GROUP and runs up to the next control
    // that has it. The order here is 1089, 1090, 1125, so the bit on the first and the third, and
    // not on the second, puts exactly the two radio buttons into one group.
    EXPECT_NE(d.Find(1089)->style & dlg::WS_GROUP, 0u);
    EXPECT_EQ(d.Find(1090)->style & dlg::WS_GROUP, 0u);
    // This bit closes the group of the radio buttons. Without it the check box 1125 would belong
    // to their group.
    EXPECT_NE(d.Find(1125)->style & dlg::WS_GROUP, 0u);
    // The Tab key stops at the first button; within a group the arrow keys move on from there, so
    // the second needs no tab stop of its own.
    EXPECT_NE(d.Find(1089)->style & WS_TABSTOP, 0u);
    EXPECT_EQ(d.Find(1090)->style & WS_TABSTOP, 0u);
}

// Covers the resources that do not belong to a dialog. Icon 128 is the one that the icon control
// of dialog 100 names by its text.
TEST(Templates, AboutItemStringAndIconArePresent) {
    const auto& resources = dlg::Resources();
    EXPECT_EQ(resources.strings.at(101), "&About Vardo...");
    // Checked before the icon is fetched, so a missing one fails here and not with an exception
    // from at().
    ASSERT_EQ(resources.icons.count(128), 1u);
    const std::string& icon = resources.icons.at(128);
    // The sizes a desktop asks of a window icon: 16, 32, 48 and 256 (written 0).
    const int sizes[] = {16, 32, 48, 0};
    // Six bytes of header and four entries of 16 make 70 bytes. The check is fatal because the
    // lines below index into this range.
    ASSERT_GE(icon.size(), 6u + std::size(sizes) * 16);
    // The string is given its length, as the literal starts with a zero byte. The fifth byte is
    // the number of images, which has to match the four sizes above.
    EXPECT_EQ(icon.substr(0, 6), std::string("\0\0\1\0\4\0", 6));
    // Entry i starts at 6 + 16 * i, so at 6, 22, 38 and 54. Its first two bytes are the width and
    // the height, and the order of the images in the file has to be that of the sizes above.
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // The cast matters where char is signed: a byte of 128 or more would otherwise be compared
        // and printed as a negative number.
        EXPECT_EQ(static_cast<unsigned char>(icon[6 + 16 * i]), sizes[i]) << i;
        EXPECT_EQ(static_cast<unsigned char>(icon[6 + 16 * i + 1]), sizes[i]) << i;
    }
}

}  // namespace
