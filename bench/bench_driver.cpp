// The driver channel's large node list, in process, beside the transport's floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/adapter_device.h"
#include "platform/device/device.h"
#include "sim/simulator.h"

namespace {

// The largest node list the driver is asked for: 52,428 records fill 2 MiB.
constexpr uint32_t kLargestList = 52428;
// 8 KiB doubled up to 2 MiB.
constexpr int kRefreshRequests = 9;

std::shared_ptr<sim::Simulator> ServeLargeFabric() {
    sim::DeviceSpec device;
    device.bus = 1;
    device.slot = 2;
    device.identity.revision = 0x03826101;
    device.identity.adapterType = 1;
    for (uint32_t n = 0; n < kLargestList; ++n) {
        sim::Node node;
        node.wwpn = (uint64_t{0x21000020} << 32) | (n * 0x9E3779B1u);
        node.fcId = 0x010000 + n;
        device.nodes.push_back(node);
    }
    sim::Fabric fabric;
    fabric.devices.push_back(std::move(device));
    auto simulator = std::make_shared<sim::Simulator>(std::move(fabric));
    simulator->SetJournaling(false);
    dev::UseProvider(sim::MakeInProcessProvider(simulator));
    return simulator;
}

void BM_RefreshNodeList2MiB(benchmark::State& state) {
    auto simulator = ServeLargeFabric();
    driver::AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    for (auto _ : state) {
        adapter.RefreshNodeList();
        benchmark::DoNotOptimize(adapter.Nodes().data());
    }
    state.counters["nodes"] = static_cast<double>(adapter.Nodes().size());
}
BENCHMARK(BM_RefreshNodeList2MiB)->Unit(benchmark::kMillisecond);

// Floor: as many requests as a refresh sends, with nothing in or out.
void BM_FloorEmptyRequests(benchmark::State& state) {
    auto simulator = ServeLargeFabric();
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    for (auto _ : state)
        for (int i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(device.Control(driver::kRescan, {}, {}));
}
BENCHMARK(BM_FloorEmptyRequests)->Arg(kRefreshRequests)->Unit(benchmark::kMicrosecond);

// Floor: the same nine node-list requests sent straight through the device
// layer into one buffer kept across iterations (no index, no carry-over).
void BM_FloorRawNodeListRequests(benchmark::State& state) {
    auto simulator = ServeLargeFabric();
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    std::vector<std::byte> buffer(driver::AdapterDevice::kNodeListMax);
    for (auto _ : state) {
        for (size_t size = driver::AdapterDevice::kNodeListFirst;
             size <= driver::AdapterDevice::kNodeListMax; size *= 2) {
            dev::IoResult result =
                device.Control(driver::kGetNodeList, {}, std::span(buffer).first(size));
            if (result.ok) break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FloorRawNodeListRequests)->Unit(benchmark::kMillisecond);

// Every mappable node offered, with its presence looked up by its WWPN text,
// the way the node selection list is filled.
void BM_EnumerateMappableWithPresence(benchmark::State& state) {
    auto simulator = ServeLargeFabric();
    driver::AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    size_t offered = 0;
    for (auto _ : state) {
        offered = 0;
        std::string text;
        for (int index = 0; adapter.NextMappableNode(false, index, text); ++index) {
            benchmark::DoNotOptimize(adapter.NodePresence(std::string_view(text).substr(0, 16)));
            ++offered;
        }
    }
    state.counters["nodes"] = static_cast<double>(offered);
}
BENCHMARK(BM_EnumerateMappableWithPresence)->Unit(benchmark::kMillisecond);

// Floor: the same refresh, then one pass over the list formatting each node's line.
void BM_FloorRefreshAndOnePass(benchmark::State& state) {
    auto simulator = ServeLargeFabric();
    driver::AdapterDevice adapter;
    adapter.Attach(0, 1, 2);
    for (auto _ : state) {
        adapter.RefreshNodeList();
        std::string text;
        for (const driver::NodeRecord& node : adapter.Nodes()) {
            char line[40];
            std::snprintf(line, sizeof line, "%08X%08X   %06X", node.wwpnHigh, node.wwpnLow,
                          node.fcId);
            text = line;
            benchmark::DoNotOptimize(text.data());
            benchmark::DoNotOptimize(node.flags & driver::kNodePresent);
        }
    }
}
BENCHMARK(BM_FloorRefreshAndOnePass)->Unit(benchmark::kMillisecond);

}  // namespace
