// Reading fabric files: the documented example, and the messages for bad ones.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/sim/sim_fixture.h"
#include "tests/support/case_name.h"

namespace {

// Holds the fabric parser to its documentation and its error texts. The first test parses the JSON
// block taken from the README and spot-checks the structures, so the documented example cannot
// drift from the parser unnoticed. A table of faulty documents then goes through one parameterised
// test that compares the entire message, which makes wording, path and punctuation part of the
// contract. The last test takes the separate route of loading from a path that cannot be opened.
TEST(Fabric, TheReadmeExampleReads) {
    std::ifstream readme(PMR_SOURCE_DIR "/sim/README.md");
    ASSERT_TRUE(readme);
    std::stringstream text;
    text << readme.rdbuf();
    std::smatch match;
    // The text is copied into a named string because the match keeps iterators into it, and they
    // have to stay valid until match[1] is read below.
    std::string all = text.str();
    // The capture stops at the next backtick, so it is the first fenced json block of the README,
    // and that block has to be the example fabric.
    ASSERT_TRUE(std::regex_search(all, match, std::regex("```json\n([^`]*)```")));
    sim::Fabric fabric = simtest::ParseOrFail(match[1].str());
    ASSERT_EQ(fabric.devices.size(), 3u);
    const sim::DeviceSpec& d = fabric.devices[0];
    EXPECT_EQ(d.bus, 1u);
    EXPECT_EQ(d.slot, 4u);
    EXPECT_EQ(d.identity.revision, 0x03826101u);
    EXPECT_EQ(d.identity.portWwn, 0x200000005E005301u);
    ASSERT_EQ(d.nodes.size(), 2u);
    EXPECT_EQ(d.nodes[0].fcId, 0xEFu);
    EXPECT_EQ(d.nodes[0].flags, driver::kNodeTarget | driver::kNodePresent);
    EXPECT_EQ(d.nodes[1].flags, driver::kNodeTarget);
    ASSERT_EQ(d.nodes[0].luns.size(), 2u);
    // The 16 hexadecimal digits of a LUN are read as one 64-bit number, so logical unit 1 sits in
    // the top two bytes.
    EXPECT_EQ(d.nodes[0].luns[1].lun, 0x0001000000000000u);
    EXPECT_EQ(d.nodes[0].luns[1].qualifier, 1);
    EXPECT_EQ(fabric.devices[1].state, sim::DeviceState::Busy);
    EXPECT_EQ(fabric.devices[2].errors.at(0x230810), 31u);
}

// One faulty document and the complaint it should cause. A syntax error is placed by line and
// column, a fault in the content by the path to the value.
struct Bad {
    const char* name;
    const char* json;
    const char* message;  // the whole message after "test.json"
};

class BadFabric : public ::testing::TestWithParam<Bad> {};

TEST_P(BadFabric, IsRefusedWithPlaceAndReason) {
    sim::Fabric fabric;
    std::string error;
    EXPECT_FALSE(sim::ParseFabric(GetParam().json, "test.json", fabric, error));
    EXPECT_EQ(error, std::string("test.json") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadFabric,
    ::testing::Values(
        Bad{"Syntax", "{\n  \"devices\": [\n    {\"number\": 0,,}\n  ]\n}",
            ":3:18: syntax error while parsing object key - unexpected ','; expected string "
            "literal"},
        Bad{"NotAnObject", "[]", ": /: expected an object"},
        Bad{"UnknownField", R"({"devices": [{"number": 0, "colour": "red"}]})",
            ": /devices/0/colour: unknown field"},
        Bad{"NoNumber", R"({"devices": [{"bus": 1}]})", ": /devices/0/number: missing"},
        Bad{"NumberTwice", R"({"devices": [{"number": 0}, {"number": 0}]})",
            ": /devices/1/number: device number used twice"},
        Bad{"State", R"({"devices": [{"number": 0, "state": "gone"}]})",
            ": /devices/0/state: expected \"present\", \"busy\" or \"missing\""},
        Bad{"Negative", R"({"devices": [{"number": 0, "bus": -1}]})",
            ": /devices/0/bus: must not be negative"},
        Bad{"BadHex", R"({"devices": [{"number": 0, "slot": "0xZZ"}]})",
            ": /devices/0/slot: expected a number or a \"0x...\" hexadecimal string"},
        Bad{"Wwn", R"({"devices": [{"number": 0, "nodes": [{"wwpn": "2100"}]}]})",
            ": /devices/0/nodes/0/wwpn: a WWN must be 16 hexadecimal digits"},
        Bad{"Lun",
            R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
                "luns": [{"lun": "0x1"}]}]}]})",
            ": /devices/0/nodes/0/luns/0/lun: an FC LUN must be 16 hexadecimal digits"},
        Bad{"Qualifier",
            R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
                "luns": [{"lun": "0000000000000000", "qualifier": 8}]}]}]})",
            ": /devices/0/nodes/0/luns/0/qualifier: must be at most 7"},
        Bad{"Vendor",
            R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
                "luns": [{"lun": "0000000000000000", "vendor": "NINECHARS"}]}]}]})",
            ": /devices/0/nodes/0/luns/0/vendor: longer than 8 characters"},
        Bad{"FcId",
            R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
                "fc_id": "1234567"}]}]})",
            ": /devices/0/nodes/0/fc_id: an FC ID must be 1 to 6 hexadecimal digits"},
        Bad{"FlagsAndBits",
            R"({"devices": [{"number": 0, "nodes": [{"wwpn": "0000000000000001",
                "flags": 12, "present": true}]}]})",
            ": /devices/0/nodes/0/flags: give either flags or target/present, not both"},
        Bad{"ErrorName", R"({"devices": [{"number": 0, "errors": {"GetFoo": 31}}]})",
            ": /devices/0/errors/GetFoo: not a request name or \"0x...\" code"},
        Bad{"MemoryOverlap",
            R"({"devices": [{"number": 0, "memory": [{"offset": 8, "words": [1, 2]},
                {"offset": 12, "words": [3]}]}]})",
            ": /devices/0/memory: memory ranges overlap"},
        Bad{"MemoryOffset", R"({"devices": [{"number": 0, "memory": [{"offset": 2}]}]})",
            ": /devices/0/memory/0/offset: must be a multiple of 4"},
        Bad{"MemoryBeyondTheBound",
            R"({"devices": [{"number": 0, "memory": [{"offset": 0, "fill": 1, "count": 16777216}]},
                {"number": 1, "memory": [{"offset": 0, "words": [1]}]}]})",
            ": /devices/1/memory/0/words: the fabric's memory ranges hold more than 64 MiB in all"},
        Bad{"FillBeyondTheBound",
            R"({"devices": [{"number": 0, "memory": [{"offset": 0, "words": [1]},
                {"offset": 64, "fill": 1, "count": 16777216}]}]})",
            ": /devices/0/memory/1/count: the fabric's memory ranges hold more than 64 MiB in "
            "all"}),
    test_support::CaseName());

TEST(Fabric, AFileThatCannotBeReadIsNamed) {
    sim::Fabric fabric;
    std::string error;
    EXPECT_FALSE(sim::LoadFabric("/nonexistent/fabric.json", fabric, error));
    // The tail is the C library's text for ENOENT, so the loader has to pass on the system's
    // reason along with the path.
    EXPECT_EQ(error, "/nonexistent/fabric.json: cannot be read: No such file or directory");
}

}  // namespace
