// The resource-script parser: statements with their classes and default
// styles, dialog options, symbols and includes, strings, icons, and the
// line numbers of its errors.
#include "platform/rc/parser.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using dlg::ControlKind;

// These two bits are expected in a parsed control's style even when the statement does not name
// them, CONTROL included. The row that writes NOT WS_VISIBLE spells out dlg::WS_CHILD instead,
// because kChild would bring the visible bit back.
constexpr uint32_t kChild = dlg::WS_CHILD | dlg::WS_VISIBLE;
// A COMBOBOX that names no style is expected to carry this bit. CBS_DROPDOWNLIST is 0x3 in Win32
// and already holds it, so that row expects the same style whether the default is kept or
// replaced.
constexpr uint32_t kCbsSimple = 0x1;
// The type value expected for STATE3, whose kind is still kCheckBox like that of the two-state
// boxes.
constexpr uint32_t kBs3State = 0x5;

// A tiny icon directory: one 1x1 image of 4 bytes.
std::string TinyIcon() {
    // The length is passed because the literal holds zero bytes. Built from the pointer alone, the
    // string would end at the first of them and be empty.
    std::string icon("\0\0\1\0\1\0", 6);
    // Sixteen bytes follow the first six, again with an explicit length, so the image bytes
    // appended next start at offset 22 and the whole file has 26.
    icon += std::string("\1\1\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0", 16);
    icon += std::string(4, '\xAB');
    return icon;
}

// Runs the parser on text held in memory. A test puts the headers and icons it needs into m_Files,
// calls Parse or OnlyControl, then reads m_Script on success or m_Error on failure. GoogleTest
// builds a new fixture object for each test, so files added by one test are not seen by another.
class RcParserTest : public testing::Test {
  protected:
    bool Parse(const std::string& text) {
        // Both results are cleared first because a test may parse more than once, as
        // DeepNestingIsAnErrorOnItsLine does. Otherwise a check could read what an earlier run
        // left behind.
        m_Script = {};
        m_Error = {};
        return dlg::rc::ParseScript(
            text, "test.rc",
            [this](const std::string& name, std::string& bytes) {
                // The name is looked up exactly as the parser hands it over, with no directory or
                // case handling. A name that is not in the map makes the callback return false,
                // which the parser is expected to turn into an error such as "cannot read
                // 'none.h'".
                auto found = m_Files.find(name);
                if (found == m_Files.end()) return false;
                bytes = found->second;
                return true;
            },
            m_Script, m_Error);
    }

    // The one control of a script holding one dialog around `statement`.
    const dlg::ControlTemplate& OnlyControl(const std::string& statement) {
        // Static because the function returns a reference, which has to outlive the call on the
        // failure paths too.
        static const dlg::ControlTemplate kNone;
        if (!Parse("1 DIALOGEX 0, 0, 100, 50\nBEGIN\n" + statement + "\nEND\n")) {
            // ADD_FAILURE records the failure and lets the function go on to its return. A fatal
            // ASSERT would not compile here, as it returns without a value.
            ADD_FAILURE() << m_Error.Message();
            return kNone;
        }
        // The control handed back lies inside m_Script, so the caller's reference holds only until
        // the next Parse.
        const auto& controls = m_Script.resources.dialogs.at(1).controls;
        if (controls.size() != 1) {
            ADD_FAILURE() << controls.size() << " controls";
            return kNone;
        }
        return controls[0];
    }

    // File contents by name, used in place of the disk. Includes and icons are both looked up
    // here, so a test must fill it before it parses.
    std::map<std::string, std::string> m_Files;
    dlg::rc::ParsedScript m_Script;
    dlg::rc::Error m_Error;
};

// A row is a statement with the result expected from it. There is no field for the control id: the
// test expects 7, so a new row must use that id in its statement.
struct StatementCase {
    const char* statement;
    // The class as the parser stores it, not as the script spells it: "Button" and "Static" in a
    // CONTROL statement are expected as BUTTON and STATIC.
    const char* className;
    ControlKind kind;
    // The whole style, compared for equality, so an extra default bit fails the row just as a lost
    // one does.
    uint32_t style;
    const char* text;
};

// The parameter comes from WithParamInterface and not from TestWithParam, since the latter brings
// its own testing::Test base and RcParserTest already has one.
class StatementTest : public RcParserTest, public testing::WithParamInterface<StatementCase> {};

TEST_P(StatementTest, GetsItsClassKindAndDefaultStyles) {
    const StatementCase& c = GetParam();
    const dlg::ControlTemplate& control = OnlyControl(c.statement);
    EXPECT_EQ(control.className, c.className);
    EXPECT_EQ(control.kind, c.kind);
    // On a mismatch the style is printed again in hex, where single bits can be told apart.
    EXPECT_EQ(control.style, c.style) << std::hex << control.style;
    EXPECT_EQ(control.text, c.text);
    EXPECT_EQ(control.id, 7);
    EXPECT_EQ(control.line, 3);
}

// An expected style is the statement's default with its style operand applied. PUSHBUTTON starts
// from kChild, BS_PUSHBUTTON and WS_TABSTOP; "NOT WS_TABSTOP | WS_DISABLED" clears the tab stop,
// then adds the disabled bit, which leaves kChild | WS_DISABLED because BS_PUSHBUTTON is 0 in
// Win32. CONTROL adds just kChild, so its "Yes" row has to name the tab stop. ICON may leave out
// its size, and its text is the icon's number or name.
const StatementCase kStatements[] = {
    {"LTEXT \"Name\", 7, 1, 2, 3, 4", "STATIC", ControlKind::kLabel,
     kChild | dlg::SS_LEFT | dlg::WS_GROUP, "Name"},
    {"RTEXT \"Name\", 7, 1, 2, 3, 4", "STATIC", ControlKind::kLabel,
     kChild | dlg::SS_RIGHT | dlg::WS_GROUP, "Name"},
    {"CTEXT \"Name\", 7, 1, 2, 3, 4", "STATIC", ControlKind::kLabel,
     kChild | dlg::SS_CENTER | dlg::WS_GROUP, "Name"},
    {"PUSHBUTTON \"&Go\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kPushButton,
     kChild | dlg::BS_PUSHBUTTON | dlg::WS_TABSTOP, "&Go"},
    {"DEFPUSHBUTTON \"OK\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kDefPushButton,
     kChild | dlg::BS_DEFPUSHBUTTON | dlg::WS_TABSTOP, "OK"},
    {"GROUPBOX \"Box\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kGroupBox, kChild | dlg::BS_GROUPBOX,
     "Box"},
    {"CHECKBOX \"On\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kCheckBox,
     kChild | dlg::BS_CHECKBOX | dlg::WS_TABSTOP, "On"},
    {"AUTOCHECKBOX \"On\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kCheckBox,
     kChild | dlg::BS_AUTOCHECKBOX | dlg::WS_TABSTOP, "On"},
    {"STATE3 \"On\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kCheckBox,
     kChild | kBs3State | dlg::WS_TABSTOP, "On"},
    {"RADIOBUTTON \"A\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kRadioButton,
     kChild | dlg::BS_RADIOBUTTON | dlg::WS_TABSTOP, "A"},
    {"AUTORADIOBUTTON \"A\", 7, 1, 2, 3, 4", "BUTTON", ControlKind::kRadioButton,
     kChild | dlg::BS_AUTORADIOBUTTON | dlg::WS_TABSTOP, "A"},
    {"EDITTEXT 7, 1, 2, 3, 4", "EDIT", ControlKind::kEdit,
     kChild | dlg::ES_LEFT | dlg::WS_BORDER | dlg::WS_TABSTOP, ""},
    {"LISTBOX 7, 1, 2, 3, 4", "LISTBOX", ControlKind::kListBox,
     kChild | dlg::LBS_NOTIFY | dlg::WS_BORDER, ""},
    {"COMBOBOX 7, 1, 2, 3, 4", "COMBOBOX", ControlKind::kComboBox,
     kChild | kCbsSimple | dlg::WS_TABSTOP, ""},
    {"COMBOBOX 7, 1, 2, 3, 4, CBS_DROPDOWNLIST | WS_VSCROLL", "COMBOBOX", ControlKind::kComboBox,
     kChild | dlg::CBS_DROPDOWNLIST | dlg::WS_TABSTOP | dlg::WS_VSCROLL, ""},
    {"ICON 128, 7, 1, 2", "STATIC", ControlKind::kIcon, kChild | dlg::SS_ICON, "128"},
    {"ICON \"app\", 7, 1, 2, 20, 20", "STATIC", ControlKind::kIcon, kChild | dlg::SS_ICON, "app"},
    // NOT clears bits of the defaults; the others are added, left to right.
    {"PUSHBUTTON \"&Go\", 7, 1, 2, 3, 4, NOT WS_TABSTOP | WS_DISABLED", "BUTTON",
     ControlKind::kPushButton, kChild | dlg::WS_DISABLED, "&Go"},
    {"AUTOCHECKBOX \"On\", 7, 1, 2, 3, 4, NOT WS_VISIBLE | WS_DISABLED", "BUTTON",
     ControlKind::kCheckBox,
     dlg::WS_CHILD | dlg::BS_AUTOCHECKBOX | dlg::WS_TABSTOP | dlg::WS_DISABLED, "On"},
    {"EDITTEXT 7, 1, 2, 3, 4, ES_AUTOHSCROLL | NOT WS_BORDER | ES_READONLY", "EDIT",
     ControlKind::kEdit, kChild | dlg::ES_AUTOHSCROLL | dlg::WS_TABSTOP | dlg::ES_READONLY, ""},
    {"CONTROL \"\", 7, \"SysListView32\", LVS_REPORT | LVS_SINGLESEL, 1, 2, 3, 4", "SysListView32",
     ControlKind::kListView, kChild | dlg::LVS_REPORT | dlg::LVS_SINGLESEL, ""},
    {"CONTROL \"Yes\", 7, \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 3, 4", "BUTTON",
     ControlKind::kCheckBox, kChild | dlg::BS_AUTOCHECKBOX | dlg::WS_TABSTOP, "Yes"},
    {"CONTROL \"Text\", 7, STATIC, SS_RIGHT, 1, 2, 3, 4", "STATIC", ControlKind::kLabel,
     kChild | dlg::SS_RIGHT, "Text"},
    {"CONTROL 128, 7, \"Static\", SS_ICON, 1, 2, 3, 4", "STATIC", ControlKind::kIcon,
     kChild | dlg::SS_ICON, "128"},
};

INSTANTIATE_TEST_SUITE_P(Statements, StatementTest, testing::ValuesIn(kStatements),
                         test_support::CaseName());

// After the text and id the operands are read in a fixed order: place, size, style, extended
// style. The negative y must reach the template with its sign.
TEST_F(RcParserTest, ControlKeepsPlaceSizeAndExtendedStyle) {
    const dlg::ControlTemplate& control =
        OnlyControl("LTEXT \"x\", 7, 11, -2, 30, 8, SS_NOPREFIX, WS_EX_STATICEDGE");
    EXPECT_EQ(control.x, 11);
    EXPECT_EQ(control.y, -2);
    EXPECT_EQ(control.cx, 30);
    EXPECT_EQ(control.cy, 8);
    // WS_EX_STATICEDGE is 0x20000. The comparison is exact, so the parser may not add extended
    // bits of its own.
    EXPECT_EQ(control.exStyle, 0x20000u);
}

// DISCARDABLE before the place, and braces instead of BEGIN and END, must be accepted as well.
TEST_F(RcParserTest, DialogOptionsGiveCaptionFontAndStyle) {
    ASSERT_TRUE(
        Parse("// a comment\n"
              "5 DIALOGEX DISCARDABLE 10, 20, 186, 55\n"
              "STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU\n"
              "EXSTYLE WS_EX_TOPMOST\n"
              "CAPTION \"Say \"\"hi\"\"\\tnow\"\n"
              "FONT 8, \"MS Sans Serif\", 0, 0, 0x1\n"
              "{\n"
              "}\n"))
        << m_Error.Message();
    const dlg::DialogTemplate& d = m_Script.resources.dialogs.at(5);
    EXPECT_EQ(d.id, 5);
    // Lines count from 1, and the template keeps the line of its DIALOGEX statement, here the one
    // after the comment.
    EXPECT_EQ(d.line, 2);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.cx, 186);
    EXPECT_EQ(d.cy, 55);
    // Inside a script string a doubled quote stands for one quote, and a backslash with t for a
    // tab.
    EXPECT_EQ(d.caption, "Say \"hi\"\tnow");
    EXPECT_EQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontSize, 8);
    // CAPTION adds the caption bar and FONT the font flag, as the resource compiler does.
    EXPECT_EQ(d.style, dlg::DS_MODALFRAME | dlg::WS_POPUP | dlg::WS_SYSMENU | dlg::WS_CAPTION |
                           dlg::DS_SETFONT);
    EXPECT_EQ(d.exStyle, 0x8u);
    EXPECT_TRUE(d.controls.empty());
}

// The comparison is exact, so it also shows that DS_SETFONT is not set when the script has no FONT
// line.
TEST_F(RcParserTest, DialogWithoutStyleGetsThePopupDefault) {
    ASSERT_TRUE(Parse("5 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n")) << m_Error.Message();
    EXPECT_EQ(m_Script.resources.dialogs.at(5).style,
              dlg::WS_POPUP | dlg::WS_BORDER | dlg::WS_SYSMENU);
}

TEST_F(RcParserTest, SymbolsComeFromTheIncludedHeaderAndAreMarkedUsed) {
    m_Files["ids.h"] =
        "// ids\n#pragma once\n#define IDD_MAIN 102\n#define IDC_LIST 0x3FB\n"
        "#define IDC_STATIC (-1)\n#define IDC_SPARE 1200\n#define IDC_NEXT IDC_LIST + 1\n";
    ASSERT_TRUE(
        Parse("#include \"ids.h\"\n"
              "IDD_MAIN DIALOGEX 0, 0, 100, 50\n"
              "BEGIN\n"
              "    LISTBOX IDC_LIST, 1, 2, 3, 4\n"
              "    LTEXT \"a\", IDC_STATIC, 1, 2, 3, 4\n"
              "END\n"))
        << m_Error.Message();
    const dlg::DialogTemplate& d = m_Script.resources.dialogs.at(102);
    ASSERT_EQ(d.controls.size(), 2u);
    // 0x3FB is 3 * 256 + 15 * 16 + 11 = 1019.
    EXPECT_EQ(d.controls[0].id, 1019);
    EXPECT_EQ(d.controls[1].id, -1);
    // IDC_LIST + 1 is worked out from the earlier define: 1019 + 1 = 1020.
    EXPECT_EQ(m_Script.symbols.at("IDC_NEXT").value, 1020);
    EXPECT_EQ(m_Script.symbols.at("IDC_NEXT").file, "ids.h");
    EXPECT_EQ(m_Script.symbols.at("IDC_NEXT").line, 7);
    EXPECT_TRUE(m_Script.symbols.at("IDD_MAIN").used);
    EXPECT_TRUE(m_Script.symbols.at("IDC_LIST").used);
    EXPECT_TRUE(m_Script.symbols.at("IDC_STATIC").used);
    EXPECT_FALSE(m_Script.symbols.at("IDC_SPARE").used);
    // Being defined does not count as use: no statement of the script refers to IDC_NEXT.
    EXPECT_FALSE(m_Script.symbols.at("IDC_NEXT").used);
}

// The system header is named as resource scripts name it; its style names
// are known to the parser, and a header of the project is still read.
TEST_F(RcParserTest, SystemHeaderIsSkippedAndItsNamesAreKnown) {
    // windows.h is left out of the map, so the callback would return false for it. The parse has
    // to succeed all the same.
    m_Files["ids.h"] = "#define IDD_MAIN 102\n";
    ASSERT_TRUE(
        Parse("#include <windows.h>\n"
              "#include \"ids.h\"\n"
              "IDD_MAIN DIALOGEX 0, 0, 100, 50\n"
              "STYLE DS_MODALFRAME | WS_POPUP\n"
              "BEGIN\n"
              "    LISTBOX 7, 1, 2, 3, 4, LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT\n"
              "END\n"))
        << m_Error.Message();
    const dlg::DialogTemplate& d = m_Script.resources.dialogs.at(102);
    EXPECT_EQ(d.style & (dlg::DS_MODALFRAME | dlg::WS_POPUP), dlg::DS_MODALFRAME | dlg::WS_POPUP);
    ASSERT_EQ(d.controls.size(), 1u);
    EXPECT_EQ(d.controls[0].style & (dlg::LBS_USETABSTOPS | dlg::LBS_NOINTEGRALHEIGHT),
              dlg::LBS_USETABSTOPS | dlg::LBS_NOINTEGRALHEIGHT);
}

// The two entries show both ways to write a string: a name with no comma after it, and a number
// followed by a comma.
TEST_F(RcParserTest, StringTableAndIconAreRead) {
    m_Files["app.ico"] = TinyIcon();
    ASSERT_TRUE(
        Parse("#define IDS_ABOUT 101\n"
              "STRINGTABLE DISCARDABLE\n"
              "BEGIN\n"
              "    IDS_ABOUT \"&About...\"\n"
              "    102, \"Tab\\there\"\n"
              "END\n"
              "128 ICON \"app.ico\"\n"))
        << m_Error.Message();
    EXPECT_EQ(m_Script.resources.strings.at(101), "&About...");
    EXPECT_EQ(m_Script.resources.strings.at(102), "Tab\there");
    EXPECT_EQ(m_Script.resources.icons.at(128), TinyIcon());
}

// A row is a script with one expected error, given as its parts, from which the test also builds
// the full message.
struct ErrorCase {
    const char* name;
    const char* script;
    const char* file;
    int line;
    const char* what;
};

class ErrorTest : public RcParserTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, NamesTheLineAndTheFault) {
    const ErrorCase& c = GetParam();
    // The bad number on the third line serves ErrorInsideHeader. The files are present for each
    // row, but a script that does not name them is not affected by their content.
    m_Files["ids.h"] = "#define IDOK 1\n\n#define IDC_BAD 12q\n";
    m_Files["good.h"] = "#define IDOK 1\n";
    m_Files["text.ico"] = "not an icon";
    m_Files["app.ico"] = TinyIcon();
    ASSERT_FALSE(Parse(c.script));
    EXPECT_EQ(m_Error.file, c.file);
    EXPECT_EQ(m_Error.line, c.line);
    EXPECT_EQ(m_Error.what, c.what);
    // The message has the form file:line: what, for example "test.rc:3: unknown statement 'FOO'".
    EXPECT_EQ(m_Error.Message(),
              std::string(c.file) + ":" + std::to_string(c.line) + ": " + c.what);
}

const ErrorCase kErrors[] = {
    {"UnknownStatementInDialog",
     "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 2, 1, 2, 3, 4\n  LABEL \"b\", 3, 1, 2, 3, "
     "4\nEND\n",
     "test.rc", 4, "unknown statement 'LABEL'"},
    {"UnknownStatementAtTop", "\n\nFOO BAR\n", "test.rc", 3, "unknown statement 'FOO'"},
    {"UnknownResourceType", "1 DIALOGUE 0, 0, 10, 10\n", "test.rc", 1,
     "unknown resource type 'DIALOGUE'"},
    {"UnsupportedResourceType", "1 MENU\nBEGIN\nEND\n", "test.rc", 1,
     "unsupported resource type 'MENU'"},
    {"UnterminatedString", "1 DIALOGEX 0, 0, 10, 10\nCAPTION \"Settings\nBEGIN\nEND\n", "test.rc",
     2, "unterminated string"},
    {"UnterminatedStringAtEndOfFile", "STRINGTABLE\nBEGIN\n 1 \"abc", "test.rc", 3,
     "unterminated string"},
    {"BadNumber", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 2, 1, 2a, 3, 4\nEND\n", "test.rc",
     3, "bad number '2a'"},
    {"BadHexNumber", "\n0x DIALOGEX 0, 0, 10, 10\n", "test.rc", 2, "bad number '0x'"},
    {"NumberTooLarge", "1 DIALOGEX 0, 0, 10, 4294967296\n", "test.rc", 1,
     "bad number '4294967296'"},
    {"MissingEndAtEndOfFile", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 2, 1, 2, 3, 4\n\n",
     "test.rc", 3, "missing END of the dialog begun at line 1"},
    {"MissingEndBeforeNextDialog",
     "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 2, 1, 2, 3, 4\n2 DIALOGEX 0, 0, 10, 10\n"
     "BEGIN\nEND\n",
     "test.rc", 4, "missing END of the dialog begun at line 1"},
    {"MissingEndOfStringTable", "STRINGTABLE\nBEGIN\n  1 \"a\"\n", "test.rc", 3,
     "missing END of the STRINGTABLE begun at line 1"},
    {"MissingBegin", "1 DIALOGEX 0, 0, 10, 10\nCAPTION \"x\"\n  LTEXT \"a\", 2, 1, 2, 3, 4\n",
     "test.rc", 3, "missing BEGIN of the dialog begun at line 1"},
    {"MissingComma", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  EDITTEXT 2, 1 2, 3, 4\nEND\n", "test.rc", 3,
     "expected ',' after x, found '2'"},
    {"TextNotQuoted", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  PUSHBUTTON OK, 2, 1, 2, 3, 4\nEND\n",
     "test.rc", 3, "expected the control text as a quoted string, found 'OK'"},
    {"UndefinedName", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n\n  EDITTEXT IDC_NONE, 1, 2, 3, 4\nEND\n",
     "test.rc", 4, "undefined name 'IDC_NONE'"},
    {"UndefinedDialogName", "IDD_NONE DIALOGEX 0, 0, 10, 10\n", "test.rc", 1,
     "undefined name 'IDD_NONE'"},
    {"UnknownClass",
     "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  CONTROL \"\", 2, \"Tree\", 0, 1, 2, 3, 4\nEND\n", "test.rc",
     3, "unknown control class '\"Tree\"'"},
    {"ControlIdTwice",
     "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  EDITTEXT 2, 1, 2, 3, 4\n  EDITTEXT 2, 1, 2, 3, 4\nEND\n",
     "test.rc", 4, "EDITTEXT: control id 2 used twice in dialog 1"},
    {"DialogTwice", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n1 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n",
     "test.rc", 4, "dialog 1 defined twice"},
    {"StringTwice", "STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", "test.rc", 4,
     "string 1 defined twice"},
    {"ErrorInsideHeader", "\n#include \"ids.h\"\n", "ids.h", 3, "bad number '12q'"},
    {"MissingHeader", "#include \"none.h\"\n", "test.rc", 1, "cannot read 'none.h'"},
    {"Redefinition", "#include \"good.h\"\n#define IDOK 2\n", "test.rc", 2,
     "IDOK redefined (first at good.h:1)"},
    {"UnsupportedDirective", "#ifdef X\n#endif\n", "test.rc", 1, "unsupported directive '#ifdef'"},
    {"UnterminatedComment", "/* one\ntwo\n", "test.rc", 1, "unterminated comment"},
    {"UnexpectedCharacter", "1 DIALOGEX 0, 0, 10, 10;\n", "test.rc", 1, "unexpected character ';'"},
    {"BadEscape", "STRINGTABLE\nBEGIN\n  1 \"a\\qb\"\nEND\n", "test.rc", 3,
     "bad escape '\\q' in string"},
    {"NotOutsideStyle", "1 DIALOGEX 0, 0, NOT 10, 10\n", "test.rc", 1,
     "NOT is allowed only in a style"},
    {"IdOutOfRange", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  EDITTEXT 70000, 1, 2, 3, 4\nEND\n",
     "test.rc", 3, "control id 70000 out of range"},
    {"MissingIconFile", "128 ICON \"none.ico\"\n", "test.rc", 1,
     "cannot read icon file 'none.ico'"},
    {"NotAnIcon", "128 ICON\n  \"text.ico\"\n", "test.rc", 2, "'text.ico' is not an icon file"},
    {"IconTwice", "128 ICON \"app.ico\"\n128 ICON \"app.ico\"\n", "test.rc", 2,
     "icon 128 defined twice"},
    {"UnsupportedButtonStyle",
     "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  CONTROL \"\", 2, \"Button\", 0xB, 1, 2, 3, 4\nEND\n",
     "test.rc", 3, "unsupported button style 0xB"},
    {"DefineBeyond32Bits", "#define A 0xFFFFFFFF\n#define B A+A\n", "test.rc", 2,
     "value out of the 32-bit range"},
    {"ChainedDefinesBeyond32Bits",
     "#define A 0x40000000\n#define B A+A\n#define C B+B\n#define D C+C\n", "test.rc", 3,
     "value out of the 32-bit range"},
    {"NegativeBeyond32Bits", "1 DIALOGEX 0, 0, 10, -0xFFFFFFFF - 1\n", "test.rc", 1,
     "value out of the 32-bit range"},
};

INSTANTIATE_TEST_SUITE_P(Errors, ErrorTest, testing::ValuesIn(kErrors), test_support::CaseName());

// Nesting is bounded: a deep expression is an error on its line, not a
// stack overflow.
TEST_F(RcParserTest, DeepNestingIsAnErrorOnItsLine) {
    // Parentheses and minus signs nest in different ways, so the bound must hold for both. The
    // parentheses are closed again below, which leaves the depth as the fault.
    const std::string deep(200000, '(');
    const std::string negations(200000, '-');
    for (const std::string& value : {deep + "1" + std::string(200000, ')'), negations + "1"}) {
        ASSERT_FALSE(Parse("\n1 DIALOGEX 0, 0, 10, " + value + "\n"));
        EXPECT_EQ(m_Error.Message(), "test.rc:2: expression nested deeper than 256");
    }
    // 200 levels are under the limit of 256 and must still parse, so that the bound does not
    // reject expressions it should accept.
    EXPECT_TRUE(Parse("1 DIALOGEX 0, 0, 10, " + std::string(200, '(') + "1" +
                      std::string(200, ')') + "\nBEGIN\nEND\n"))
        << m_Error.Message();
}

}  // namespace
