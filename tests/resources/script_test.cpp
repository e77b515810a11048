// The script in the source tree: every name of resource.h is used by it, and
// the embedded resources are exactly what the parser reads from it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/rc/parser.h"

namespace {

// Serves twice: SetUp reads the script with it, and ParseScript takes it as the callback for the
// files the script names. False means that the file could not be opened.
bool ReadResourceFile(const std::string& name, std::string& bytes) {
    // Binary mode keeps the bytes as they are on disk; newline translation could change an icon.
    std::ifstream in(std::string(PMR_RESOURCES_DIR) + "/" + name, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return true;
}

class ScriptTest : public testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on a parsed
    // m_Script.
    void SetUp() override {
        std::string text;
        ASSERT_TRUE(ReadResourceFile("pmrcfg.rc", text));
        dlg::rc::Error error;
        ASSERT_TRUE(dlg::rc::ParseScript(text, "pmrcfg.rc", ReadResourceFile, m_Script, error))
            << error.Message();
    }

    dlg::rc::ParsedScript m_Script;
};

TEST_F(ScriptTest, EveryNameOfTheHeaderIsUsed) {
    // With no symbols the loop would pass without checking anything.
    ASSERT_FALSE(m_Script.symbols.empty());
    for (const auto& [name, symbol] : m_Script.symbols) {
        // The names of this header may stay unused; any other name has to come from resource.h.
        if (symbol.file == "standard_ids.h") continue;
        EXPECT_EQ(symbol.file, "resource.h") << name;
        EXPECT_TRUE(symbol.used) << name << " (resource.h:" << symbol.line << ") is not used";
    }
}

// The sizes are compared before the dialogs are looked up by id, so an extra embedded dialog fails
// the test too, and a missing one makes at() throw.
TEST_F(ScriptTest, EmbeddedResourcesAreTheParsedScript) {
    const dlg::ResourceSet& embedded = dlg::Resources();
    const dlg::ResourceSet& parsed = m_Script.resources;
    EXPECT_EQ(embedded.strings, parsed.strings);
    EXPECT_EQ(embedded.icons, parsed.icons);
    ASSERT_EQ(embedded.dialogs.size(), parsed.dialogs.size());
    for (const auto& [id, want] : parsed.dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const dlg::DialogTemplate& got = embedded.dialogs.at(id);
        EXPECT_EQ(got.caption, want.caption);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_EQ(got.fontName, want.fontName);
        EXPECT_EQ(got.fontSize, want.fontSize);
        EXPECT_EQ(got.line, want.line);
        EXPECT_EQ(std::tie(got.x, got.y, got.cx, got.cy),
                  std::tie(want.x, want.y, want.cx, want.cy));
        // Fatal on purpose of the indexing below: the loop runs over the wanted controls and would
        // read past the end of a shorter embedded list.
        ASSERT_EQ(got.controls.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const dlg::ControlTemplate& a = got.controls[i];
            const dlg::ControlTemplate& b = want.controls[i];
            SCOPED_TRACE("control at line " + std::to_string(b.line));
            // std::tie compares the fields through references, in one check and without copying
            // the strings.
            EXPECT_EQ(std::tie(a.id, a.kind, a.className, a.text, a.style, a.exStyle, a.line),
                      std::tie(b.id, b.kind, b.className, b.text, b.style, b.exStyle, b.line));
            EXPECT_EQ(std::tie(a.x, a.y, a.cx, a.cy), std::tie(b.x, b.y, b.cx, b.cy));
        }
    }
}

}  // namespace
