// A simulated fabric per test, reached through the device layer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/adapter_device.h"
#include "platform/device/device.h"
#include "sim/simulator.h"

namespace driver_test {

inline sim::Fabric ParseFabricOrFail(std::string_view json) {
    sim::Fabric fabric;
    std::string error;
    EXPECT_TRUE(sim::ParseFabric(json, "test fabric", fabric, error)) << error;
    return fabric;
}

// Serves the fabric to every device opened from now on.
inline std::shared_ptr<sim::Simulator> ServeFabric(sim::Fabric fabric) {
    auto simulator = std::make_shared<sim::Simulator>(std::move(fabric));
    dev::UseProvider(sim::MakeInProcessProvider(simulator));
    return simulator;
}

inline std::shared_ptr<sim::Simulator> ServeFabric(std::string_view json) {
    return ServeFabric(ParseFabricOrFail(json));
}

// The requests with this code, in order.
inline std::vector<sim::JournalEntry> RequestsWith(const sim::Simulator& simulator, uint32_t code) {
    std::vector<sim::JournalEntry> found;
    for (sim::JournalEntry& entry : simulator.Requests())
        if (entry.code == code) found.push_back(std::move(entry));
    return found;
}

inline std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(std::byte(v));
    return bytes;
}

inline std::vector<std::byte> LittleEndian32(std::initializer_list<uint32_t> words) {
    std::vector<std::byte> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(std::byte((w >> (8 * i)) & 0xFF));
    return bytes;
}

// A node of a generated fabric: WWPN 0x21000020_000000nn, FC ID 0x010000 + n.
inline sim::Node NumberedNode(uint32_t n) {
    sim::Node node;
    node.wwpn = (uint64_t{0x21000020} << 32) | n;
    node.fcId = 0x010000 + n;
    return node;
}

// One present device at bus 1, slot 2 with `count` numbered nodes.
inline sim::Fabric FabricWithNodes(uint32_t count) {
    sim::DeviceSpec device;
    device.number = 0;
    device.bus = 1;
    device.slot = 2;
    device.identity.revision = 0x03826101;
    device.identity.adapterType = 1;
    for (uint32_t n = 0; n < count; ++n) device.nodes.push_back(NumberedNode(n));
    sim::Fabric fabric;
    fabric.devices.push_back(std::move(device));
    return fabric;
}

// A directory of its own, removed with the fixture.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pmr-driver-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
    }
    const std::filesystem::path& Path() const { return m_Path; }

  private:
    std::filesystem::path m_Path;
};

}  // namespace driver_test
