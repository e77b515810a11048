// One configuration document for servers whose adapters sit in other slots:
// adapters named by their port WWN or all at once ("*"), an adapter's own
// entry winning member by member, and config export --by-wwpn writing that
// form. WWNs are from the documentation block 00-00-5E-00-53.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/registry_paths.h"
#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace {

using nlohmann::json;

// Two present adapters with their port WWNs; Bus3Slot1 is absent.
const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus2Slot3]

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
)";

// Only two devices are listed, so Bus3Slot1 has a registry key but no device to report a port WWN.
// The port_wwn values must stay equal to the digits in kFirst and kSecond; the node WWNs differ
// from them on purpose, being targets and not adapters.
const char* kFabric = R"({"devices": [
    {"number": 0, "bus": 1, "slot": 2, "identity": {"port_wwn": "200000005E005310"},
     "nodes": [{"wwpn": "210000005E005301", "fc_id": "0000E1"}]},
    {"number": 1, "bus": 2, "slot": 3, "identity": {"port_wwn": "200000005E005320"},
     "nodes": [{"wwpn": "210000005E005302", "fc_id": "0000E2"}]}]})";

const char* kFirst = "wwpn:200000005E005310";
const char* kSecond = "wwpn:200000005E005320";

// A document and what each adapter holds after it is applied: the stored
// value of a parameter by adapter (nullopt: left at the service level).
struct FleetCase {
    const char* name;
    json adapters;
    const char* parameter;
    // Each is compared with what the adapter's own key holds, so nullopt means that the value is
    // missing there, not that it is zero.
    std::optional<uint32_t> bus1Slot2, bus2Slot3, bus3Slot1;
    // The adapter names that the report must list as answered by nobody, in this order.
    std::vector<std::string> unmatched;
};

class FleetDocument : public pmrctl_test::PmrctlHiveTest,
                      public ::testing::WithParamInterface<FleetCase> {
  protected:
    // These names resolve to the constants above and not to those of pmrctl_test, because this
    // class is declared outside that namespace.
    void SetUp() override { Prepare(kRegistry, kFabric); }

    // Replaces the file of an earlier call. The stream is a temporary that closes at the end of
    // its statement, so the document is complete on disk before pmrctl is given the path.
    std::string Write(const json& document) {
        const std::string path = m_Hive.Dir() + "/fleet.json";
        std::ofstream(path) << document.dump(2);
        return path;
    }

    static std::optional<uint32_t> Stored(int bus, int slot, const char* name) {
        return Dword(AdapterKeyPath(bus, slot), name);
    }
};

// Applies the document, then reads the hive directly, so that the result does not depend on what
// pmrctl says it stored.
TEST_P(FleetDocument, ReachesTheAdaptersItNames) {
    const FleetCase& c = GetParam();
    const ProgramResult result =
        Run({"--json", "config", "apply", Write({{"adapters", c.adapters}})});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // An empty vector becomes the JSON array [], while a missing member would read as null. The
    // report must therefore carry "unmatched" even when every name was found.
    EXPECT_EQ(json::parse(result.out)["unmatched"], json(c.unmatched));
    EXPECT_EQ(Stored(1, 2, c.parameter), c.bus1Slot2);
    EXPECT_EQ(Stored(2, 3, c.parameter), c.bus2Slot3);
    // The absent adapter is checked too: its key can be written without a device, and "*" includes
    // it.
    EXPECT_EQ(Stored(3, 1, c.parameter), c.bus3Slot1);
}

// A case looks at one parameter, so the two OwnEntry cases share a document: "*" gives ALTOV 20
// and depth 16, and the first adapter's entry replaces only ALTOV with 30, leaving its depth at
// 16. In the last case nothing in the document reaches Bus1Slot2, so it keeps the 99 (0x63) from
// kRegistry.
INSTANTIATE_TEST_SUITE_P(
    Cases, FleetDocument,
    ::testing::Values(
        FleetCase{"EveryAdapter",
                  {{"*", {{"parameters", {{"MaximumQueueDepth", 16}}}}}},
                  "MaximumQueueDepth",
                  16,
                  16,
                  16,
                  {}},
        FleetCase{"ByPortWwn",
                  {{kSecond, {{"parameters", {{"MaximumQueueDepth", 24}}}}}},
                  "MaximumQueueDepth",
                  std::nullopt,
                  24,
                  std::nullopt,
                  {}},
        FleetCase{"OwnEntryWinsItsParameter",
                  {{"*", {{"parameters", {{"ALTOV", 20}, {"MaximumQueueDepth", 16}}}}},
                   {kFirst, {{"parameters", {{"ALTOV", 30}}}}}},
                  "ALTOV",
                  30,
                  20,
                  20,
                  {}},
        FleetCase{"OwnEntryKeepsTheOthersOfEvery",
                  {{"*", {{"parameters", {{"ALTOV", 20}, {"MaximumQueueDepth", 16}}}}},
                   {kFirst, {{"parameters", {{"ALTOV", 30}}}}}},
                  "MaximumQueueDepth",
                  16,
                  16,
                  16,
                  {}},
        FleetCase{"KeyBesideEvery",
                  {{"*", {{"parameters", {{"ALTOV", 20}}}}},
                   {"Bus3Slot1", {{"parameters", {{"ALTOV", 40}}}}}},
                  "ALTOV",
                  20,
                  20,
                  40,
                  {}},
        FleetCase{"AnotherServersAdapterIsSkipped",
                  {{"wwpn:200000005E0053FF", {{"parameters", {{"ALTOV", 50}}}}},
                   {kSecond, {{"parameters", {{"ALTOV", 60}}}}}},
                  "ALTOV",
                  99,
                  60,
                  std::nullopt,
                  {"wwpn:200000005E0053FF"}}),
    test_support::CaseName());

// Both names mean the same adapter, since Bus1Slot2 reports the port WWN in kFirst. A json object
// keeps its keys sorted and "B" sorts before "w", so the port WWN is the second one and the one
// the message blames. Tests declared with TEST_F have no parameter and must not call GetParam().
TEST_F(FleetDocument, AnAdapterNamedTwiceIsRefusedWithNothingWritten) {
    const std::string before = Hive();
    const ProgramResult result = Run({"config", "apply",
                                      Write({{"adapters",
                                              {{"Bus1Slot2", {{"parameters", {{"ALTOV", 20}}}}},
                                               {kFirst, {{"parameters", {{"ALTOV", 30}}}}}}}})});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string("/adapters/") + kFirst +
                              ": names an adapter a second time (Bus1Slot2)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Hive(), before);
}

// Bus2Slot3's device is busy: its port WWN cannot be read, so a port WWN
// that no other adapter answers to may be its own, not another server's.
TEST_F(FleetDocument, AnUnmatchedPortWwnIsRefusedWhileAnAdapterIsUnreachable) {
    // Replaces the fabric that SetUp() wrote. Run() hands over the file's path each time, so the
    // next command sees the busy device.
    std::ofstream(FabricPath()) << R"({"devices": [
        {"number": 0, "bus": 1, "slot": 2, "identity": {"port_wwn": "200000005E005310"}},
        {"number": 1, "bus": 2, "slot": 3, "state": "busy"}]})";
    const std::string before = Hive();
    const ProgramResult result = Run(
        {"config", "apply", Write({{"adapters", {{kSecond, {{"parameters", {{"ALTOV", 60}}}}}}}})});
    EXPECT_EQ(result.exitCode, 1);
    // An absent adapter does not block the apply in this way: AnotherServersAdapterIsSkipped
    // succeeds although Bus3Slot1 has no device. What matters is a device that exists but cannot
    // be asked.
    EXPECT_NE(result.err.find(std::string("/adapters/") + kSecond +
                              ": no adapter here answers to this port WWN, and Bus2Slot3 is "
                              "unreachable"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Hive(), before);
}

TEST_F(FleetDocument, ExportByWwpnNamesPresentAdaptersByTheirPortAndFitsAgain) {
    const ProgramResult exported = Run({"config", "export", "--by-wwpn"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // ordered_json keeps the members as they were printed. Plain json would sort them, putting
    // Bus3Slot1 first, and the comparison of names below would fail.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(exported.out);
    std::vector<std::string> names;
    for (const auto& [name, entry] : document["adapters"].items()) names.push_back(name);
    // Bus3Slot1 has no device to read a port WWN from, so it keeps its key name.
    EXPECT_EQ(names, (std::vector<std::string>{kFirst, kSecond, "Bus3Slot1"}));
    EXPECT_EQ(document["adapters"][kFirst]["parameters"], (nlohmann::ordered_json{{"ALTOV", 99}}));

    const std::string before = Hive();
    // The export goes back to the hive it came from, so there is nothing to change and --check
    // exits with 0. Parsing into plain json reorders the adapters on the way, which must make no
    // difference.
    const ProgramResult again =
        Run({"config", "apply", "--check", Write(json::parse(exported.out))});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(Hive(), before);
}

}  // namespace
