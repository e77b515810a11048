// A simulated fabric per test, reached through the device layer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/adapter_device.h"
#include "platform/device/device.h"
#include "sim/simulator.h"
#include "tests/support/documentation_wwn.h"
#include "tests/support/fabric.h"
#include "tests/support/temp_dir.h"

namespace driver_test {

using test_support::ParseFabricOrFail;
using test_support::TempDir;

// The fabric served now; its scope ends with the test.
inline std::optional<dev::ProviderScope>& ServedScope() {
    static std::optional<dev::ProviderScope> scope;
    return scope;
}

class ServedFabricEnds : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { ServedScope().reset(); }
};
inline const bool kServedFabricEnds = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ServedFabricEnds);
    return true;
}();

// Serves the fabric to every device opened from now on, until the test ends.
inline std::shared_ptr<sim::Simulator> ServeFabric(sim::Fabric fabric) {
    auto simulator = std::make_shared<sim::Simulator>(std::move(fabric));
    ServedScope().reset();
    ServedScope().emplace(sim::MakeInProcessProvider(simulator));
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

// A node of a generated fabric: WWPN DocumentationWwpn(n), FC ID 0x010000 + n.
inline sim::Node NumberedNode(uint32_t n) {
    sim::Node node;
    node.wwpn = test_support::DocumentationWwpn(n);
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

}  // namespace driver_test
