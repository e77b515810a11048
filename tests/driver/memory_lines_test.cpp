// Adapter memory as display lines, and the offset and count fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/memory_lines.h"
#include "driver/memory_regions.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace {

using driver::AdapterDevice;
using driver_test::LittleEndian32;
using driver_test::RequestsWith;
using driver_test::ServeFabric;

// Memory outside the fabric's ranges reads its own offset; 0x2000 holds set words.
constexpr const char* kFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "memory": [
    {"offset": "0x2000", "words": ["0xCAFEF00D", 7, "0xFFFFFFFF"]}]}]})";

// One read of adapter memory: the byte offset and byte count asked for, and the request and
// display lines they should lead to.
struct LinesCase {
    const char* name;
    uint32_t offset;
    uint32_t count;
    // The byte count rounded up to whole 4-byte words, so 0xB bytes ask for 3.
    uint32_t words;  // words requested
    std::vector<std::string> lines;
};

class MemoryLinesTest : public testing::TestWithParam<LinesCase> {};

// Checks the request along with the text, because the rounding shows in both: the word count goes
// into the input and sets the output capacity.
TEST_P(MemoryLinesTest, ShowsFourWordsALine) {
    const LinesCase& c = GetParam();
    auto simulator = ServeFabric(kFabric);
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    std::optional<std::vector<std::string>> lines =
        driver::ReadMemoryLines(adapter, c.offset, c.count);

    // Stops the test here on a failed read, since the next line dereferences the result.
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
    std::vector<sim::JournalEntry> sent = RequestsWith(*simulator, driver::kReadMemory);
    // The whole range is read in one request, however many lines it fills.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].input, LittleEndian32({c.offset, c.words}));
    EXPECT_EQ(sent[0].outputCapacity, c.words * 4);
}

// A line starts with the offset of its first word, so the second line of the 0x18-byte read begins
// at 0x10 and holds the two words left over. A count of zero still sends a request, for 0 words,
// and gives an empty list rather than no list.
INSTANTIATE_TEST_SUITE_P(
    Examples, MemoryLinesTest,
    testing::Values(
        LinesCase{
            "OneFullLine", 0x1000, 0x10, 4, {"00001000: 00001000 00001004 00001008 0000100C"}},
        LinesCase{"CountRoundedUp", 0, 0xB, 3, {"00000000: 00000000 00000004 00000008"}},
        LinesCase{"TwoLines",
                  0,
                  0x18,
                  6,
                  {"00000000: 00000000 00000004 00000008 0000000C", "00000010: 00000010 00000014"}},
        LinesCase{"StoredWords", 0x2000, 0xC, 3, {"00002000: CAFEF00D 00000007 FFFFFFFF"}},
        LinesCase{"CountZero", 0x2000, 0, 0, {}}),
    test_support::CaseName());

TEST(MemoryLinesTest, FullLineHas45Characters) {
    std::vector<std::byte> words = LittleEndian32({1, 2, 3, 4});
    // The four words end exactly at the top of the 32-bit offset range, where the next line's
    // offset would wrap to 0. The length is 8 digits and a colon, then four times a blank and 8
    // digits: 9 + 36 = 45.
    std::vector<std::string> lines = driver::MemoryLines(0xFFFFFFF0, 4, words);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 45u);
}

TEST(MemoryLinesTest, NoLinesWhenTheReadFails) {
    auto simulator = ServeFabric(
        R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "errors": {"ReadMemory": 31}}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    AdapterDevice absent;
    absent.Attach(0, 9, 9);

    // A driver error and a missing device look the same to the caller: no list at all.
    EXPECT_FALSE(driver::ReadMemoryLines(adapter, 0, 0x10));
    EXPECT_FALSE(driver::ReadMemoryLines(absent, 0, 0x10));
    // A count whose buffer would not fit a 32-bit size is not read at all.
    simulator->ClearJournal();
    EXPECT_FALSE(driver::ReadMemoryLines(adapter, 0, 0xFFFFFFF0));
    EXPECT_TRUE(simulator->Requests().empty());
}

TEST(MemoryLinesTest, CountBeyondTheLargestRegionIsRefusedBeforeReading) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    const uint32_t largest = driver::LargestRegionBytes();
    // Pins the value that the limit below is taken from, so a change to the region table shows up
    // here first.
    ASSERT_EQ(largest, 1024u * 1024u);  // model C's main memory

    // Attaching sends requests of its own, which would make the check for an empty journal fail.
    simulator->ClearJournal();
    EXPECT_FALSE(driver::ReadMemoryLines(adapter, 0, largest + 1));
    EXPECT_TRUE(simulator->Requests().empty());

    std::optional<std::vector<std::string>> lines = driver::ReadMemoryLines(adapter, 0, largest);
    ASSERT_TRUE(lines);
    // The largest count itself is accepted and gives 1048576 / 16 = 65536 full lines.
    EXPECT_EQ(lines->size(), largest / 16);
}

struct FieldCase {
    const char* text;
    std::optional<uint32_t> value;
};

// Prints the field text in quotes, so that blank and empty cases can be recognised in a failure
// message.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(HexFieldTest, ReadsAHexadecimalNumber) {
    EXPECT_EQ(driver::ParseHexField(GetParam().text), GetParam().value);
}

// Leading blanks and an 0x prefix in either case are skipped, and reading stops at the first
// character that is not a hex digit, so "18 bytes" gives 0x18. "0x" alone still gives 0, while a
// field without any digit gives no value. A minus sign is refused, and so is "100000000", which is
// one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Fields, HexFieldTest,
    testing::Values(FieldCase{"1000", 0x1000}, FieldCase{"B", 0xB}, FieldCase{"  \t0x1f", 0x1F},
                    FieldCase{"0XaB", 0xAB}, FieldCase{"18 bytes", 0x18},
                    FieldCase{"FFFFFFFF", 0xFFFFFFFF}, FieldCase{"0", 0}, FieldCase{"0x", 0},
                    FieldCase{"", std::nullopt}, FieldCase{"   ", std::nullopt},
                    FieldCase{"zz", std::nullopt}, FieldCase{"-1", std::nullopt},
                    FieldCase{"100000000", std::nullopt}),
    test_support::CaseName());

}  // namespace
