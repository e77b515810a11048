// Sending a firmware image file and the outcome line.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "driver/firmware.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace {

using driver::AdapterDevice;
using driver_test::RequestsWith;
using driver_test::ServeFabric;
using namespace std::chrono_literals;

// Runs driver::DownloadFirmwareFile against a simulated adapter and checks both the text it
// returns and what reached the simulator's journal. A table of device answers drives the outcome
// cases, in which exactly one request carrying the file's bytes is expected, whether the device
// accepts it or fails it. The second fixture keeps a ready image and an attached adapter for the
// cases about files that are refused before a request is made. The fabric is served before an
// adapter attaches, because the bus and slot given to Attach have to match a served device.
struct OutcomeCase {
    const char* name;
    // An empty object means success with no text, "text" is what the device answers with, and
    // "error" fails the request with that code.
    std::string firmware;  // the device's "firmware" answer, JSON
    std::string image;     // file contents
    std::string outcome;
};

class FirmwareOutcomeTest : public testing::TestWithParam<OutcomeCase> {
  protected:
    driver_test::TempDir m_Dir;
};

TEST_P(FirmwareOutcomeTest, SendsTheFileUnchanged) {
    const OutcomeCase& c = GetParam();
    // The answer is spliced in as raw JSON, so each case has to give a complete JSON value.
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "firmware": )" +
                                 c.firmware + "}]}");
    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    std::filesystem::path image = m_Dir.Path() / "qx.awc";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. A stream still open here would make the download refuse the file, as
    // FileOpenForWritingIsNotOpened shows.
    std::ofstream(image, std::ios::binary) << c.image;

    EXPECT_EQ(driver::DownloadFirmwareFile(adapter, image.string()), c.outcome);

    std::vector<sim::JournalEntry> sent = RequestsWith(*simulator, driver::kDownloadFirmware);
    // Holds for the failing answer too: an error is reported without a second attempt.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(sent[0].input.data()), sent[0].input.size()),
        c.image);
    EXPECT_EQ(sent[0].outputCapacity, 80u);
}

// The first image needs its explicit length of 7 because it contains a NUL, and its literal is
// split so that the A is not read as another digit of \x7f. The 80 T's fill the whole 80-byte
// answer and leave no room for a terminator, so the text has to be bounded by the capacity. An
// empty file is still sent, as a request with no input.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FirmwareOutcomeTest,
    testing::Values(OutcomeCase{"SuccessWithoutText", "{}",
                                std::string("\x7f"
                                            "AWC\0\x01\x02",
                                            7),
                                "Download Successful!!"},
                    OutcomeCase{"DriverText", R"({"text": "QX firmware 3.90a2"})", "image",
                                "QX firmware 3.90a2"},
                    OutcomeCase{"UnterminatedTextStaysWithin80Bytes",
                                R"({"text": ")" + std::string(80, 'T') + R"("})", "image",
                                std::string(80, 'T')},
                    OutcomeCase{"RequestFails", R"({"error": 31})", "image",
                                "Error occurred during IOCTL: 31\n"},
                    OutcomeCase{"EmptyFile", R"({"text": "empty image"})", "", "empty image"}),
    test_support::CaseName());

class FirmwareFileTest : public testing::Test {
  protected:
    void SetUp() override {
        m_Sim = ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2}]})");
        m_Adapter.Attach(0, 1, 2);
        m_Image = m_Dir.Path() / "qx.prg";
        std::ofstream(m_Image, std::ios::binary) << "image";
    }

    // Looks at download requests alone, so whatever Attach put in the journal does not matter.
    bool NothingSent() const { return RequestsWith(*m_Sim, driver::kDownloadFirmware).empty(); }

    driver_test::TempDir m_Dir;
    std::shared_ptr<sim::Simulator> m_Sim;
    AdapterDevice m_Adapter;
    std::filesystem::path m_Image;
};

TEST_F(FirmwareFileTest, MissingFileIsNotOpened) {
    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, (m_Dir.Path() / "none.awc").string()),
              "Could not open file");
    // A directory exists under its path but gets the same answer as a missing file.
    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, m_Dir.Path().string()),
              "Could not open file");
    EXPECT_TRUE(NothingSent());
}

TEST_F(FirmwareFileTest, FileOpenForWritingIsNotOpened) {
    // Keeps a write descriptor on the image while the download is tried.
    int writer = ::open(m_Image.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, m_Image.string()), "Could not open file");
    EXPECT_TRUE(NothingSent());

    ::close(writer);
    // The same file goes through once the writer is closed, so the refusal above came from the
    // open descriptor and not from the file.
    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, m_Image.string()), "Download Successful!!");
}

TEST_F(FirmwareFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::filesystem::path fifo = m_Dir.Path() / "fifo.prg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the call runs on its
    // own thread and the test can time it.
    auto download = std::async(
        std::launch::async, [&] { return driver::DownloadFirmwareFile(m_Adapter, fifo.string()); });
    const bool returned = download.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the open waits for a writer";
    // Without this a blocked download would never end, and get() below would hang the test instead
    // of failing it. O_NONBLOCK keeps this open from waiting in its turn.
    if (!returned) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    EXPECT_EQ(download.get(), "Could not open file");
    EXPECT_TRUE(NothingSent());
}

TEST_F(FirmwareFileTest, AnImageLargerThanTheBoundIsRefusedUnread) {
    // Growing the file by resizing is enough, since the refusal depends on the size and not on the
    // contents.
    std::filesystem::resize_file(m_Image, driver::kMaxFirmwareImageBytes + 1);
    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, m_Image.string()), driver::kImageTooLarge);
    EXPECT_TRUE(NothingSent());

    // The bound itself is still accepted, so the limit is inclusive.
    std::filesystem::resize_file(m_Image, driver::kMaxFirmwareImageBytes);
    EXPECT_EQ(driver::DownloadFirmwareFile(m_Adapter, m_Image.string()), "Download Successful!!");
    const auto sent = RequestsWith(*m_Sim, driver::kDownloadFirmware);
    ASSERT_EQ(sent.size(), 1u);
}

TEST_F(FirmwareFileTest, AdapterWithoutDeviceFailsWithInvalidHandle) {
    AdapterDevice absent;
    // The fabric has no device at bus 9, slot 9, so the image is readable but the request fails
    // with error 6.
    absent.Attach(0, 9, 9);

    EXPECT_EQ(driver::DownloadFirmwareFile(absent, m_Image.string()),
              "Error occurred during IOCTL: 6\n");
}

}  // namespace
