// pmrctl remove, node-wwn, firmware, dump and reset-bus.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_daemon.h"

namespace pmrctl_test {
namespace {

using Device = PmrctlTest;

TEST_F(Device, RemoveDeletesTheKeyOfAnAbsentAdapter) {
    const ProgramResult result = Run({"remove", "Bus3Slot1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Hive().find("Bus3Slot1"), std::string::npos);
    // The absent adapter was listed only because of its key, so with the key gone a single line is
    // left, that of the present one.
    EXPECT_EQ(Run({"adapters"}).out, "Pelmar QX-B000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)\n");
}

TEST_F(Device, NodeWwnWritesBothValuesAndClearsThem) {
    EXPECT_EQ(Run({"node-wwn"}).out, "NodeId (not set)\nUniqueNodeWwns off\n");
    ASSERT_EQ(Run({"node-wwn", "--id", "beef", "--unique", "on"}).exitCode, 0);
    // The id is read as hexadecimal without a prefix: "beef" is stored as the number 0xBEEF,
    // 48879.
    EXPECT_EQ(Dword(kServiceKeyPath, "NodeId"), 0xBEEFu);
    EXPECT_EQ(Dword(kServiceKeyPath, "UniqueNodeWwns"), 1u);
    const ProgramResult result = Run({"node-wwn", "--clear", "--unique", "off", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out),
              nlohmann::json::parse(R"({"node_id": null, "unique": false, "schema_version": 1})"));
    EXPECT_EQ(Dword(kServiceKeyPath, "NodeId"), std::nullopt);
    // Switching it off deletes the value instead of storing 0, so the key ends as it began, with
    // neither value set.
    EXPECT_EQ(Dword(kServiceKeyPath, "UniqueNodeWwns"), std::nullopt);
}

TEST_F(Device, DumpWritesEveryRegion) {
    const std::string path = m_Hive.Dir() + "/adapter.dmp";
    const ProgramResult result = Run({"dump", "Bus1Slot2", path, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto files = nlohmann::json::parse(result.out)["files"];
    // An empty list would let the loop below pass without checking a single file.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        // The size reported must be the size on disk, so a region cut short while writing is
        // noticed.
        EXPECT_EQ(std::filesystem::file_size(file["file"].get<std::string>()),
                  file["bytes"].get<uintmax_t>());
    }
}

class DeviceRefusal : public PmrctlTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeviceRefusal, NothingIsWritten) {
    // The whole text of the hive is kept, so a stray change under any key would show, not only one
    // under the adapter named.
    const std::string before = Hive();
    RunRefused(GetParam());
    EXPECT_EQ(Hive(), before);
}

// Exit 2 is for command lines that contradict themselves or hold a word outside the choices, exit
// 1 for requests that are well formed but cannot be met. "123456789" has nine digits, one more
// than an id may have. For the absent adapter the file names are mere fillers, since the refusal
// is about the adapter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRefusal,
    ::testing::Values(
        RefusalCase{"RemovePresent", {"remove", "Bus1Slot2"}, 1, "is present"},
        RefusalCase{"RemoveUnknown", {"remove", "Bus7Slot7"}, 1, "no adapter Bus7Slot7"},
        RefusalCase{"NodeIdNotHex", {"node-wwn", "--id", "xyz"}, 1, "up to 8 hexadecimal"},
        RefusalCase{"NodeIdTooLong", {"node-wwn", "--id", "123456789"}, 1, "up to 8"},
        RefusalCase{"IdAndClear", {"node-wwn", "--id", "1", "--clear"}, 2, "excludes"},
        RefusalCase{"UniqueMaybe", {"node-wwn", "--unique", "maybe"}, 2, "maybe"},
        RefusalCase{"FirmwareMissingFile",
                    {"firmware", "Bus1Slot2", "/nonexistent/fw.awc"},
                    1,
                    "Could not open file"},
        RefusalCase{"FirmwareAbsentAdapter",
                    {"firmware", "Bus3Slot1", "fw.awc"},
                    1,
                    "has no driver device"},
        RefusalCase{"DumpAbsentAdapter", {"dump", "Bus3Slot1", "x.dmp"}, 1, "has no driver device"},
        RefusalCase{"ResetAbsentAdapter", {"reset-bus", "Bus3Slot1"}, 1, "has no driver device"}),
    test_support::CaseName());

struct FirmwareCase {
    const char* name;
    // JSON text, pasted into the fabric description as the value of "firmware".
    const char* firmware;  // the simulator's answer
    int exitCode;
    const char* out;
    // Only the end of the message: the test puts "pmrctl: " and the image path in front. An empty
    // string means that stderr must be empty.
    const char* err;
};
void PrintTo(const FirmwareCase& c, std::ostream* os) {
    *os << c.name;
}

class Firmware : public PmrctlTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(Firmware, TheDriversAnswerDecidesTheExitCode) {
    std::string fabric = kFabric;
    // Puts the member before the first "number": 0, of the description, giving for example
    // "firmware": {}, "number": 0,. That text must stay in kFabric as it is: without it find
    // returns npos and insert throws.
    fabric.insert(fabric.find("\"number\": 0,"),
                  std::string("\"firmware\": ") + GetParam().firmware + ", ");
    // Has to be in place before pmrctl runs, as the simulator's answer comes from it.
    std::ofstream(m_Hive.Dir() + "/fabric.json") << fabric;
    const std::string image = m_Hive.Dir() + "/image.awc";
    std::ofstream(image, std::ios::binary) << "FIRMWARE";
    const ProgramResult result = Run({"firmware", "Bus1Slot2", image});
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err[0] ? "pmrctl: " + image + ": " + GetParam().err + "\n"
                                            : std::string());
}

// An empty answer makes pmrctl print its own success line; a "text" from the driver replaces it.
// An "error" turns the run into exit 1 with the number in the message and nothing on stdout.
INSTANTIATE_TEST_SUITE_P(Cases, Firmware,
                         ::testing::Values(FirmwareCase{"Taken", "{}", 0, "Download Successful!!\n",
                                                        ""},
                                           FirmwareCase{"TakenWithTheDriversWord",
                                                        R"({"text": "Firmware updated, restart"})",
                                                        0, "Firmware updated, restart\n", ""},
                                           FirmwareCase{"Failed", R"({"error": 31})", 1, "",
                                                        "Error occurred during IOCTL: 31"}),
                         test_support::CaseName());

// What the driver receives, read from the simulator daemon's journal.
TEST_F(Device, FirmwareAndResetBusReachTheDriver) {
    const std::string sockets = m_Hive.Dir() + "/sockets";
    std::filesystem::create_directories(sockets);
    SimDaemon daemon;
    // The daemon outlives the single commands, so its journal can show what two separate runs of
    // pmrctl sent.
    ASSERT_TRUE(daemon.Start(PMRPORT_SIM_EXE, FabricPath(), sockets));
    // The socket: prefix sends the commands to the daemon through this directory, in place of the
    // fabric file that sim: names in the other tests.
    const std::string devices = "socket:" + sockets;
    const std::string image = m_Hive.Dir() + "/image.awc";
    std::ofstream(image, std::ios::binary) << "FIRMWARE";
    ProgramResult result = Run({"firmware", "Bus1Slot2", image}, devices);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Download Successful!!\n");
    result = Run({"reset-bus", "Bus1Slot2"}, devices);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const ProgramResult journal = Run({"journal", "--json"}, devices);
    std::vector<std::string> requests;
    const auto entries = nlohmann::json::parse(journal.out)["entries"];
    for (const auto& entry : entries) {
        // The commands send other requests too; those are skipped. The two kept stay in journal
        // order, so the comparison below also proves that each came once and the firmware first.
        if (entry["kind"] == "request" &&
            (entry["request"] == "DownloadFirmware" || entry["request"] == "ResetBus"))
            requests.push_back(entry["request"]);
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"DownloadFirmware", "ResetBus"}));
}

// A daemon that stopped answering: each command ends within the request bound,
// a write fails and leaves the write lock for the next one.
TEST_F(Device, AStoppedDaemonFailsWithinTheBoundAndLetsTheLockGo) {
    const std::string sockets = m_Hive.Dir() + "/sockets";
    SimDaemon daemon;
    ASSERT_TRUE(daemon.Start(PMRPORT_SIM_EXE, FabricPath(), sockets));
    // Built by hand for RunProgram because the short PMRPORT_TIMEOUT has to be in the environment
    // too.
    const std::map<std::string, std::string> env{{"PMRPORT_REGISTRY", m_Hive.Path()},
                                                 {"PMRPORT_DEVICES", "socket:" + sockets},
                                                 {"PMRPORT_TIMEOUT", "1"}};
    reg::CloseHive();
    // A stopped process keeps its sockets open but answers nothing. Ending it would make the
    // requests fail at once and leave the time bound untested.
    ASSERT_EQ(::kill(daemon.Pid(), SIGSTOP), 0);
    // One command that only reads, then one that writes and so takes the lock.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"adapters"}, {"reset-bus", "Bus1Slot2"}}) {
        const auto start = std::chrono::steady_clock::now();
        const ProgramResult result = RunProgram(PMRCTL_PATH, args, env);
        // The ceiling of 5 seconds is loose on purpose, leaving room for starting the process on a
        // busy machine; a command that waits without end still fails it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
            << args[0] << " waited past the bound";
        EXPECT_EQ(result.out.find("Present"), std::string::npos) << result.out;
        // Only the write has to fail. The exit code of adapters is left open, as long as it calls
        // no adapter present.
        if (args[0] == "reset-bus") {
            EXPECT_EQ(result.exitCode, 1) << result.out;
        }
    }
    ASSERT_EQ(::kill(daemon.Pid(), SIGCONT), 0);
    // Succeeds only if the failed reset-bus left the lock free: with --wait 0 there is no time to
    // wait for another holder.
    const ProgramResult again =
        RunProgram(PMRCTL_PATH, {"reset-bus", "Bus1Slot2", "--wait", "0"}, env);
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

}  // namespace
}  // namespace pmrctl_test
