// The script as a Windows resource compiler reads it: mingw-w64 windres,
// with the system header, compiles pmrcfg.rc, and what it writes holds
// every dialog, string and icon with the numbers that our own parser read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog/dialog_template.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs windres over the resource script, decodes the binary resource file it writes, and compares
// the result field by field with the resources our own parser holds. The fixture does the
// compiling before each test and keeps every non-empty entry in a map keyed by type and name,
// which the tests then search. Decoding goes through one small byte reader whose failure flag is
// sticky: a short read yields zero or empty text, and the dialog and file decoders check the flag
// once at their end. The comparison starts from our parser's side, so a resource that only windres
// produced goes unnoticed.
constexpr uint32_t kTypeIcon = 3;
constexpr uint32_t kTypeDialog = 5;
constexpr uint32_t kTypeString = 6;
constexpr uint32_t kTypeGroupIcon = 14;
constexpr uint32_t kDsSetFont = 0x40;
constexpr uint32_t kSsIcon = 0x3;
constexpr uint32_t kDefaultBits = 0x00030000;  // WS_GROUP | WS_TABSTOP

// One entry of a compiled resource file: numeric type and name only, as
// this script has no others.
struct Entry {
    uint32_t type = 0;
    uint32_t name = 0;
    std::string data;
};

// Little-endian reader over bytes; `ok` turns false on reading past the end.
class Reader {
  public:
    // Keeps a view, not a copy, so the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : m_Bytes(bytes) {}

    uint32_t U16() { return Take(2); }
    uint32_t U32() { return Take(4); }
    int S16() { return static_cast<int16_t>(Take(2)); }
    // Rounds up to a multiple of four counted from the start of the view: 5 becomes 8, and 8 stays
    // 8. This gives the right padding only if the view begins where the format starts counting.
    void Align4() { m_Pos = (m_Pos + 3) & ~size_t(3); }
    bool AtEnd() const { return m_Pos >= m_Bytes.size(); }
    size_t Pos() const { return m_Pos; }
    // Not bounds-checked; moving past the end shows up as a failure at the next read.
    void Skip(size_t n) { m_Pos += n; }
    std::string Bytes(size_t n) {
        if (m_Pos + n > m_Bytes.size()) ok = false;
        std::string out = ok ? std::string(m_Bytes.substr(m_Pos, n)) : std::string();
        m_Pos += n;
        return out;
    }
    // A zero-ended UTF-16 text of this script's characters (all below 0x80).
    std::string Text() {
        std::string out;
        // A failed U16 returns 0, so a text without its terminator ends here too instead of
        // looping.
        while (ok) {
            uint32_t c = U16();
            if (c == 0) break;
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
    // A name or an ordinal: "#N" for an ordinal.
    std::string NameOrOrdinal() {
        // 0xFFFF marks an ordinal, with the number in the next 16 bits: FF FF 05 00 gives "#5".
        // Peeking leaves the position alone, so an ordinary text is still read from its first
        // character.
        if (Peek16() == 0xFFFF) {
            U16();
            return "#" + std::to_string(U16());
        }
        return Text();
    }

    bool ok = true;

  private:
    uint32_t Peek16() const {
        // Too few bytes give 0, which sends NameOrOrdinal to Text, and the read there clears `ok`.
        if (m_Pos + 2 > m_Bytes.size()) return 0;
        return uint8_t(m_Bytes[m_Pos]) | uint32_t(uint8_t(m_Bytes[m_Pos + 1])) << 8;
    }
    uint32_t Take(int n) {
        if (m_Pos + n > m_Bytes.size()) {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        // Starts at the highest byte: 34 12 becomes 0x12, then 0x1234. The cast to uint8_t keeps a
        // byte of 0x80 or more from being sign-extended over the bits already gathered.
        for (int i = n - 1; i >= 0; --i) value = value << 8 | uint8_t(m_Bytes[m_Pos + i]);
        m_Pos += n;
        return value;
    }

    std::string_view m_Bytes;
    size_t m_Pos = 0;
};

// Walks the entries one after another; each has a header, its data, and padding to four bytes. The
// data is copied out, so the entries don't depend on `bytes` afterwards.
std::vector<Entry> ReadResFile(const std::string& bytes) {
    std::vector<Entry> entries;
    Reader in(bytes);
    while (in.ok && !in.AtEnd()) {
        size_t start = in.Pos();
        uint32_t dataSize = in.U32();
        uint32_t headerSize = in.U32();
        Entry entry;
        std::string type = in.NameOrOrdinal();
        std::string name = in.NameOrOrdinal();
        if (type.starts_with('#')) entry.type = std::stoul(type.substr(1));
        if (name.starts_with('#')) entry.name = std::stoul(name.substr(1));
        // Jumps to the end of the header whatever fields follow the name. With two ordinals the
        // position is 16 bytes past the start, so a 32-byte header leaves 16 to skip.
        in.Skip(start + headerSize - in.Pos());
        entry.data = in.Bytes(dataSize);
        in.Align4();
        // A .res file opens with an empty entry that only marks the format; the size test drops
        // it.
        if (in.ok && dataSize > 0) entries.push_back(std::move(entry));
    }
    EXPECT_TRUE(in.ok) << "truncated resource file";
    return entries;
}

struct CompiledControl {
    int id = 0;
    uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string className, text;
};

struct CompiledDialog {
    uint32_t style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption, fontName;
    int fontSize = 0;
    std::vector<CompiledControl> controls;
};

CompiledDialog ReadDialogEx(const std::string& data) {
    CompiledDialog d;
    Reader in(data);
    EXPECT_EQ(in.U16(), 1u) << "not an extended dialog template";
    // Version 1 followed by 0xFFFF identifies the extended layout. In the older layout these bytes
    // are the style, and every later field would be misread.
    EXPECT_EQ(in.U16(), 0xFFFFu);
    in.U32();  // help id
    d.exStyle = in.U32();
    d.style = in.U32();
    size_t count = in.U16();
    d.x = in.S16(), d.y = in.S16(), d.cx = in.S16(), d.cy = in.S16();
    in.NameOrOrdinal();  // menu
    in.NameOrOrdinal();  // class
    d.caption = in.Text();
    // The font fields exist only when this style bit is set; reading them regardless would consume
    // the start of the first control.
    if (d.style & kDsSetFont) {
        d.fontSize = static_cast<int>(in.U16());
        in.U16();    // weight
        in.Skip(2);  // italic, character set
        d.fontName = in.Text();
    }
    for (size_t i = 0; i < count && in.ok; ++i) {
        // Each control starts on a four-byte boundary of the template, which is why the reader
        // must begin at the template's first byte.
        in.Align4();
        CompiledControl c;
        in.U32();  // help id
        c.exStyle = in.U32();
        c.style = in.U32();
        c.x = in.S16(), c.y = in.S16(), c.cx = in.S16(), c.cy = in.S16();
        // Keeps the low 16 bits and sign-extends them, so an id of -1 reads as -1 whether it was
        // stored as 0xFFFF or 0xFFFFFFFF.
        c.id = static_cast<int16_t>(in.U32() & 0xFFFF);
        c.className = in.NameOrOrdinal();
        c.text = in.NameOrOrdinal();
        // The count is read first, then that many bytes are passed over to reach the next control.
        in.Skip(in.U16());  // creation data
        d.controls.push_back(c);
    }
    EXPECT_TRUE(in.ok) << "truncated dialog template";
    return d;
}

// The string of a string table block: sixteen counted UTF-16 texts.
std::string StringOfBlock(const std::string& data, int index) {
    Reader in(data);
    std::string text;
    // The texts have no index, so each earlier one must be read to reach the wanted one; an unused
    // slot is just a zero length. For index 2 three texts are read and the last is kept.
    for (int i = 0; i <= index && in.ok; ++i) {
        uint32_t length = in.U16();
        text.clear();
        for (uint32_t k = 0; k < length; ++k) text += static_cast<char>(in.U16());
    }
    return text;
}

// Class names are compared without regard to case, as Windows does.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The compiler stores the standard classes as ordinals, so our names are turned into the same "#N"
// form that NameOrOrdinal returns. The lookup is exact and the keys are upper case; any other name
// comes back unchanged.
std::string ClassOrdinal(const std::string& className) {
    static const std::map<std::string, std::string> kOrdinals = {{"BUTTON", "#128"},
                                                                 {"EDIT", "#129"},
                                                                 {"STATIC", "#130"},
                                                                 {"LISTBOX", "#131"},
                                                                 {"COMBOBOX", "#133"}};
    auto found = kOrdinals.find(className);
    return found != kOrdinals.end() ? found->second : className;
}

class WindresTest : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string(PMR_WINDRES).empty() || std::string(PMR_MINGW_INCLUDE).empty()) {
            GTEST_SKIP() << "mingw-w64 windres or its headers are not installed "
                            "(tools/setup installs binutils-mingw-w64-x86-64 and "
                            "mingw-w64-x86-64-dev)";
        }
        const test_support::TempDir folder("windres");
        const std::string out = folder.Dir() + "/pmrcfg.res";
        // The host's preprocessor with the target's headers; the cross
        // compiler that windres calls by default is not needed.
        ProgramResult run = RunProgram(
            PMR_WINDRES,
            {"--preprocessor=cpp", "--preprocessor-arg=-E", "--preprocessor-arg=-xc",
             "--preprocessor-arg=-DRC_INVOKED", "--preprocessor-arg=-D_WIN32",
             "--preprocessor-arg=-D_WIN64", "-I", PMR_MINGW_INCLUDE, "-I", PMR_RESOURCES_DIR,
             std::string(PMR_RESOURCES_DIR) + "/pmrcfg.rc", "-O", "res", "-o", out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::ifstream file(out, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        for (Entry& entry : ReadResFile(bytes.str())) {
            // emplace keeps the first entry if a type and name occur twice.
            m_Compiled.emplace(std::pair(entry.type, entry.name), std::move(entry.data));
        }
    }

    // The pointer leads into m_Compiled, which stays unchanged once SetUp is done; null means no
    // such entry.
    const std::string* Find(uint32_t type, uint32_t name) const {
        auto found = m_Compiled.find({type, name});
        return found != m_Compiled.end() ? &found->second : nullptr;
    }

    std::map<std::pair<uint32_t, uint32_t>, std::string> m_Compiled;
};

TEST_F(WindresTest, EveryDialogHasTheNumbersOurParserRead) {
    const dlg::ResourceSet& ours = dlg::Resources();
    // With no dialogs the loop would pass without checking anything.
    ASSERT_FALSE(ours.dialogs.empty());
    for (const auto& [id, tmpl] : ours.dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const std::string* data = Find(kTypeDialog, id);
        ASSERT_NE(data, nullptr) << "missing from the compiled resources";
        CompiledDialog d = ReadDialogEx(*data);
        EXPECT_EQ(d.style, tmpl.style);
        EXPECT_EQ(d.exStyle, tmpl.exStyle);
        EXPECT_EQ(std::vector<int>({d.x, d.y, d.cx, d.cy}),
                  std::vector<int>({tmpl.x, tmpl.y, tmpl.cx, tmpl.cy}));
        EXPECT_EQ(d.caption, tmpl.caption);
        EXPECT_EQ(d.fontName, tmpl.fontName);
        EXPECT_EQ(d.fontSize, tmpl.fontSize);
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(d.controls.size(), tmpl.controls.size());
        for (size_t i = 0; i < d.controls.size(); ++i) {
            const CompiledControl& c = d.controls[i];
            const dlg::ControlTemplate& t = tmpl.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(t.id) + ")");
            EXPECT_EQ(c.id, t.id);
            // windres leaves out a statement's default WS_GROUP and WS_TABSTOP
            // when the statement names styles; the Windows compiler keeps them
            // (hence "NOT WS_GROUP" in scripts). Every other bit is the same.
            EXPECT_EQ(c.style & ~kDefaultBits, t.style & ~kDefaultBits);
            // Together with the check above, a default bit may be missing from windres's output
            // but not added: ours 0x50030000 against 0x50000000 passes, while ours 0x50000000
            // against 0x50010000 leaves 0x10000 and fails.
            EXPECT_EQ(c.style & kDefaultBits & ~t.style, 0u);
            EXPECT_EQ(c.exStyle, t.exStyle);
            EXPECT_EQ(Upper(c.className), Upper(ClassOrdinal(t.className)));
            EXPECT_EQ(std::vector<int>({c.x, c.y}), std::vector<int>({t.x, t.y}));
            // An icon control takes its icon's size: the compiler keeps none.
            if ((t.style & 0x1F) != kSsIcon || t.className != "STATIC") {
                EXPECT_EQ(std::vector<int>({c.cx, c.cy}), std::vector<int>({t.cx, t.cy}));
            }
        }
    }
}

TEST_F(WindresTest, TheStringsAndTheIconAreCompiled) {
    const dlg::ResourceSet& ours = dlg::Resources();
    ASSERT_FALSE(ours.strings.empty());
    for (const auto& [id, text] : ours.strings) {
        // Blocks hold sixteen strings and are numbered from 1: string 100 is in block 100 / 16 + 1
        // = 7, at position 100 % 16 = 4.
        const std::string* block = Find(kTypeString, static_cast<uint32_t>(id / 16 + 1));
        ASSERT_NE(block, nullptr) << "string " << id;
        EXPECT_EQ(StringOfBlock(*block, id % 16), text) << "string " << id;
    }
    ASSERT_FALSE(ours.icons.empty());
    for (const auto& [id, file] : ours.icons) {
        const std::string* group = Find(kTypeGroupIcon, static_cast<uint32_t>(id));
        ASSERT_NE(group, nullptr) << "icon " << id;
        // The group lists as many images as the icon file holds, each compiled.
        Reader header(file);
        // Icon file and compiled group begin alike: two 16-bit fields, then the image count.
        header.Skip(4);
        uint32_t images = header.U16();
        Reader in(*group);
        in.Skip(4);
        ASSERT_EQ(in.U16(), images);
        for (uint32_t i = 0; i < images; ++i) {
            // A group entry is 14 bytes, the last two being the id of the image's own icon
            // resource; skipping 12 and reading 2 lands on the next entry.
            in.Skip(12);
            EXPECT_NE(Find(kTypeIcon, in.U16()), nullptr) << "image " << i;
        }
    }
}

}  // namespace
