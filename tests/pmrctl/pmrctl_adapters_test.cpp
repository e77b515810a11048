/*
 * Runs the pmrctl program on a prepared registry hive and a simulated fabric, and compares its
 * output and exit code with exact expectations. The registry text and the fabric text describe the
 * same adapter from two sides, so a test can tell stored settings from what the device reports.
 * Refused command lines are a table run through one parameterized test. The last tests put a
 * socket daemon between pmrctl and the simulator and falsify single replies, to see that the
 * program copes with them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "driver/records.h"
#include "platform/registry/reg_file.h"
#include "tests/pmrctl/lying_daemon.h"
#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace {

// EDTOV is stored only at the service level (0xbb8 is 3000) and ALTOV only under Bus1Slot2, so
// each can be traced to its source. Bus3Slot1 is an empty key with no device in kFabric, which
// makes it the adapter that is configured but not present.
const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"EDTOV"=dword:00000bb8

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063
"DidPollList"=hex:ef,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"210000005E005301"=dword:00000005

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
)";

// The first node is the one bound in kRegistry and has two LUNs; the second is unbound and not
// present. Four memory words start at 0x1000, and reads past them show what the simulator gives
// for unlisted words.
const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 2},
    "nodes": [
        {"wwpn": "210000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"},
                  {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"}]},
        {"wwpn": "210000005E005302", "fc_id": "0000E2", "present": false}
    ],
    "memory": [{"offset": "0x1000", "words": ["0x11111111", "0x22222222", "0x33333333", "0x44444444"]}]
}]})";

class PmrctlAdaptersTest : public pmrctl_test::PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, kFabric); }
};

TEST_F(PmrctlAdaptersTest, AdaptersListsOneDescriptionPerLine) {
    const ProgramResult result = Run({"adapters"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The revision word 0x03826101 prints as 3.82a1, 0x61 being the ASCII code of a. Without a
    // device the second line has neither revision nor presence, and its trailing space is part of
    // the expected text.
    EXPECT_EQ(result.out,
              "Pelmar QX-B000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)\n"
              "Pelmar QX-A/B/C000 Adapter 1, Bus 3 Slot 1 \n");
}

TEST_F(PmrctlAdaptersTest, ShowTellsWhereEachValueComesFrom) {
    const ProgramResult result = Run({"show", "Bus1Slot2", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto shown = nlohmann::json::parse(result.out);
    std::map<std::string, nlohmann::json> byName;
    // Indexing by name keeps the checks independent of the order in which the parameters are
    // listed.
    for (const auto& p : shown["parameters"]) byName[p["name"]] = p;
    EXPECT_EQ(byName["ALTOV"]["value"], 0x63);
    EXPECT_EQ(byName["ALTOV"]["from"], "adapter");
    EXPECT_EQ(byName["EDTOV"]["value"], 3000);
    EXPECT_EQ(byName["EDTOV"]["from"], "service");
    // The registry bytes ef,00,00,00 are one little-endian 32-bit address, shown as six digits.
    EXPECT_EQ(shown["poll_list"], nlohmann::json::array({"0000EF"}));
    EXPECT_EQ(shown["bindings"][0]["wwpn"], "210000005E005301");
    EXPECT_EQ(shown["bindings"][0]["scsi_id"], 5);
    EXPECT_EQ(shown["bindings"][0]["present"], true);
}

TEST_F(PmrctlAdaptersTest, NodesShowsMappedAndPresence) {
    const ProgramResult result = Run({"nodes", "Bus1Slot2", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto nodes = nlohmann::json::parse(result.out)["nodes"];
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]["mapped"], true);
    // The absent node is still listed, with its last field values, rather than left out.
    EXPECT_EQ(nodes[1]["present"], false);
    EXPECT_EQ(nodes[1]["fc_id"], "0000E2");
}

TEST_F(PmrctlAdaptersTest, LunsDiscoversWithInquiryTexts) {
    // Discovery with and without --report-luns has to find the same two LUNs. The texts keep their
    // fixed INQUIRY widths of 8, 16 and 4 characters, hence the space after 1.0.
    for (bool reportLuns : {true, false}) {
        std::vector<std::string> args{"luns", "Bus1Slot2", "210000005E005301"};
        if (reportLuns) args.push_back("--report-luns");
        const ProgramResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out,
                  "0000000000000000  PELMAR  DISK            1.0 \n"
                  "0001000000000000  PELMAR  DISK            1.0 \n")
            << reportLuns;
    }
}

TEST_F(PmrctlAdaptersTest, MemoryShowsTheWords) {
    // Both numbers are hexadecimal with or without the prefix: 18 is 24 bytes, or six words. The
    // four words of kFabric fill the first line, and the two beyond them read as their own
    // offsets. The second argument list also shows that the adapter name ignores case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"memory", "Bus1Slot2", "1000", "18"},
          std::vector<std::string>{"memory", "bus1slot2", "0x1000", "0X18"}}) {
        const ProgramResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out,
                  "00001000: 11111111 22222222 33333333 44444444\n"
                  "00001010: 00001010 00001014\n");
    }
}

using pmrctl_test::RefusalCase;

class PmrctlFailureTest : public PmrctlAdaptersTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PmrctlFailureTest, ExplainsAndFails) {
    const ProgramResult result = RunRefused(GetParam());
    // An error must leave stdout empty, so that a script reading it never takes a message for
    // data.
    EXPECT_EQ(result.out, "");
}

// Exit code 1 is for a request that is refused and 2 for a command line that lacks an argument.
// Bus4294967297Slot2 is 2^32 + 1, which would become bus 1 if it were cut to 32 bits and so name
// an existing adapter. The names with junk, a stray byte or a sign likewise start from an existing
// adapter, so a lenient parser would accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmrctlFailureTest,
    ::testing::Values(
        RefusalCase{"UnknownAdapter", {"show", "Bus9Slot9"}, 1, "no adapter Bus9Slot9"},
        RefusalCase{"NotAnAdapterName", {"nodes", "Enum"}, 1, "no adapter Enum"},
        RefusalCase{"BadWwpn", {"luns", "Bus1Slot2", "21000020xyz"}, 1, "not a WWPN"},
        RefusalCase{"UnknownNode", {"luns", "Bus1Slot2", "210000005E0053FF"}, 1, "sees no node"},
        RefusalCase{"NoDevice", {"memory", "Bus3Slot1", "0", "4"}, 1, "has no driver device"},
        RefusalCase{"BadNumber", {"memory", "Bus1Slot2", "zz", "4"}, 1, "hexadecimal"},
        RefusalCase{"NumberWithJunk", {"memory", "Bus1Slot2", "10zz", "4"}, 1, "hexadecimal"},
        RefusalCase{"NumberWithSpace", {"memory", "Bus1Slot2", "1000", " 4"}, 1, "hexadecimal"},
        RefusalCase{"CountBeyondAnyAdapter",
                    {"memory", "Bus1Slot2", "0", "FFFFFFE0"},
                    1,
                    "COUNT FFFFFFE0 is more than an adapter holds (at most 100000 bytes)"},
        RefusalCase{"BusBeyondInt", {"show", "Bus4294967297Slot2"}, 1, "no adapter"},
        RefusalCase{"NameWithJunk", {"show", "Bus1Slot2junk"}, 1, "no adapter"},
        RefusalCase{"NameWithByte", {"show", "Bus1Slot2\xff"}, 1, "no adapter"},
        RefusalCase{"NameWithSign", {"show", "Bus+1Slot2"}, 1, "no adapter"},
        RefusalCase{"MissingArgument", {"luns", "Bus1Slot2"}, 2, "WWPN"}),
    test_support::CaseName());

// This runs outside the fixture because the fixture would import the service key whose absence is
// tested.
TEST(PmrctlNoDriverTest, MissingServiceKeyIsReported) {
    TempHive hive;
    const ProgramResult result =
        RunProgram(PMRCTL_PATH, {"adapters"}, {{"PMRPORT_REGISTRY", hive.Path()}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Driver is not present"), std::string::npos) << result.err;
}

// pmrctl against a daemon whose replies lie.
class PmrctlLyingDaemonTest : public PmrctlAdaptersTest {
  protected:
    ProgramResult RunOn(const std::vector<std::string>& args, LyingDaemon::Tamper tamper) {
        const std::string sockets = m_Hive.Dir() + "/sockets";
        mkdir(sockets.c_str(), 0700);
        // The directory has to exist before the daemon binds its socket there. The daemon lives
        // until RunProgram has returned, and its destructor joins the threads that call tamper, so
        // a tamper may refer to the caller's locals.
        LyingDaemon daemon(kFabric, sockets, std::move(tamper));
        return RunProgram(
            PMRCTL_PATH, args,
            {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", "socket:" + sockets}});
    }
};

TEST_F(PmrctlLyingDaemonTest, ACountBeyondTheBytesSentIsNoData) {
    // 8192 bytes claimed, none sent: not a node list of whatever the buffer held.
    const ProgramResult result =
        RunOn({"nodes", "Bus1Slot2", "--json"}, [](uint32_t code, LyingDaemon::Reply& reply) {
            if (code != driver::kGetNodeList) return;
            reply.out.clear();
            reply.bytesReturned = 8192;
        });
    EXPECT_EQ(result.out.find("wwpn"), std::string::npos) << result.out;
    // Either outcome, an error or an empty list, is accepted; only an abnormal end is ruled out.
    EXPECT_NE(result.exitCode, -1) << "pmrctl did not exit normally";
}

TEST_F(PmrctlLyingDaemonTest, DriverTextsThatAreNotUtf8AreKeptByteForByte) {
    // None of the four high bytes is valid UTF-8 here: ff and fe never occur in it, 80 has no lead
    // byte before it, and c3 has no byte after it.
    const std::string version = "\xff\xfe v1.0 \x80\xc3";
    const auto tamper = [&](uint32_t code, LyingDaemon::Reply& reply) {
        if (code != driver::kGetDriverVersion) return;
        reply.out.clear();
        for (char c : version) reply.out.push_back(static_cast<std::byte>(c));
        reply.out.push_back(std::byte{0});
        // The terminating zero is counted, so the 10 bytes of text are returned as 11.
        reply.bytesReturned = static_cast<uint32_t>(reply.out.size());
    };
    const ProgramResult json = RunOn({"adapters", "--json"}, tamper);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"driver_version\": \"\\u00ff\\u00fe v1.0 \\u0080\\u00c3\""),
              std::string::npos)
        << json.out;
    const auto parsed = nlohmann::json::parse(json.out);
    std::string bytes;
    for (const auto& adapter : parsed["adapters"]) {
        if (adapter["key"] != "Bus1Slot2") continue;
        // Each character's code is one byte of the driver's text.
        const std::string text = adapter["driver_version"];
        for (size_t i = 0; i < text.size(); ++i) {
            const auto lead = static_cast<unsigned char>(text[i]);
            // The parsed string is UTF-8, where codes 80 to ff take two bytes. For ff these are c3
            // bf: the low two bits of c3 give c0, and the low six of bf add 3f. The increment
            // inside the expression consumes the second byte.
            bytes.push_back(
                lead < 0x80 ? text[i]
                            : static_cast<char>(((lead & 0x03) << 6) |
                                                (static_cast<unsigned char>(text[++i]) & 0x3F)));
        }
    }
    EXPECT_EQ(bytes, version);
}

}  // namespace
