// A temporary hive and an in-process simulator per test, with helpers that
// read back what the registry and the driver received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "sim/simulator.h"
#include "tests/support/fabric.h"
#include "tests/support/temp_hive.h"

// Members are built in order and torn down in reverse: m_Dir refers into m_Hive, so it must stay
// below it, and m_Served goes before the simulator and the hive.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override { UseFabric(R"({"devices": []})"); }
    // A derived fixture that overrides this must call it, as WindowTest does, to stop serving the
    // fabric at the end of the test.
    void TearDown() override { m_Served.reset(); }

    // Applies a .reg text whose keys are written relative to the service key.
    void Import(std::string_view body) {
        std::string text = "Windows Registry Editor Version 5.00\n\n";
        text += body;
        // A failed import is recorded against the test, but ASSERT_TRUE only leaves this helper;
        // the test body runs on.
        const reg::RegFileResult result = reg::ImportRegText(text);
        ASSERT_TRUE(result.ok()) << result.message;
    }

    // Serves the fabric to every device opened from now on, until the test ends.
    std::shared_ptr<sim::Simulator> UseFabric(std::string_view json) {
        m_Sim = test_support::MakeSimulator(json);
        // The old scope ends before the new provider is made, so a second call replaces the fabric
        // set by SetUp.
        m_Served.reset();
        m_Served.emplace(sim::MakeInProcessProvider(m_Sim));
        return m_Sim;
    }

    // The status is dropped; callers learn of a failure from the key itself, as KeyExists does
    // through IsOpen().
    static reg::Key Open(const std::string& path) {
        reg::Key key;
        reg::OpenKey(reg::Key::LocalMachine(), path, reg::Access::kRead, key);
        return key;
    }

    static std::optional<uint32_t> Dword(const std::string& path, std::string_view name) {
        uint32_t value = 0;
        if (reg::QueryDword(Open(path), name, value) != reg::kSuccess) return std::nullopt;
        return value;
    }

    static std::optional<std::vector<std::byte>> Binary(const std::string& path,
                                                        std::string_view name) {
        const reg::Key key = Open(path);
        uint32_t type = 0;
        uint32_t length = 0;
        // The first query passes no buffer and only asks for the length, so a failure status is
        // accepted once a length has come back. Success with length 0 goes on and gives an empty
        // vector, not nullopt.
        if (reg::QueryValue(key, name, &type, {}, &length) != reg::kSuccess && length == 0) {
            return std::nullopt;
        }
        std::vector<std::byte> data(length);
        if (reg::QueryValue(key, name, &type, data, &length) != reg::kSuccess ||
            type != reg::kBinary) {
            return std::nullopt;
        }
        return data;
    }

    // Value names of a key in enumeration order.
    static std::vector<std::string> ValueNames(const std::string& path) {
        const reg::Key key = Open(path);
        std::vector<std::string> names;
        std::string name;
        for (uint32_t i = 0; reg::EnumValue(key, i, 256, name, nullptr) == reg::kSuccess; ++i) {
            names.push_back(name);
        }
        return names;
    }

    static bool KeyExists(const std::string& path) { return Open(path).IsOpen(); }

    TempHive m_Hive;
    const std::string& m_Dir = m_Hive.Dir();
    std::shared_ptr<sim::Simulator> m_Sim;
    std::optional<dev::ProviderScope> m_Served;
};

inline const std::string kService = kServiceKeyPath;
inline const std::string kAdapterKey = AdapterKeyPath(1, 2);
// Built from kAdapterKey, so it has to stay below it.
inline const std::string kScsiMap = kAdapterKey + "\\ScsiMap";

// "[HKEY_LOCAL_MACHINE\System\...\pmrport<suffix>]"
inline std::string RegKey(std::string_view suffix = "") {
    // The suffix is appended as it stands, so a subkey has to bring its own leading backslash.
    return "[HKEY_LOCAL_MACHINE\\" + kService + std::string(suffix) + "]\n";
}
