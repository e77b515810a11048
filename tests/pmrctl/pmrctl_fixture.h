// A temporary hive with two adapters and a fabric file for the simulator,
// and pmrctl run against them. Bus1Slot2 has a driver device with three
// targets; Bus3Slot1 is configured but absent. WWNs are invented, from the
// documentation block 00-00-5E-00-53.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/registry_paths.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_hive.h"

namespace pmrctl_test {

inline const char* kRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000
"EDTOV"=dword:00000bb8

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063
"DidPollList"=hex:ef,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"200000005E005301"=dword:00000005

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
)";

inline const char* kFabric = R"({"devices": [{
    "number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 2},
    "nodes": [
        {"wwpn": "200000005E005301", "fc_id": "0000E1",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"},
                  {"lun": "0001000000000000", "vendor": "PELMAR", "product": "DISK", "revision": "1.0"}]},
        {"wwpn": "200000005E005302", "fc_id": "0000E2",
         "luns": [{"lun": "0000000000000000", "vendor": "PELMAR", "product": "TAPE", "revision": "2.0"}]},
        {"wwpn": "200000005E005303", "fc_id": "0000E3", "present": false}
    ]
}]})";

inline const std::string kAdapterKey = AdapterKeyPath(1, 2);
inline const std::string kScsiMapKey = kAdapterKey + "\\ScsiMap";

// A command that is refused: its exit code and a part of its one line.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

inline void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// A temporary hive filled from .reg text, a fabric file beside it, and
// pmrctl run against both.
class PmrctlHiveTest : public ::testing::Test {
  protected:
    void Prepare(const char* registry, const char* fabric) {
        const reg::RegFileResult imported = reg::ImportRegText(registry);
        ASSERT_TRUE(imported.ok()) << imported.message;
        reg::CloseHive();
        std::ofstream(FabricPath()) << fabric;
    }

    std::string FabricPath() const { return m_Hive.Dir() + "/fabric.json"; }

    // pmrctl on the hive, its driver devices the fabric in process, or those
    // `devices` names ("socket:DIR" for a daemon).
    ProgramResult Run(const std::vector<std::string>& args) {
        return Run(args, "sim:" + FabricPath());
    }
    ProgramResult Run(const std::vector<std::string>& args, const std::string& devices) {
        reg::CloseHive();
        return RunProgram(PMRCTL_PATH, args,
                          {{"PMRPORT_REGISTRY", m_Hive.Path()}, {"PMRPORT_DEVICES", devices}});
    }

    // Runs a refused command and checks its exit code and its line.
    ProgramResult RunRefused(const RefusalCase& c) {
        ProgramResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        return result;
    }

    // The whole hive as .reg text: what a command left behind.
    std::string Hive() {
        std::string text;
        const reg::RegFileResult result = reg::ExportRegText("", text, reg::RegFormat::kVersion5);
        EXPECT_TRUE(result.ok()) << result.message;
        reg::CloseHive();
        return text;
    }

    static std::optional<uint32_t> Dword(const std::string& path, const std::string& name) {
        reg::Key key;
        uint32_t value = 0;
        const bool found = reg::OpenKey(reg::Key::LocalMachine(), path, reg::Access::kRead, key) ==
                               reg::kSuccess &&
                           reg::QueryDword(key, name, value) == reg::kSuccess;
        key.Close();
        reg::CloseHive();
        if (!found) return std::nullopt;
        return value;
    }

    TempHive m_Hive;
};

// The two adapters above.
class PmrctlTest : public PmrctlHiveTest {
  protected:
    void SetUp() override { Prepare(kRegistry, kFabric); }
};

}  // namespace pmrctl_test
