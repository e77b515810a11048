// "\\.\pmrport_N:" devices: paths, handles, errors and the namespace PMRPORT_DEVICES selects.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/device/device.h"
#include "sim/request_names.h"
#include "tests/sim/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

class Devices : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Sim = simtest::MakeSimulator(simtest::kFabric);
        dev::UseProvider(sim::MakeInProcessProvider(m_Sim));
    }
    void TearDown() override { dev::UseProvider(nullptr); }

    std::shared_ptr<sim::Simulator> m_Sim;
};

struct PathCase {
    const char* path;
    uint32_t error;
};

class DevicePath : public Devices, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DevicePath, OpensOrTellsWhy) {
    uint32_t error = 12345;
    dev::Device device = dev::Device::Open(GetParam().path, error);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(device.IsValid(), GetParam().error == 0);
}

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
                                           PathCase{"", dev::kFileNotFound}));

TEST_F(Devices, RequestsTravelToTheDeviceWithTheDataBeside) {
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    ASSERT_TRUE(device.IsValid());
    auto record = simtest::PassThroughRecord(0xEF, 0, 0, 256, {0x12, 0, 0, 0, 0xFF, 0});
    std::vector<std::byte> data(256);
    dev::IoResult r = device.Control(sim::kScsiPassThrough, record, record, data);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 76u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[8]), 8), "PELMAR  ");
    auto requests = m_Sim->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dataCapacity, 256u);
    EXPECT_EQ(requests[0].input.size(), 76u);
}

TEST_F(Devices, TheInvalidHandleFailsEveryRequestWith6) {
    dev::Device never;
    std::vector<std::byte> out(80);
    for (uint32_t code :
         {sim::kDownloadFirmware, sim::kScsiPassThrough, sim::kUnmapLun, sim::kRescan}) {
        dev::IoResult r = never.Control(code, {}, out, {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, dev::kInvalidHandle);
    }
    uint32_t error = 0;
    dev::Device closed = dev::Device::Open("\\\\.\\pmrport_0:", error);
    closed.Close();
    EXPECT_FALSE(closed.IsValid());
    EXPECT_EQ(closed.Control(sim::kRescan, {}, {}, {}).error, dev::kInvalidHandle);
    EXPECT_EQ(m_Sim->OpenCount(0), 0);
    EXPECT_TRUE(m_Sim->Requests().empty()) << "nothing reaches the driver";
}

TEST_F(Devices, ADeviceClosesWhenItGoes) {
    uint32_t error = 0;
    {
        dev::Device a = dev::Device::Open("\\\\.\\pmrport_0:", error);
        dev::Device b = std::move(a);
        EXPECT_EQ(m_Sim->OpenCount(0), 1);
    }
    EXPECT_EQ(m_Sim->OpenCount(0), 0);
}

// PMRPORT_DEVICES texts and what they give.
class DeviceSpec : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pmrdev-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        std::ofstream(m_Dir + "/fabric.json") << simtest::kFabric;
        std::ofstream(m_Dir + "/bad.json") << "{\"devices\": [\n{\"number\": \"x\"}]}";
    }
    void TearDown() override {
        ::unsetenv("PMRPORT_DEVICES");
        dev::UseProvider(nullptr);
        fs::remove_all(m_Dir);
    }

    std::string m_Dir;
};

TEST_F(DeviceSpec, MalformedTextsAreRefusedWithTheReason) {
    struct Case {
        std::string text;
        std::string error;
    };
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
        EXPECT_FALSE(dev::ProviderFromSpec(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(DeviceSpec, SimServesTheFabricInProcess) {
    ::setenv("PMRPORT_DEVICES", ("sim:" + m_Dir + "/fabric.json").c_str(), 1);
    dev::UseProvider(nullptr);
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    ASSERT_TRUE(device.IsValid()) << error;
    std::vector<std::byte> out(8);
    ASSERT_TRUE(device.Control(sim::kGetLocation, {}, out, {}).ok);
    EXPECT_EQ(simtest::Hex(out), "01 00 00 00 04 00 00 00");
    dev::Device::Open("\\\\.\\pmrport_1:", error);
    EXPECT_EQ(error, dev::kBusy);
}

TEST_F(DeviceSpec, SocketWithoutDaemonHasNoDevices) {
    ::setenv("PMRPORT_DEVICES", ("socket:" + m_Dir).c_str(), 1);
    dev::UseProvider(nullptr);
    uint32_t error = 0;
    EXPECT_FALSE(dev::Device::Open("\\\\.\\pmrport_0:", error).IsValid());
    EXPECT_EQ(error, dev::kFileNotFound);
}

TEST_F(DeviceSpec, ABadSettingIsReportedOnceAndLeavesNoDevices) {
    ::setenv("PMRPORT_DEVICES", ("sim:" + m_Dir + "/bad.json").c_str(), 1);
    dev::UseProvider(nullptr);
    ::testing::internal::CaptureStderr();
    uint32_t error = 0;
    for (int n = 0; n < 3; ++n) {
        EXPECT_FALSE(
            dev::Device::Open("\\\\.\\pmrport_" + std::to_string(n) + ":", error).IsValid());
        EXPECT_EQ(error, dev::kFileNotFound);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "PMRPORT_DEVICES: " + m_Dir +
                  "/bad.json: /devices/0/number: expected a number or a \"0x...\" "
                  "hexadecimal string; no devices\n");
}

}  // namespace
