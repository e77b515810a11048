// Dump files: their names, and each region's bytes written as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/dump_files.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using driver::AdapterDevice;
using driver_test::LittleEndian32;
using driver_test::RequestsWith;
using driver_test::ServeFabric;

struct NameCase {
    const char* chosen;
    const char* extension;
    const char* file;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as NameCase.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.chosen << " ." << c.extension;
}

class DumpFileNameTest : public testing::TestWithParam<NameCase> {};

// Only the part after the last separator is searched for a dot, and both kinds of slash separate.
// So "/logs/hba.v2.dmp" with "buf" gives "/logs/hba.buf", while the dot in "old.set" is left
// alone.
TEST_P(DumpFileNameTest, KeepsTheFileNameUpToItsFirstDot) {
    EXPECT_EQ(driver::DumpFileName(GetParam().chosen, GetParam().extension), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DumpFileNameTest,
    testing::Values(NameCase{"/logs/hba.dmp", "dmp", "/logs/hba.dmp"},
                    NameCase{"/logs/hba.dmp", "buf", "/logs/hba.buf"},
                    NameCase{"/logs/hba", "buf", "/logs/hba.buf"},
                    NameCase{"/logs/old.set/hba.dmp", "end", "/logs/old.set/hba.end"},
                    NameCase{"/logs/old.set/hba", "buf", "/logs/old.set/hba.buf"},
                    NameCase{"D:\\old.set\\hba.dmp", "buf", "D:\\old.set\\hba.buf"},
                    NameCase{"D:\\hba", "dmp", "D:\\hba.dmp"},
                    NameCase{"/logs/hba.v2.dmp", "dmp", "/logs/hba.dmp"},
                    NameCase{"/logs/hba.v2.dmp", "buf", "/logs/hba.buf"},
                    NameCase{"/logs/old.set/hba.v2", "end", "/logs/old.set/hba.end"},
                    NameCase{"/logs/hba.", "buf", "/logs/hba.buf"},
                    NameCase{"hba", "dmp", "hba.dmp"}),
    test_support::CaseName());

// Binary mode keeps line-end bytes from being translated. A file that cannot be opened reads as
// empty, so a comparison with a region's bytes fails.
std::vector<std::byte> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

// What adapter memory holds outside the fabric's ranges: each word its own offset.
std::vector<std::byte> OffsetPattern(uint32_t address, uint32_t size) {
    std::vector<std::byte> bytes;
    bytes.reserve(size);
    // The step is one word of 4 bytes, so the size must be a multiple of 4. From address
    // 0x00E00000 the bytes run 00 00 E0 00, then 04 00 E0 00. The pattern thus shows a wrong
    // address as well as a wrong byte order.
    for (uint32_t a = address; a < address + size; a += 4)
        for (std::byte b : LittleEndian32({a})) bytes.push_back(b);
    return bytes;
}

// A memory region and the extension of its file. The size is in bytes, whereas the read request
// counts words.
struct Region {
    const char* extension;
    uint32_t address;
    uint32_t size;
};

// An adapter type and its regions, listed in the order in which they are to be read and reported.
struct ModelCase {
    const char* name;
    int adapterType;
    std::vector<Region> regions;
};

class DumpModelTest : public testing::TestWithParam<ModelCase> {
  protected:
    // GoogleTest builds a new fixture for each case, so each model starts with its own folder and
    // the count of files below is not disturbed by another case.
    driver_test::TempDir m_Dir;
};

TEST_P(DumpModelTest, WritesEachRegionOfTheModel) {
    const ModelCase& c = GetParam();
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "identity": {"revision": "0x03826101", "adapter_type": )" +
                                 std::to_string(c.adapterType) + "}}]}");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    fs::path chosen = m_Dir.Path() / "hba.dmp";
    // The old content is 2 MiB, more than the largest region of 1 MiB, so a tail left behind would
    // show in the comparison. The unnamed stream closes at the end of this statement, before the
    // dump opens the same path.
    std::ofstream(chosen) << std::string(2 * 1024 * 1024, 'x');  // replaced, not appended to

    std::vector<driver::DumpedRegion> dumped = driver::WriteDumpFiles(adapter, chosen.string());

    std::vector<sim::JournalEntry> reads = RequestsWith(*simulator, driver::kReadMemory);
    // The sizes are asserted before the loop because it indexes both lists by region. One request
    // per region also means that a region is read in one piece.
    ASSERT_EQ(dumped.size(), c.regions.size());
    ASSERT_EQ(reads.size(), c.regions.size());
    for (size_t i = 0; i < c.regions.size(); ++i) {
        const Region& r = c.regions[i];
        fs::path file = m_Dir.Path() / (std::string("hba.") + r.extension);
        SCOPED_TRACE(file.string());
        EXPECT_EQ(dumped[i].path, file.string());
        EXPECT_TRUE(dumped[i].readOk);
        EXPECT_TRUE(dumped[i].written);
        // The request holds the address and the count of words: 512 KiB are 131072 words, and the
        // 144 bytes of "end" are 36.
        EXPECT_EQ(reads[i].input, LittleEndian32({r.address, r.size / 4}));
        EXPECT_EQ(FileBytes(file), OffsetPattern(r.address, r.size));
    }
    // Only the files of the regions: the variant-1 region is never read. Without
    // regions the file chosen beforehand stays as it was.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir.Path()), fs::directory_iterator()),
              static_cast<long>(std::max<size_t>(c.regions.size(), 1)));
    // Type 7 has no regions, so the chosen file must not even be opened for writing, which would
    // have emptied it.
    if (c.regions.empty()) {
        EXPECT_EQ(fs::file_size(chosen), 2 * 1024 * 1024u);
    }
}

constexpr uint32_t KiB = 1024;

// Types 1 and 2 have the same two regions. Type 3 doubles the first to 1024 KiB and adds the small
// "end" region.
INSTANTIATE_TEST_SUITE_P(
    Models, DumpModelTest,
    testing::Values(ModelCase{"A", 1, {{"dmp", 0, 512 * KiB}, {"buf", 0x00E00000, 256 * KiB}}},
                    ModelCase{"B", 2, {{"dmp", 0, 512 * KiB}, {"buf", 0x00E00000, 256 * KiB}}},
                    ModelCase{"C",
                              3,
                              {{"dmp", 0, 1024 * KiB},
                               {"buf", 0x00E00000, 256 * KiB},
                               {"end", 0x00400000, 144}}},
                    ModelCase{"UnknownTypeHasNoRegions", 7, {}}),
    test_support::CaseName());

TEST(DumpFilesTest, FolderWithADotKeepsItsName) {
    driver_test::TempDir dir;
    fs::create_directory(dir.Path() / "old.set");
    ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "identity": {"revision": "0x03826101", "adapter_type": 3}}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    // The name is chosen without an extension, so the only dot near its end is the folder's.
    // Cutting there would put the files beside the folder, as "old.dmp", which the last check
    // rules out.
    driver::WriteDumpFiles(adapter, (dir.Path() / "old.set" / "hba").string());

    EXPECT_EQ(fs::file_size(dir.Path() / "old.set" / "hba.dmp"), 1024 * KiB);
    EXPECT_EQ(fs::file_size(dir.Path() / "old.set" / "hba.buf"), 256 * KiB);
    EXPECT_EQ(fs::file_size(dir.Path() / "old.set" / "hba.end"), 144u);
    EXPECT_FALSE(fs::exists(dir.Path() / "old.dmp"));
}

TEST(DumpFilesTest, FileThatCannotBeCreatedIsSkipped) {
    driver_test::TempDir dir;
    // A folder of that name cannot be opened as a file for writing, whatever rights the test runs
    // with.
    fs::create_directory(dir.Path() / "hba.dmp");  // in the way of the first file
    ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
        "identity": {"revision": "0x03826101", "adapter_type": 1}}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    std::vector<driver::DumpedRegion> dumped =
        driver::WriteDumpFiles(adapter, (dir.Path() / "hba.dmp").string());

    // The region whose file failed keeps its entry, marked as not written, and the next region is
    // still dumped.
    ASSERT_EQ(dumped.size(), 2u);
    EXPECT_FALSE(dumped[0].written);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "hba.dmp"));
    EXPECT_TRUE(dumped[1].written);
    EXPECT_EQ(fs::file_size(dir.Path() / "hba.buf"), 256 * KiB);
}

// Error 31 on ReadMemory makes the reads fail, yet the file is written at its full size.
TEST(DumpFilesTest, FailedReadWritesZeros) {
    driver_test::TempDir dir;
    ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "errors": {"ReadMemory": 31},
        "identity": {"revision": "0x03826101", "adapter_type": 3}}]})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    std::vector<driver::DumpedRegion> dumped =
        driver::WriteDumpFiles(adapter, (dir.Path() / "hba").string());

    ASSERT_EQ(dumped.size(), 3u);
    EXPECT_FALSE(dumped[2].readOk);
    // A vector made from a count alone holds zero bytes. A successful read of this region would
    // begin with the word 0x00400000, so zeros cannot be mistaken for it.
    EXPECT_EQ(FileBytes(dir.Path() / "hba.end"), std::vector<std::byte>(144));
}

// An adapter that found no device has no regions to report, and not even an empty file may appear
// in the folder.
TEST(DumpFilesTest, AdapterWithoutDeviceDumpsNothing) {
    driver_test::TempDir dir;
    auto simulator = ServeFabric(R"({"devices": []})");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    EXPECT_TRUE(driver::WriteDumpFiles(adapter, (dir.Path() / "hba").string()).empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
