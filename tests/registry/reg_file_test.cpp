// .reg text: byte-exact round trips, the layout written, and refused files.
#include "platform/registry/reg_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "tests/registry/registry_helpers.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_hive.h"

namespace {

using namespace reg;
using regtest::Bytes;
using regtest::EnumKeys;
using regtest::EnumValues;
using regtest::Read;
using regtest::Stored;

// One registry value to carry through a round trip. The label becomes part of the test name, so it
// has to be a plain identifier, while name may hold quotes, backslashes or nothing at all.
struct ValueCase {
    const char* label;
    std::string name;
    uint32_t type;
    std::vector<std::byte> data;
};

// Byte i is i * 7 cut to its low eight bits, so index 36 gives 0xfc and index 37 wraps to 0x03. As
// 7 is odd, 256 bytes pass before the pattern repeats, and a lost, doubled or swapped byte in a
// long hex dump shows up.
std::vector<std::byte> Counting(size_t size) {
    std::vector<std::byte> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<std::byte>(i * 7);
    return data;
}

class RoundTripTest : public ::testing::TestWithParam<std::tuple<ValueCase, RegFormat>> {};

// Writes the value into one hive, exports it, imports the text into a second hive, then compares
// type, bytes, value order and a second export.
TEST_P(RoundTripTest, ExportThenImportIntoAnEmptyHiveGivesTheSameBytes) {
    const auto& [value, format] = GetParam();
    std::string text;
    {
        // The source hive lives in its own scope and is destroyed before the target is made, so
        // the text is all that links the two.
        TempHive source;
        Key key;
        ASSERT_EQ(CreateKey(Key::LocalMachine(), "Software\\MixedCase", Access::kAll, key),
                  kSuccess);
        // Neighbours on both sides of the value reveal a writer or parser that ends the value too
        // early or too late, for instance at a line continuation.
        ASSERT_EQ(SetDword(key, "Before", 1), kSuccess);
        ASSERT_EQ(SetValue(key, value.name, value.type, value.data), kSuccess);
        ASSERT_EQ(SetDword(key, "After", 2), kSuccess);
        RegFileResult exported = ExportRegText("HKEY_LOCAL_MACHINE\\Software", text, format);
        ASSERT_TRUE(exported.ok()) << exported.message;
    }
    std::istringstream lines(text);
    // Long data has to be wrapped, but a name cannot be split over lines. The limit therefore
    // grows with the name: 200 characters for the 120-character one, 84 for "Long" with its 300
    // bytes.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u + value.name.size()) << line;

    TempHive target;
    RegFileResult imported = ImportRegText(text);
    ASSERT_TRUE(imported.ok()) << imported.message << "\n" << text;
    Key key;
    ASSERT_EQ(OpenKey(Key::LocalMachine(), "Software\\MixedCase", Access::kRead, key), kSuccess);
    // The exported path starts below the root, and import must create each missing parent without
    // leaving any other key beside it.
    EXPECT_EQ(EnumKeys(Key::LocalMachine()), std::vector<std::string>{"Software"});
    EXPECT_EQ(EnumValues(key), (std::vector<std::string>{"Before", value.name, "After"}));
    // Both type and exact bytes must match, so a kSz without its final zero stays at three bytes
    // and a two-byte kDword is not padded to four.
    EXPECT_EQ(Read(key, value.name), (Stored{value.type, value.data})) << text;

    std::string again;
    ASSERT_TRUE(ExportRegText("HKEY_LOCAL_MACHINE\\Software", again, format).ok());
    // Exporting the imported hive must reproduce the text exactly, which also covers what the
    // checks above skip, such as the neighbours' data and the spelling of key names.
    EXPECT_EQ(again, text);
}

// An explicit size is given where the data holds zero bytes, since the one-argument Bytes stops at
// the first zero. The size may take in the literal's own terminator: the first case has 20
// characters and passes 21. Several entries are deliberately ill-formed for their type, because
// the registry stores any bytes under any type and the text must keep them.
const ValueCase kValueCases[] = {
    {"String", "Name", kSz, Bytes("C:\\pmr\\\"quoted\" text", 21)},
    {"EmptyString", "Empty", kSz, Bytes("\0", 1)},
    {"StringWithoutZero", "NoZero", kSz, Bytes("abc")},
    {"StringWithEmbeddedZero", "Embedded", kSz, Bytes("ab\0cd\0", 6)},
    {"StringWithNewline", "Newline", kSz, Bytes("a\nb\0", 4)},
    {"StringWithHighBytes", "High", kSz, Bytes("\xC3\xA9t\xC3\xA9\0", 6)},
    {"ZeroLengthString", "Nothing", kSz, {}},
    {"ExpandString", "Expand", kExpandSz, Bytes("%SystemRoot%\\x\0", 15)},
    {"EmptyBinary", "EmptyBin", kBinary, {}},
    {"LongBinary", "Long", kBinary, Counting(300)},
    {"Dword", "Dword", kDword, Bytes("\x78\x56\x34\x12", 4)},
    {"ShortDword", "Short", kDword, Bytes("\x01\x02", 2)},
    {"BigEndianDword", "Be", kDwordBigEndian, Bytes("\x12\x34\x56\x78", 4)},
    {"Link", "Link", kLink, Bytes("\\\0R\0", 4)},
    {"MultiString", "Multi", kMultiSz, Bytes("one\0two\0\0", 9)},
    {"None", "None", kNone, {}},
    {"ResourceList", "Res", kResourceList, Counting(20)},
    {"Qword", "Qword", kQword, Bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
    {"OddType", "Odd", 0x12345, Bytes("x")},
    {"DefaultValue", "", kSz, Bytes("default\0", 8)},
    {"NameWithQuotesAndBackslashes", "a\"b\\c\\", kDword, Bytes("\0\0\0\0", 4)},
    {"NameThatIsAnAt", "@", kBinary, Bytes("@")},
    {"LongNameAndLongData", std::string(120, 'n'), kBinary, Counting(100)},
};

// Each of the 23 values runs in both formats, giving 46 tests.
INSTANTIATE_TEST_SUITE_P(Values, RoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kValueCases),
                                            ::testing::Values(RegFormat::kVersion5,
                                                              RegFormat::kRegedit4)),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so the label is used instead of the value name, which
                             // may be empty or "@". The format suffix keeps the two runs apart, as
                             // in Dword_V5 and Dword_Regedit4.
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) == RegFormat::kVersion5 ? "_V5"
                                                                                     : "_Regedit4");
                         });

class RegFileTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so the hive is in place before LocalMachine is
    // called for the reference below. GoogleTest builds a new fixture for each test, so nothing
    // carries over between tests.
    TempHive m_Hive;
    const Key& m_Root = Key::LocalMachine();
};

// Pins the whole text, not just its meaning: header, blank lines, key order, escapes and the
// wrapping of hex data.
TEST_F(RegFileTest, ExportWritesRegeditLayout) {
    Key service, adapter;
    ASSERT_EQ(CreateKey(m_Root, "System\\Services\\pmrport", Access::kAll, service), kSuccess);
    ASSERT_EQ(SetDword(service, "Start", 1), kSuccess);
    ASSERT_EQ(SetValue(service, "Path", kSz, Bytes("C:\\x\0", 5)), kSuccess);
    ASSERT_EQ(CreateKey(service, "Bus2Slot1", Access::kAll, adapter), kSuccess);
    ASSERT_EQ(SetValue(adapter, "DidPollList", kBinary, Counting(30)), kSuccess);
    // Created after Bus2Slot1 but expected before it, because subkeys are written in upper-case
    // name order. Values, by contrast, keep creation order, so Start precedes Path.
    ASSERT_EQ(CreateKey(service, "bus1Slot3", Access::kAll, adapter), kSuccess);

    std::string text;
    // The root may be abbreviated and the path given in any case, yet the output spells out the
    // root and uses the case the keys were created with.
    RegFileResult result = ExportRegText("hklm\\SYSTEM\\services\\PMRPORT", text);
    ASSERT_TRUE(result.ok()) << result.message;
    // The first hex line holds 20 of the 30 bytes. Its prefix takes 18 characters, 20 bytes with
    // commas take 60 and the backslash one, 79 in all; another byte would make 82. The other ten
    // bytes follow after a two-space indent.
    EXPECT_EQ(text,
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\System\\Services\\pmrport]\n"
              "\"Start\"=dword:00000001\n"
              "\"Path\"=\"C:\\\\x\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\System\\Services\\pmrport\\bus1Slot3]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\System\\Services\\pmrport\\Bus2Slot1]\n"
              "\"DidPollList\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,\\\n"
              "  8c,93,9a,a1,a8,af,b6,bd,c4,cb\n"
              "\n");
}

// Covers a missing key, a foreign root and a name the format cannot carry.
TEST_F(RegFileTest, ExportOfWhatCannotBeWrittenFails) {
    std::string text = "unchanged";
    RegFileResult missing = ExportRegText("HKEY_LOCAL_MACHINE\\Nope", text);
    EXPECT_EQ(missing.status, kFileNotFound);
    EXPECT_NE(missing.message.find("HKEY_LOCAL_MACHINE\\Nope"), std::string::npos);
    EXPECT_EQ(ExportRegText("HKEY_CURRENT_USER\\Software", text).status, kInvalidParameter);

    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    // A line break in a value name is refused, whereas the same character in value data survives
    // the round trip above.
    ASSERT_EQ(SetDword(key, "two\nlines", 1), kSuccess);
    // An empty path stands for the root, so the export reaches K and meets the bad name there.
    RegFileResult control = ExportRegText("", text);
    EXPECT_FALSE(control.ok());
    EXPECT_NE(control.message.find("control characters"), std::string::npos) << control.message;
    // One check serves all three failed exports, since none of them may touch the caller's string.
    EXPECT_EQ(text, "unchanged");
}

// The first import uses the version 5 header with CRLF line ends, the second REGEDIT4 with bare
// LF, and the second edits what the first left behind.
TEST_F(RegFileTest, ImportAppliesDeletionsDefaultsAndBothHeaders) {
    ASSERT_TRUE(ImportRegText("Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\Svc\\Old\\Deep]\r\n"
                              "[HKEY_LOCAL_MACHINE\\Svc]\r\n"
                              "\"Gone\"=dword:1\r\n"
                              "\"Keep\"=dword:2\r\n")
                    .ok());
    // Old is deleted along with its subkey Deep, while deleting a key or value that does not exist
    // is no error. Key and value names match without case, spaces around the equals sign are
    // accepted, and a dword may have fewer than eight digits.
    RegFileResult result = ImportRegText(
        "REGEDIT4\n"
        "; a comment\n"
        "[-HKEY_LOCAL_MACHINE\\Svc\\Old]\n"
        "[-HKEY_LOCAL_MACHINE\\Svc\\NeverWas]\n"
        "[hkey_local_machine\\svc]\n"
        "\"Gone\"=-\n"
        "\"NeverWas\"=-\n"
        "\"KEEP\" = dword:A\n"
        "@=\"dflt\"\n"
        "\"Q\"=hex(b):01,00,\\\n"
        "   00,00,00,00,00,00\n");
    ASSERT_TRUE(result.ok()) << result.message;

    Key svc;
    ASSERT_EQ(OpenKey(m_Root, "Svc", Access::kRead, svc), kSuccess);
    EXPECT_TRUE(EnumKeys(svc).empty());
    // Keep retains its first spelling and its place although it was rewritten as KEEP, and the
    // values new to the key follow in file order, the default one under an empty name.
    EXPECT_EQ(EnumValues(svc), (std::vector<std::string>{"Keep", "", "Q"}));
    EXPECT_EQ(Read(svc, "keep"), (Stored{kDword, Bytes("\x0a\0\0\0", 4)}));
    // A quoted string gains a terminating zero on import, so four characters become five bytes.
    EXPECT_EQ(Read(svc, ""), (Stored{kSz, Bytes("dflt\0", 5)}));
    // The number in hex(b) is the type in hexadecimal, here kQword, and the two bytes before the
    // continuation join the six after it.
    EXPECT_EQ(Read(svc, "Q"), (Stored{kQword, Bytes("\x01\0\0\0\0\0\0\0", 8)}));
}

struct BadFile {
    const char* name;
    const char* text;  // follows a header and a good key with a value
    // Counted from 1 over the whole text. The preamble takes five lines, so the first line of the
    // case's own text is 6.
    int line;
};

// RegFileTest is a plain fixture, so the parameter comes in through WithParamInterface while the
// hive and root are inherited.
class MalformedTest : public RegFileTest, public ::testing::WithParamInterface<BadFile> {};

// Puts valid lines ahead of the bad one, so an importer that applied lines as it read them would
// already have changed the hive when it failed.
TEST_P(MalformedTest, FailsNamingTheLineAndAppliesNothing) {
    Key existing;
    ASSERT_EQ(CreateKey(m_Root, "Existing", Access::kAll, existing), kSuccess);
    ASSERT_EQ(SetDword(existing, "v", 1), kSuccess);

    // The preamble deletes one key and creates another, which makes both kinds of early effect
    // visible afterwards.
    std::string text = std::string(
                           "Windows Registry Editor Version 5.00\n\n"
                           "[-HKEY_LOCAL_MACHINE\\Existing]\n"
                           "[HKEY_LOCAL_MACHINE\\New]\n"
                           "\"a\"=dword:00000001\n") +
                       GetParam().text;
    RegFileResult result = ImportRegText(text);
    EXPECT_FALSE(result.ok());
    std::string prefix = "line " + std::to_string(GetParam().line) + ": ";
    EXPECT_EQ(result.message.substr(0, prefix.size()), prefix) << result.message;

    // Existing must still be there and New must not. The query below adds that Existing kept its
    // value and was not deleted and made again.
    EXPECT_EQ(EnumKeys(m_Root), std::vector<std::string>{"Existing"});
    uint32_t value = 0;
    EXPECT_EQ(QueryDword(existing, "v", value), kSuccess);
}

// An error in a continued value is reported at the physical line holding it, so the bad byte after
// the break gives 7. When the text ends after a backslash, the line with that backslash is named,
// 6. Blank lines count too, which puts Garbage at 8. A value under a key just deleted is refused
// because there is no key to hold it.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedTest,
    ::testing::Values(BadFile{"BadDword", "\"b\"=dword:123456789\n", 6},
                      BadFile{"DwordWithoutDigits", "\"b\"=dword:\n", 6},
                      BadFile{"UnterminatedName", "\"b=dword:1\n", 6},
                      BadFile{"UnterminatedString", "\"b\"=\"abc\n", 6},
                      BadFile{"UnknownEscape", "\"b\"=\"a\\nb\"\n", 6},
                      BadFile{"TextAfterString", "\"b\"=\"a\" x\n", 6},
                      BadFile{"MissingEquals", "\"b\" dword:1\n", 6},
                      BadFile{"UnknownKind", "\"b\"=qword:1\n", 6},
                      BadFile{"BadHexType", "\"b\"=hex(z):00\n", 6},
                      BadFile{"BadHexByteOnContinuation", "\"b\"=hex:00,01,\\\n  02,0x3\n", 7},
                      BadFile{"ContinuationPastEnd", "\"b\"=hex:00,\\\n", 6},
                      BadFile{"OtherRoot", "[HKEY_CURRENT_USER\\Software]\n", 6},
                      BadFile{"NoClosingBracket", "[HKEY_LOCAL_MACHINE\\X\n", 6},
                      BadFile{"EmptyKeyName", "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 6},
                      BadFile{"DeletingTheRoot", "[-HKEY_LOCAL_MACHINE]\n", 6},
                      BadFile{"ValueUnderDeletedKey",
                              "[-HKEY_LOCAL_MACHINE\\Gone]\n\"x\"=dword:1\n", 7},
                      BadFile{"Garbage", "\n\nStart=1\n", 8}),
    test_support::CaseName());

TEST_F(RegFileTest, TextWithoutHeaderIsRefusedAtLineOne) {
    for (const char* text :
         {"", "[HKEY_LOCAL_MACHINE\\A]\n", "Windows Registry Editor Version 4.00\n"}) {
        RegFileResult result = ImportRegText(text);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.message.substr(0, 8), "line 1: ") << result.message;
    }
    EXPECT_TRUE(EnumKeys(m_Root).empty());
}

// The long name is well-formed text but is refused when written, so the failure comes after New
// and its first value have been applied. The message still names the source line: header 1, blank
// 2, key 3, "a" 4, long name 5.
TEST_F(RegFileTest, FailureWhileApplyingRollsEverythingBack) {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\New]\n"
        "\"a\"=dword:1\n\"" +
        std::string(16384, 'n') + "\"=dword:1\n";
    RegFileResult result = ImportRegText(text);
    EXPECT_EQ(result.status, kInvalidParameter);
    // Printing is cut to 80 characters in case the message quotes the 16384-character name.
    EXPECT_EQ(result.message.substr(0, 8), "line 5: ") << result.message.substr(0, 80);
    EXPECT_TRUE(EnumKeys(m_Root).empty());
}

// The second assignment lands on the value made by the first: the data becomes 2 and the name
// stays Foo. Likewise the key written as k is found as K, and Sub goes below it instead of below a
// second key.
TEST_F(RegFileTest, NamesEqualButForCaseAreOneValueWithTheFirstCase) {
    ASSERT_TRUE(
        ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n\"Foo\"=dword:1\n\"FOO\"=dword:2\n"
                      "[HKEY_LOCAL_MACHINE\\k\\Sub]\n")
            .ok());
    Key key;
    ASSERT_EQ(OpenKey(m_Root, "K", Access::kRead, key), kSuccess);
    EXPECT_EQ(EnumValues(key), std::vector<std::string>{"Foo"});
    EXPECT_EQ(Read(key, "foo"), (Stored{kDword, Bytes("\x02\0\0\0", 4)}));
    EXPECT_EQ(EnumKeys(m_Root), std::vector<std::string>{"K"});
}

}  // namespace
