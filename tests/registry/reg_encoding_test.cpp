// .reg files in the encodings Windows writes them in: UTF-16LE with a
// byte-order mark and CRLF (the registry editor's version 5.00 files), UTF-8
// with or without a mark, and REGEDIT4.
#include "platform/registry/reg_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/registry/reg_file.h"
#include "tests/registry/registry_helpers.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

using namespace reg;
using regtest::Bytes;
using regtest::Read;
using regtest::Stored;

// Every kind of value, long data on continuation lines, a default value,
// escapes, and a subkey; in the layout the registry editor writes.
constexpr const char* kEditorText =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelmar]\n"
    "@=\"Pelmar adapters\"\n"
    "\"InstallDir\"=\"C:\\\\Program Files\\\\Pelmar \\\"Tools\\\"\"\n"
    "\"Start\"=dword:00000001\n"
    "\"Firmware Image\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,\\\n"
    "  85,8c,93,9a,a1,a8,af,b6,bd,c4,cb,d2,d9,e0,e7,ee,f5,fc,03,0a,11,18,1f,26,2d,\\\n"
    "  34,3b,42,49,50,57,5e,65,6c,73,7a,81,88,8f,96,9d\n"
    "\"ImagePath\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,\\\n"
    "  74,00,25,00,5c,00,70,00,6d,00,72,00,70,00,6f,00,72,00,74,00,2e,00,73,00,79,\\\n"
    "  00,73,00,00,00\n"
    "\"Targets\"=hex(7):61,00,6c,00,70,00,68,00,61,00,00,00,62,00,65,00,74,00,61,00,\\\n"
    "  00,00,00,00\n"
    "\"Serial\"=hex(b):88,77,66,55,44,33,22,11\n"
    "\"Nothing\"=hex(0):\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelmar\\Empty]\n"
    "\n";

// What the registry editor's file of `text` holds, made here without the
// code under test: the mark FF FE, then every character as two bytes, low
// first, each line ending in CR LF. `text` is ASCII.
std::string AsEditorWritesIt(std::string_view text) {
    // For "A\n" the result is FF FE 41 00 0D 00 0A 00.
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        // The length is given because the literal contains a zero byte, at which the string would
        // otherwise end. The LF itself is added by the two lines below.
        if (c == '\n') bytes += std::string("\r\0", 2);
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Text as a value's raw data holds it: two bytes per character, low byte first, no mark, and a
// two-byte zero at the end. "alpha" gives 5 * 2 + 2 = 12 bytes.
std::vector<std::byte> Utf16Z(std::string_view ascii) {
    std::vector<std::byte> data;
    for (char c : ascii) data.insert(data.end(), {std::byte(c), std::byte{0}});
    data.insert(data.end(), {std::byte{0}, std::byte{0}});
    return data;
}

std::vector<std::byte> CountingBy7(size_t size) {
    std::vector<std::byte> data(size);
    // The conversion to a byte keeps the low eight bits: 36 * 7 is 252, or fc, and 37 * 7 is 259,
    // which becomes 03. That is the sequence of "Firmware Image" in kEditorText.
    for (size_t i = 0; i < size; ++i) data[i] = std::byte(i * 7);
    return data;
}

// What a correct import of kEditorText stores, value by value.
void ExpectEditorValuesStored() {
    Key key;
    ASSERT_EQ(OpenKey(Key::LocalMachine(), "SOFTWARE\\Pelmar", Access::kRead, key), kSuccess);
    // The stored size includes the terminating zero: 15 characters and one zero byte make 16.
    EXPECT_EQ(Read(key, ""), (Stored{kSz, Bytes("Pelmar adapters\0", 16)}));
    // The escaped backslashes and quotes come out single. The "\0" is a literal of its own because
    // a raw string would take it as a backslash and a zero digit.
    EXPECT_EQ(Read(key, "InstallDir"), (Stored{kSz, Bytes(R"(C:\Program Files\Pelmar "Tools")"
                                                          "\0",
                                                          32)}));
    // A dword is written as a number in the file but stored as four bytes, lowest first.
    EXPECT_EQ(Read(key, "Start"), (Stored{kDword, Bytes("\1\0\0\0", 4)}));
    EXPECT_EQ(Read(key, "Firmware Image"), (Stored{kBinary, CountingBy7(60)}));
    // Data given as hex(2) is stored byte for byte, so it stays UTF-16 with its two-byte zero,
    // unlike the quoted strings above, which are stored as 8-bit text.
    EXPECT_EQ(Read(key, "ImagePath"), (Stored{2, Utf16Z("%SystemRoot%\\pmrport.sys")}));
    std::vector<std::byte> targets = Utf16Z("alpha");
    std::vector<std::byte> beta = Utf16Z("beta");
    targets.insert(targets.end(), beta.begin(), beta.end());
    // The list ends with an empty string after its members, so the size is 12 for "alpha", 10 for
    // "beta" and 2 for the end, 24 in all.
    targets.insert(targets.end(), {std::byte{0}, std::byte{0}});
    EXPECT_EQ(Read(key, "Targets"), (Stored{7, targets}));
    EXPECT_EQ(Read(key, "Serial"), (Stored{11, Bytes("\x88\x77\x66\x55\x44\x33\x22\x11", 8)}));
    // A value without data is still a value, with type 0 and no bytes, and differs from one that
    // is missing.
    EXPECT_EQ(Read(key, "Nothing"), (Stored{0, {}}));
    Key empty;
    // A key without values or subkeys must be created as well.
    EXPECT_EQ(OpenKey(Key::LocalMachine(), "SOFTWARE\\Pelmar\\Empty", Access::kRead, empty),
              kSuccess);
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, EachEncodingImportsTheSameValues) {
    // A new hive for each encoding, so the values found can only come from this import.
    TempHive hive;
    RegFileResult imported = ImportRegText(GetParam().bytes);
    ASSERT_TRUE(imported.ok()) << imported.message;
    ExpectEditorValuesStored();
}

std::string Regedit4Text() {
    std::string text = kEditorText;
    // Replaces the first line up to its newline, which stays. Everything after it is the same as
    // in the version 5.00 text.
    text.replace(0, text.find('\n'), "REGEDIT4");
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, EncodingTest,
    ::testing::Values(EncodingCase{"Utf16LeWithMark", AsEditorWritesIt(kEditorText)},
                      EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF" + std::string(kEditorText)},
                      EncodingCase{"Utf8", kEditorText}, EncodingCase{"Regedit4", Regedit4Text()}),
    test_support::CaseName());

TEST(EncodingRoundTripTest, TheEditorsFileComesBackByteForByte) {
    TempHive hive;
    const std::string file = AsEditorWritesIt(kEditorText);
    RegFileResult imported = ImportRegText(file);
    ASSERT_TRUE(imported.ok()) << imported.message;
    std::string text, bytes, error;
    // Exporting from this key down leaves out its parent SOFTWARE, which kEditorText does not list
    // either. The values there are not in alphabetical order, so the export has to keep the order
    // of the import.
    RegFileResult exported = ExportRegText("HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelmar", text);
    ASSERT_TRUE(exported.ok()) << exported.message;
    EXPECT_EQ(text, kEditorText);  // the 8-bit export is what it always was
    // The encoding is a separate step after the export. With the text compared above, a failure
    // here points to the encoder.
    ASSERT_TRUE(EncodeUtf16RegFile(text, bytes, error)) << error;
    EXPECT_EQ(bytes, file);
}

TEST(EncodingRoundTripTest, CharactersBeyondAsciiAreStoredAsUtf8) {
    TempHive hive;
    // "Größe" and U+1F600, which UTF-16 writes as a surrogate pair.
    std::string file = AsEditorWritesIt(
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\P]\n\"v\"=\"Gr");
    // The text above breaks off inside the quoted value and these 16 bytes finish it: four for the
    // two letters, two for "e", four for the surrogate pair, and six for the closing quote, CR and
    // LF. The pair D83D DE00 stands for U+1F600.
    file += std::string(
        "\xF6\0\xDF\0"
        "e\0"
        "\x3D\xD8\x00\xDE"
        "\"\0\r\0\n\0",
        16);
    RegFileResult imported = ImportRegText(file);
    ASSERT_TRUE(imported.ok()) << imported.message;
    Key key;
    ASSERT_EQ(OpenKey(Key::LocalMachine(), "SOFTWARE\\P", Access::kRead, key), kSuccess);
    // 12 bytes: two for "Gr", two for each of the accented letters, one for "e", four for U+1F600
    // and the final zero. The literal is split before "e" because "e" is a hex digit and would be
    // read as part of \x9F.
    EXPECT_EQ(Read(key, "v"), (Stored{kSz, Bytes("Gr\xC3\xB6\xC3\x9F"
                                                 "e\xF0\x9F\x98\x80\0",
                                                 12)}));
}

struct BadFileCase {
    const char* name;
    std::string bytes;
    const char* message;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class BadEncodingTest : public ::testing::TestWithParam<BadFileCase> {};

// The message is compared in full, not as a substring. For the cases built on kHeaderAndKey the
// key line is valid and precedes the fault, so an import that applied lines as it read them would
// leave SOFTWARE behind.
TEST_P(BadEncodingTest, IsRefusedNamingTheLineAndAppliesNothing) {
    TempHive hive;
    RegFileResult imported = ImportRegText(GetParam().bytes);
    EXPECT_FALSE(imported.ok());
    EXPECT_EQ(imported.message, GetParam().message);
    Key key;
    EXPECT_EQ(OpenKey(Key::LocalMachine(), "SOFTWARE", Access::kRead, key), kFileNotFound);
}

const std::string kHeaderAndKey =
    AsEditorWritesIt("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\P]\n");

// HalfACharacter appends one byte, half of a two-byte unit. The surrogate cases append DC00 with
// no high half before it, and D83D followed by a quote where the low half is due. BigEndian is
// recognized by its mark FE FF.
INSTANTIATE_TEST_SUITE_P(
    Files, BadEncodingTest,
    ::testing::Values(
        BadFileCase{"HalfACharacter", kHeaderAndKey + "\"",
                    "line 4: UTF-16 text ends in half a character"},
        BadFileCase{"LoneLowSurrogate", kHeaderAndKey + std::string("\"\0\x00\xDC", 4),
                    "line 4: UTF-16 text with an unpaired surrogate"},
        BadFileCase{"HighSurrogateAlone", kHeaderAndKey + std::string("\"\0\x3D\xD8\"\0", 6),
                    "line 4: UTF-16 text with an unpaired surrogate"},
        BadFileCase{"BigEndian", std::string("\xFE\xFF\0W", 4),
                    "line 1: UTF-16 big-endian .reg files cannot be read (the Windows registry "
                    "editor writes little-endian)"}),
    test_support::CaseName());

TEST(EncodeTest, TextThatIsNotUtf8CannotBeWrittenAsUtf16) {
    std::string bytes = "unchanged", error;
    EXPECT_FALSE(EncodeUtf16RegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Caf\xE9]\n", bytes, error));
    EXPECT_EQ(error, "line 3: not UTF-8 text, cannot be written as UTF-16");
    // On failure the output argument keeps what it held before.
    EXPECT_EQ(bytes, "unchanged");
}

// The same round trip through pmrctl, as an administrator runs it.
TEST(PmrctlEncodingTest, ImportOfTheEditorsFileAndExportWithUtf16GiveTheSameFile) {
    TempHive hive;
    const std::string in = hive.Dir() + "/editor.reg", out = hive.Dir() + "/back.reg";
    const std::string file = AsEditorWritesIt(kEditorText);
    std::ofstream(in, std::ios::binary) << file;
    // All runs share this environment, so the export reads the hive that the import has written.
    const std::map<std::string, std::string> env = {{"PMRPORT_REGISTRY", hive.Path()}};
    ProgramResult imported = RunProgram(PMRCTL_PATH, {"registry", "import", in}, env);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    ProgramResult exported = RunProgram(
        PMRCTL_PATH,
        {"registry", "export", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelmar", "--utf16", "-o", out}, env);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // Binary on both sides, so that the mark, the zero bytes and the CR LF pairs are compared as
    // they are.
    std::ifstream back(out, std::ios::binary);
    std::ostringstream written;
    written << back.rdbuf();
    EXPECT_EQ(written.str(), file);

    ProgramResult both =
        RunProgram(PMRCTL_PATH, {"registry", "export", "--utf16", "--regedit4"}, env);
    EXPECT_EQ(both.exitCode, 2);  // REGEDIT4 files are 8-bit text
}

}  // namespace
