// The driver channel's largest node list, in process and over the daemon's
// socket: refreshing it, beside its floors (the binding dialog's walk of it
// is measured with that dialog).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "driver/adapter_device.h"
#include "platform/device/device.h"

namespace {

// 8 KiB doubled up to 2 MiB.
constexpr int kRefreshRequests = 9;

dev::Device OpenDevice() {
    uint32_t error = 0;
    return dev::Device::Open("\\\\.\\pmrport_0:", error);
}

// Floors: as many requests as a refresh sends with nothing in or out
// ("empty"), and the same nine node-list requests sent straight through the
// device layer into one buffer kept across iterations ("bytes": the 2 MiB
// moved, but no allocation, no index, no carry-over of mapped bytes).
void BM_RefreshNodeList2MiB(benchmark::State& state) {
    if (!bench::UseTransport(state)) return;
    driver::AdapterDevice adapter;
    adapter.Attach(0, bench::kBus, bench::kSlot);
    dev::Device device = OpenDevice();
    std::vector<std::byte> buffer(driver::AdapterDevice::kNodeListMax);
    bench::RunBesideFloors(
        state,
        [&] {
            adapter.RefreshNodeList();
            benchmark::DoNotOptimize(adapter.Nodes().data());
        },
        {{"empty",
          [&] {
              for (int i = 0; i < kRefreshRequests; ++i)
                  benchmark::DoNotOptimize(device.Control(driver::kRescan, {}, {}));
          }},
         {"bytes", [&] {
              for (size_t size = driver::AdapterDevice::kNodeListFirst;
                   size <= driver::AdapterDevice::kNodeListMax; size *= 2) {
                  if (device.Control(driver::kGetNodeList, {}, std::span(buffer).first(size)).ok)
                      break;
              }
              benchmark::DoNotOptimize(buffer.data());
          }}});
    state.counters["nodes"] = double(adapter.Nodes().size());
}
BENCHMARK(BM_RefreshNodeList2MiB)->Apply(bench::BothTransports);

}  // namespace
