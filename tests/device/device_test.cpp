// "\\.\pmrport_N:" devices: paths, handles, errors and the namespace PMRPORT_DEVICES selects.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "driver/records.h"
#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own simulator, so journal and open counts start empty. The simulator is
// declared before the scope because the provider is made from it; destruction runs the other way
// round.
class Devices : public ::testing::Test {
  protected:
    std::shared_ptr<sim::Simulator> m_Sim = simtest::MakeSimulator(simtest::kFabric);
    dev::ProviderScope m_Served{sim::MakeInProcessProvider(m_Sim)};
};

// An error of 0 means that the open must succeed.
struct PathCase {
    const char* path;
    uint32_t error;
};

class DevicePath : public Devices, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DevicePath, OpensOrTellsWhy) {
    // Starts at a value no case expects, so a successful Open has to set it to 0 itself.
    uint32_t error = 12345;
    dev::Device device = dev::Device::Open(GetParam().path, error);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(device.IsValid(), GetParam().error == 0);
}

// The path must match exactly: lower case, the full prefix, a plain number and the closing colon.
// "00" and "-1" are refused although they could be read as numbers. A malformed path gets the same
// error as a device that isn't there; only a busy device is told apart.
INSTANTIATE_TEST_SUITE_P(Paths, DevicePath,
                         ::testing::Values(PathCase{"\\\\.\\pmrport_0:", 0},
                                           PathCase{"\\\\.\\pmrport_3:", 0},
                                           PathCase{"\\\\.\\pmrport_1:", dev::kBusy},
                                           PathCase{"\\\\.\\pmrport_2:", dev::kFileNotFound},
                                           PathCase{"\\\\.\\pmrport_4:", dev::kFileNotFound},
                                           PathCase{"\\\\.\\pmrport_00:", dev::kFileNotFound},
                                           PathCase{"\\\\.\\pmrport_-1:", dev::kFileNotFound},
                                           PathCase{"\\\\.\\pmrport_0", dev::kFileNotFound},
                                           PathCase{"\\\\.\\pmrport_:", dev::kFileNotFound},
                                           PathCase{"pmrport_0:", dev::kFileNotFound},
                                           PathCase{"\\\\.\\PMRPORT_0:", dev::kFileNotFound},
                                           PathCase{"", dev::kFileNotFound}),
                         test_support::CaseName());

TEST_F(Devices, RequestsTravelToTheDeviceWithTheDataBeside) {
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    ASSERT_TRUE(device.IsValid());
    // The command bytes are a SCSI INQUIRY: opcode 0x12, with 0xFF in byte 4 as the most bytes
    // wanted back.
    auto record = simtest::PassThroughRecord(0xEF, 0, 0, 256, {0x12, 0, 0, 0, 0xFF, 0});
    std::vector<std::byte> data(256);
    // The record is both input and output, so the answer overwrites the request in place, while
    // the INQUIRY data arrives in the separate buffer.
    dev::IoResult r = device.Control(driver::kScsiPassThrough, record, record, data);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 76u);
    // INQUIRY data holds the vendor in bytes 8 to 15, padded with spaces: six letters and two
    // blanks here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[8]), 8), "PELMAR  ");
    auto requests = m_Sim->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The journal keeps the two sizes apart: 76 bytes of input for the record alone, and 256 as
    // the room in the data buffer.
    EXPECT_EQ(requests[0].dataCapacity, 256u);
    EXPECT_EQ(requests[0].input.size(), 76u);
}

TEST_F(Devices, TheInvalidHandleFailsEveryRequestWith6) {
    // A device that was never opened and, further down, one that was closed must fail alike, with
    // the handle error and not one from the driver.
    dev::Device never;
    std::vector<std::byte> out(80);
    for (uint32_t code : {driver::kDownloadFirmware, driver::kScsiPassThrough, driver::kUnmapLun,
                          driver::kRescan}) {
        dev::IoResult r = never.Control(code, {}, out, {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, dev::kInvalidHandle);
    }
    uint32_t error = 0;
    dev::Device closed = dev::Device::Open("\\\\.\\pmrport_0:", error);
    closed.Close();
    EXPECT_FALSE(closed.IsValid());
    EXPECT_EQ(closed.Control(driver::kRescan, {}, {}, {}).error, dev::kInvalidHandle);
    EXPECT_EQ(m_Sim->OpenCount(0), 0);
    // Requests leaves out open and close entries, so it is empty even though device 0 was opened
    // and closed above.
    EXPECT_TRUE(m_Sim->Requests().empty()) << "nothing reaches the driver";
}

TEST_F(Devices, ADeviceClosesWhenItGoes) {
    uint32_t error = 0;
    {
        dev::Device a = dev::Device::Open("\\\\.\\pmrport_0:", error);
        // The move hands over the one open handle: the count stays 1 while both objects exist and
        // drops to 0 after the block, with no explicit Close.
        dev::Device b = std::move(a);
        EXPECT_EQ(m_Sim->OpenCount(0), 1);
    }
    EXPECT_EQ(m_Sim->OpenCount(0), 0);
}

// PMRPORT_DEVICES texts and what they give, with the kinds the program registers.
class DeviceSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registering again under a known name replaces the entry, so repeating this before each
        // test adds no duplicates.
        dev::RegisterProviderKind(dev::SocketProviderKind());
        dev::RegisterProviderKind(sim::InProcessProviderKind());
        std::ofstream(m_Dir + "/fabric.json") << simtest::kFabric;
        // This is valid JSON with a wrong type in it, so the message names the place by its JSON
        // pointer, /devices/0/number, and not by line and column.
        std::ofstream(m_Dir + "/bad.json") << "{\"devices\": [\n{\"number\": \"x\"}]}";
    }
    // The environment belongs to the whole process, so the setting would otherwise carry over into
    // later tests.
    void TearDown() override { ::unsetenv("PMRPORT_DEVICES"); }

    // Must stay ahead of m_Dir, which is a reference obtained from it.
    test_support::TempDir m_Folder{"device"};
    const std::string& m_Dir = m_Folder.Dir();
    dev::ProviderScope m_Served{nullptr};  // the tests read PMRPORT_DEVICES
};

TEST_F(DeviceSetting, MalformedTextsAreRefusedWithTheReason) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1 and point at the trouble: "sim:" has four characters, so the missing
    // file is at column 5, and "socket:" has seven, giving column 8. An unknown kind is reported
    // at column 1. Errors about the fabric file start with its path and leave out the setting's
    // text.
    std::vector<Case> cases{
        {"nothing", "\"nothing\": expected sim:FILE or socket:DIR"},
        {"tcp:host",
         "\"tcp:host\", column 1: unknown kind \"tcp\" (expected sim:FILE or socket:DIR)"},
        {"sim:", "\"sim:\", column 5: no fabric file after \"sim:\""},
        {"socket:", "\"socket:\", column 8: no directory after \"socket:\""},
        {"sim:" + m_Dir + "/none.json",
         m_Dir + "/none.json: cannot be read: No such file or directory"},
        {"sim:" + m_Dir + "/bad.json",
         m_Dir +
             "/bad.json: /devices/0/number: expected a number or a \"0x...\" hexadecimal string"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(dev::ProviderFromSetting(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(DeviceSetting, SimServesTheFabricInProcess) {
    ::setenv("PMRPORT_DEVICES", ("sim:" + m_Dir + "/fabric.json").c_str(), 1);
    // Comes after setenv so that the next Open works from the new value of PMRPORT_DEVICES and not
    // from a provider chosen earlier.
    dev::UseProvider(nullptr);
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    ASSERT_TRUE(device.IsValid()) << error;
    std::vector<std::byte> out(8);
    ASSERT_TRUE(device.Control(driver::kGetLocation, {}, out, {}).ok);
    // The eight bytes are two 32-bit numbers, low byte first: 1 and 4.
    EXPECT_EQ(simtest::Hex(out), "01 00 00 00 04 00 00 00");
    // The returned device is dropped at once; only the error matters. It shows that the states in
    // the fabric file take effect through this route too.
    dev::Device::Open("\\\\.\\pmrport_1:", error);
    EXPECT_EQ(error, dev::kBusy);
}

// No daemon: the driver cannot be reached, which is not "no such device".
TEST_F(DeviceSetting, SocketWithoutDaemonIsNotReady) {
    ::setenv("PMRPORT_DEVICES", ("socket:" + m_Dir).c_str(), 1);
    dev::UseProvider(nullptr);
    uint32_t error = 0;
    EXPECT_FALSE(dev::Device::Open("\\\\.\\pmrport_0:", error).IsValid());
    EXPECT_EQ(error, dev::kNotReady);
}

TEST_F(DeviceSetting, RequestTimeoutIsReadInSecondsOrSaidAndLeftAtItsDefault) {
    struct Case {
        const char* text;
        long long milliseconds;
        bool said;  // a bad value
    };
    // Plain decimals from 0.01 to 3600 are taken, so "0.5" gives 500 ms. Signs, exponents,
    // hexadecimal, units and a leading point are refused, as are 0 and 3601, and 5000 ms is used.
    // An empty text gives the same default but is not an error.
    const Case cases[] = {
        {"", 5000, false},        {"0.5", 500, false},  {"10", 10000, false}, {"0.01", 10, false},
        {"3600", 3600000, false}, {"0", 5000, true},    {"-1", 5000, true},   {"1e3", 5000, true},
        {"nan", 5000, true},      {"0x5", 5000, true},  {"5s", 5000, true},   {".5", 5000, true},
        {"1.2.3", 5000, true},    {"3601", 5000, true},
    };
    // Collects the output of all the passes, since a single pass can't show that the message comes
    // only once.
    std::string said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::setenv("PMRPORT_TIMEOUT", c.text, 1);
        ::testing::internal::CaptureStderr();
        // The variable is set anew in each pass and has to be read anew by each call, or the
        // results would repeat the first one.
        EXPECT_EQ(dev::RequestTimeout().count(), c.milliseconds);
        const std::string line = ::testing::internal::GetCapturedStderr();
        if (!c.said) {
            EXPECT_EQ(line, "");
        }
        said += line;
    }
    ::unsetenv("PMRPORT_TIMEOUT");
    // Said once a run, for the first bad value.
    EXPECT_EQ(said,
              "PMRPORT_TIMEOUT: \"0\" is not a number of seconds from 0.01 to 3600; 5 are used\n");
}

TEST_F(DeviceSetting, ABadSettingIsReportedOnceAndLeavesNoDevices) {
    ::setenv("PMRPORT_DEVICES", ("sim:" + m_Dir + "/bad.json").c_str(), 1);
    dev::UseProvider(nullptr);
    ::testing::internal::CaptureStderr();
    uint32_t error = 0;
    // Three opens fail alike with "not ready", not "file not found", yet the captured output holds
    // the reason only once.
    for (int n = 0; n < 3; ++n) {
        EXPECT_FALSE(
            dev::Device::Open("\\\\.\\pmrport_" + std::to_string(n) + ":", error).IsValid());
        EXPECT_EQ(error, dev::kNotReady);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "PMRPORT_DEVICES: " + m_Dir +
                  "/bad.json: /devices/0/number: expected a number or a \"0x...\" "
                  "hexadecimal string; no devices\n");
}

// A kind registered by the program is one more choice; one registered again
// under a known name replaces it.
TEST_F(DeviceSetting, RegisteredKindsAreTheChoices) {
    // Counts calls to the factory, to tell a text refused beforehand from one that reached it.
    int made = 0;
    // The upper-case word appears in the list of choices as "fake:NAME", the lower-case one in "no
    // name after". The factory always fails, and its message shows which registration ran and what
    // operand it got.
    auto fake = [&made](std::string label) {
        return dev::ProviderKind{
            "fake", "NAME", "name",
            [&made, label](const std::string& operand,
                           std::string& error) -> std::shared_ptr<dev::Provider> {
                ++made;
                error = label + " " + operand;
                return nullptr;
            }};
    };
    dev::RegisterProviderKind(fake("first"));
    dev::RegisterProviderKind(fake("second"));
    std::string error;
    EXPECT_FALSE(dev::ProviderFromSetting("tcp:host", error));
    // The kind is listed once despite two registrations.
    EXPECT_EQ(error,
              "\"tcp:host\", column 1: unknown kind \"tcp\" (expected fake:NAME, sim:FILE or "
              "socket:DIR)");
    // An empty operand is refused before the factory is called, which is why the count below is 1
    // and not 2.
    EXPECT_FALSE(dev::ProviderFromSetting("fake:", error));
    EXPECT_EQ(error, "\"fake:\", column 6: no name after \"fake:\"");
    EXPECT_FALSE(dev::ProviderFromSetting("fake:x", error));
    // The label "second" proves that the later registration replaced the earlier one.
    EXPECT_EQ(error, "second x");
    EXPECT_EQ(made, 1);
    // Registered kinds outlast the test, and this one refers to the local counter. Left in place,
    // it would also appear in the choices that other tests compare word for word.
    dev::ForgetProviderKind("fake");
    EXPECT_FALSE(dev::ProviderFromSetting("fake:x", error));
    EXPECT_EQ(error,
              "\"fake:x\", column 1: unknown kind \"fake\" (expected sim:FILE or socket:DIR)");
}

}  // namespace
