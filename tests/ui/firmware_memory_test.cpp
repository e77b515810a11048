// Firmware download, Memory Dump and Reset Bus from the main window: what the
// user sees, what the driver receives and which files are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "driver/memory_regions.h"
#include "driver/records.h"
#include "tests/support/case_name.h"
#include "tests/ui/side_dialog_fixture.h"
#include "ui/firmware_dialog.h"
#include "ui/memory_dump_dialog.h"

namespace {

namespace fs = std::filesystem;
using dlg::User::Click;
using dlg::User::Type;
using side_test::SideDialogTest;
using Shown = dlg::ScriptedBackend::Shown;

// Gives the layout expected in the input of the read requests, low byte first: 0x1000 becomes 00
// 10 00 00. A read carries two words, the address and the word count.
std::vector<std::byte> LittleEndian32(std::initializer_list<uint32_t> words) {
    std::vector<std::byte> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(std::byte((w >> (8 * i)) & 0xFF));
    return bytes;
}

std::vector<std::byte> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> bytes(text.size());
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = std::byte(text[i]);
    return bytes;
}

// A test calls UseDevice first, then queues the answers for the dialogs to come, and only then
// starts the main window with Run, whose callback clicks through it and ends with IDC_EXIT.
// Afterwards it checks the script's record, the driver's requests or the files in m_Out.
class DeviceSideTest : public SideDialogTest {
  protected:
    // The extra text goes into the fabric's JSON as it stands, so it has to bring its own leading
    // comma, as FirmwareTest's does. The folder is made here and not in SetUp, so WriteFile works
    // only after this call.
    void UseDevice(int adapterType, const std::string& extra = "") {
        m_Sim = UseFabric(side_test::Fabric(adapterType, extra));
        Configure();
        fs::create_directory(m_Out);
    }

    std::vector<Shown> ShownOf(Shown::Kind kind) const {
        std::vector<::Shown> found;
        for (const ::Shown& s : m_Script.Record())
            if (s.kind == kind) found.push_back(s);
        return found;
    }

    // Where the user's files are: a folder of its own beside the hive.
    fs::path Path(const std::string& name) const { return m_Out / name; }

    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // Apart from the files a test writes itself, this folder starts empty, so DumpTest can count
    // its entries to show that no extra file was made. It is built from m_Dir, which the base
    // class has set by then.
    const fs::path m_Out = fs::path(m_Dir) / "files";
};

// ---- Firmware

TEST_F(DeviceSideTest, FirmwareCancelShowsNoWindowAndSendsNothing) {
    UseDevice(1);
    ThenCancelFile();
    Run([](ConfigDialog& w) {
        ASSERT_TRUE(Click(w, IDC_FIRMWARE));
        EXPECT_TRUE(w.m_FirmwareWindows.empty());
        Click(w, IDC_EXIT);
    });
    EXPECT_TRUE(ShownOf(Shown::Kind::kModeless).empty());
    EXPECT_TRUE(Requests(driver::kDownloadFirmware).empty());
    const std::vector<::Shown> files = ShownOf(Shown::Kind::kFileOpen);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].file.filterText, "Firmware|*.awc;*.prg;*.dwc||");
    EXPECT_EQ(files[0].file.flags, 0x1006u);
    EXPECT_EQ(files[0].file.defaultExt, "");
}

struct FirmwareCase {
    const char* name;
    const char* firmware;  // the fabric's answer
    // A std::string and not a const char*, so that the content can hold zero bytes: the DriverText
    // case passes six bytes, the fourth of them zero.
    std::string file;      // its content
    bool heldForWriting;   // by another program while the download runs
    const char* outcome;
};

class FirmwareTest : public DeviceSideTest, public testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareTest, WindowShowsTheOutcomeWithOkEnabled) {
    const FirmwareCase& c = GetParam();
    UseDevice(1, std::string(R"(, "firmware": )") + c.firmware);
    WriteFile("image.awc", c.file);
    std::ofstream writer;
    // Append mode leaves the content just written untouched, and the stream outlives Run, so the
    // file stays open for writing during the whole download.
    if (c.heldForWriting) writer.open(Path("image.awc"), std::ios::app);
    ThenFileOpen(Path("image.awc").string());
    Run([&](ConfigDialog& w) {
        ASSERT_TRUE(Click(w, IDC_FIRMWARE));
        // The window is modeless, so Click returns while it is still up and the same callback can
        // look into it. The outcome is read straight away, so the download has to be finished
        // within the click.
        ASSERT_EQ(w.m_FirmwareWindows.size(), 1u);
        FirmwareDialog& window = *w.m_FirmwareWindows[0];
        EXPECT_TRUE(window.IsWindowVisible());
        EXPECT_FALSE(window.IsModal());
        EXPECT_EQ(window.GetDlgItemText(IDC_FIRMWARE_RESULT), c.outcome);
        EXPECT_TRUE(window.GetDlgItem(dlg::IDOK)->IsWindowEnabled());
        Click(w, IDC_EXIT);
    });
    const std::vector<sim::JournalEntry> sent = Requests(driver::kDownloadFirmware);
    if (c.heldForWriting) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 0);
    // Built with an explicit size, so zero bytes are compared too. An empty file still makes one
    // request, with no input.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(sent[0].input.data()), sent[0].input.size()),
        c.file);
    EXPECT_EQ(sent[0].outputCapacity, 80u);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FirmwareTest,
    testing::Values(FirmwareCase{"EmptyFileSuccess", "{}", "", false, "Download Successful!!"},
                    FirmwareCase{"DriverText", R"({"text": "Firmware 2.10a0 loaded"})",
                                 std::string("IMG\0\x01\xff", 6), false, "Firmware 2.10a0 loaded"},
                    FirmwareCase{"Error31", R"({"error": 31})", "image", false,
                                 "Error occurred during IOCTL: 31\n"},
                    FirmwareCase{"FileOpenForWriting", "{}", "image", true, "Could not open file"}),
    test_support::CaseName());

TEST_F(DeviceSideTest, EachDownloadHasItsOwnWindowAndOkHidesIt) {
    UseDevice(1);
    WriteFile("a.prg", "first");
    WriteFile("b.dwc", "second");
    ThenFileOpen(Path("a.prg").string());
    ThenFileOpen(Path("b.dwc").string());
    Run([](ConfigDialog& w) {
        Click(w, IDC_FIRMWARE);
        ASSERT_EQ(w.m_FirmwareWindows.size(), 1u);
        // The vector holds pointers to the dialogs, so this reference stays good when the second
        // download adds an element.
        FirmwareDialog& first = *w.m_FirmwareWindows[0];
        ASSERT_TRUE(Click(first, dlg::IDOK));
        EXPECT_FALSE(first.IsWindowVisible());
        // OK hides the window without destroying it. It also stays in m_FirmwareWindows, which is
        // why the second download brings the size to 2.
        EXPECT_TRUE(first.IsWindow());

        Click(w, IDC_FIRMWARE);
        ASSERT_EQ(w.m_FirmwareWindows.size(), 2u);
        EXPECT_TRUE(w.m_FirmwareWindows[1]->IsWindowVisible());
        EXPECT_FALSE(first.IsWindowVisible());
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(ShownOf(Shown::Kind::kModeless).size(), 2u);
    EXPECT_EQ(Requests(driver::kDownloadFirmware).size(), 2u);
}

// ---- Reset Bus

TEST_F(DeviceSideTest, ResetBusSendsTheRequestAndShowsNothing) {
    UseDevice(1);
    Run([](ConfigDialog& w) {
        ASSERT_TRUE(Click(w, IDC_RESET_BUS));
        dlg::User::Select(w, IDC_ADAPTER_LIST, 1);  // no device: nothing is sent
        ASSERT_TRUE(Click(w, IDC_RESET_BUS));
        Click(w, IDC_EXIT);
    });
    const std::vector<sim::JournalEntry> sent = Requests(driver::kResetBus);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].device, 0);
    EXPECT_EQ(sent[0].input, std::vector<std::byte>{std::byte{0}});
    EXPECT_EQ(m_Script.Record().size(), 1u);  // the main window only
}

// ---- Memory Dump: Reload

struct ReloadCase {
    const char* name;
    const char* offset;
    const char* count;
    // The number of 32-bit words asked for. The count is in hex bytes, divided by 4 and rounded
    // up: 10 (16 bytes) gives 4, B (11 bytes) gives 3 and 18 (24 bytes) gives 6.
    uint32_t words;
    // A line is the address of its first word and up to four words, so six words from 0 fill one
    // line and put two on the next, which starts at 00000010.
    std::vector<std::string> lines;
};

class ReloadTest : public DeviceSideTest, public testing::WithParamInterface<ReloadCase> {};

// Memory outside the fabric's ranges reads, word by word, its own address.
TEST_P(ReloadTest, ShowsFourWordsALine) {
    const ReloadCase& c = GetParam();
    UseDevice(1);
    // Queued now, run when the IDC_MEMORY click below opens the dialog. The first reload leaves
    // one line, so CountZeroEmptiesTheList sees a list being emptied and not one that was empty
    // all along.
    Then(IDD_MEMORY_DUMP, [&](dlg::Dialog& d) {
        Type(d, IDC_MEMORY_OFFSET, "40");
        Type(d, IDC_MEMORY_COUNT, "4");
        Click(d, IDC_RELOAD);  // something to replace
        ASSERT_EQ(Items(d, IDC_MEMORY_LIST).size(), 1u);
        Type(d, IDC_MEMORY_OFFSET, c.offset);
        Type(d, IDC_MEMORY_COUNT, c.count);
        ASSERT_TRUE(Click(d, IDC_RELOAD));
        EXPECT_EQ(Items(d, IDC_MEMORY_LIST), c.lines);
        Click(d, dlg::IDCANCEL);
    });
    Run([](ConfigDialog& w) {
        ASSERT_TRUE(Click(w, IDC_MEMORY));
        Click(w, IDC_EXIT);
    });
    const std::vector<sim::JournalEntry> reads = Requests(driver::kReadMemory);
    // The first read belongs to the preparing reload, the second to the case. A count of zero is
    // sent as well, as a request for no words.
    ASSERT_EQ(reads.size(), 2u);
    // With base 16, stoul skips leading blanks and takes an optional 0x, so the offset " 0x1f0"
    // gives 0x1F0.
    EXPECT_EQ(reads[1].input,
              LittleEndian32({uint32_t(std::stoul(c.offset, nullptr, 16)), c.words}));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ReloadTest,
    testing::Values(
        ReloadCase{
            "OneFullLine", "1000", "10", 4, {"00001000: 00001000 00001004 00001008 0000100C"}},
        ReloadCase{"CountRoundedUp", "0", "B", 3, {"00000000: 00000000 00000004 00000008"}},
        ReloadCase{
            "TwoLines",
            "0",
            "18",
            6,
            {"00000000: 00000000 00000004 00000008 0000000C", "00000010: 00000010 00000014"}},
        ReloadCase{"HexPrefixAndBlanks", " 0x1f0", " 0X8", 2, {"000001F0: 000001F0 000001F4"}},
        ReloadCase{"CountZeroEmptiesTheList", "2000", "0", 0, {}}),
    test_support::CaseName());

// A count beyond the largest region, or not a number: no read, no message.
struct RefusedReloadCase {
    const char* name;
    const char* count;
};

class RefusedReloadTest : public DeviceSideTest,
                          public testing::WithParamInterface<RefusedReloadCase> {};

TEST_P(RefusedReloadTest, ReadsNothingAndKeepsTheList) {
    const RefusedReloadCase& c = GetParam();
    // Type 3 has the largest region among the dump cases, 1024 KiB or 0x100000 bytes, so the count
    // 100001 is a single byte beyond it.
    UseDevice(3);
    Then(IDD_MEMORY_DUMP, [&](dlg::Dialog& d) {
        Type(d, IDC_MEMORY_OFFSET, "0");
        Type(d, IDC_MEMORY_COUNT, "8");
        Click(d, IDC_RELOAD);
        const std::vector<std::string> before = Items(d, IDC_MEMORY_LIST);
        Type(d, IDC_MEMORY_COUNT, c.count);
        Click(d, IDC_RELOAD);
        EXPECT_EQ(Items(d, IDC_MEMORY_LIST), before);
        Click(d, dlg::IDCANCEL);
    });
    Run([](ConfigDialog& w) {
        Click(w, IDC_MEMORY);
        Click(w, IDC_EXIT);
    });
    EXPECT_EQ(Requests(driver::kReadMemory).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, RefusedReloadTest,
                         testing::Values(RefusedReloadCase{"BeyondTheLargestRegion", "100001"},
                                         RefusedReloadCase{"FourGiB", "FFFFFFE0"},
                                         RefusedReloadCase{"NotANumber", "zz"}),
                         test_support::CaseName());

TEST_F(DeviceSideTest, ReloadWithoutDeviceLeavesTheListEmpty) {
    UseDevice(1);
    Then(IDD_MEMORY_DUMP, [](dlg::Dialog& d) {
        Type(d, IDC_MEMORY_OFFSET, "0");
        Type(d, IDC_MEMORY_COUNT, "10");
        Click(d, IDC_RELOAD);
        EXPECT_TRUE(Items(d, IDC_MEMORY_LIST).empty());
        Click(d, dlg::IDCANCEL);
    });
    Run([](ConfigDialog& w) {
        dlg::User::Select(w, IDC_ADAPTER_LIST, 1);
        Click(w, IDC_MEMORY);
        Click(w, IDC_EXIT);
    });
    EXPECT_TRUE(Requests(driver::kReadMemory).empty());
    EXPECT_TRUE(Boxes().empty());
}

// ---- Memory Dump: Dump to File

struct DumpCase {
    const char* name;
    int adapterType;
    // The name given in the save dialog. The expected files take what stands before its first dot
    // and add the region's extension: hba.v2.dmp gives hba.dmp, hba.buf and hba.end, and plain hba
    // gives hba.dmp and hba.buf.
    const char* chosen;
    struct File {
        const char* name;
        uint32_t address;  // of the region
        uint32_t size;
    };
    // In the order the regions are read, since the test pairs the requests with this list by
    // index.
    std::vector<File> files;
};

class DumpTest : public DeviceSideTest, public testing::WithParamInterface<DumpCase> {};

TEST_P(DumpTest, WritesOneFilePerRegionOfTheModel) {
    const DumpCase& c = GetParam();
    UseDevice(c.adapterType);
    Then(IDD_MEMORY_DUMP, [](dlg::Dialog& d) {
        ASSERT_TRUE(Click(d, IDC_DUMP_TO_FILE));
        Click(d, dlg::IDCANCEL);
    });
    ThenFileSave(Path(c.chosen).string());
    Run([](ConfigDialog& w) {
        Click(w, IDC_MEMORY);
        Click(w, IDC_EXIT);
    });
    const std::vector<::Shown> saves = ShownOf(Shown::Kind::kFileSave);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].file.defaultExt, "dmp");
    EXPECT_EQ(saves[0].file.filterText, "Memory Dump|*.dmp||");
    EXPECT_EQ(saves[0].file.flags, dlg::OFN_HIDEREADONLY | dlg::OFN_OVERWRITEPROMPT);

    const std::vector<sim::JournalEntry> reads = Requests(driver::kReadMemory);
    ASSERT_EQ(reads.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
        const DumpCase::File& file = c.files[i];
        SCOPED_TRACE(file.name);
        // The size is in bytes but the request counts words: 512 KiB asks for 131072, the 144
        // bytes of hba.end for 36.
        EXPECT_EQ(reads[i].input, LittleEndian32({file.address, file.size / 4}));
        const std::vector<std::byte> bytes = FileBytes(Path(file.name));
        // This has to be fatal: with a shorter vector the iterators four bytes from either end
        // would be out of range.
        ASSERT_EQ(bytes.size(), file.size);
        // Memory reads its own address word by word: the file holds the region as read.
        const uint32_t last = file.address + file.size - 4;
        // Only the first and the last word are compared. For hba.end, 144 bytes at 0x00400000,
        // they are 0x00400000 and 0x0040008C.
        EXPECT_EQ(std::vector<std::byte>(bytes.begin(), bytes.begin() + 4),
                  LittleEndian32({file.address}));
        EXPECT_EQ(std::vector<std::byte>(bytes.end() - 4, bytes.end()), LittleEndian32({last}));
    }
    // Counts the folder's entries, so an extra file under the chosen name itself, such as
    // hba.v2.dmp, would be noticed.
    const auto written = std::distance(fs::directory_iterator(m_Out), fs::directory_iterator());
    EXPECT_EQ(written, static_cast<long>(c.files.size()));
}

constexpr uint32_t KiB = 1024;
const std::vector<DumpCase::File> kTwoRegions = {{"hba.dmp", 0, 512 * KiB},
                                                 {"hba.buf", 0x00E00000, 256 * KiB}};
const std::vector<DumpCase::File> kThreeRegions = {
    {"hba.dmp", 0, 1024 * KiB}, {"hba.buf", 0x00E00000, 256 * KiB}, {"hba.end", 0x00400000, 144}};

INSTANTIATE_TEST_SUITE_P(Models, DumpTest,
                         testing::Values(DumpCase{"ModelA", 1, "hba.dmp", kTwoRegions},
                                         DumpCase{"ModelB", 2, "hba.dmp", kTwoRegions},
                                         DumpCase{"ModelC", 3, "hba.dmp", kThreeRegions},
                                         DumpCase{"PathWithoutDot", 1, "hba", kTwoRegions},
                                         DumpCase{"SecondDotOfTheName", 3, "hba.v2.dmp",
                                                  kThreeRegions}),
                         test_support::CaseName());

// No answer for a save dialog is queued: without a device the button must not open one, and one
// that did open would fail the test for want of an answer.
TEST_F(DeviceSideTest, DumpOfAnAdapterWithoutDeviceAsksNothing) {
    UseDevice(1);
    Then(IDD_MEMORY_DUMP, [](dlg::Dialog& d) {
        ASSERT_TRUE(Click(d, IDC_DUMP_TO_FILE));
        Click(d, dlg::IDCANCEL);
    });
    Run([](ConfigDialog& w) {
        dlg::User::Select(w, IDC_ADAPTER_LIST, 1);
        Click(w, IDC_MEMORY);
        Click(w, IDC_EXIT);
    });
    EXPECT_TRUE(ShownOf(Shown::Kind::kFileSave).empty());
    EXPECT_TRUE(Requests(driver::kReadMemory).empty());
}

}  // namespace
