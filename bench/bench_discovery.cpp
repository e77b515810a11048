// LUN discovery as the LUN mapping dialog runs it, in process and over the
// daemon's socket, beside the floor of as many empty requests on the same
// transport ("empty") and of the same pass-through requests sent bare
// ("bytes": one record and one buffer reused, nothing parsed or kept).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "bench/pass_through_floor.h"
#include "driver/adapter_device.h"
#include "driver/lun_discovery.h"
#include "platform/bytes/byte_order.h"
#include "platform/device/device.h"

namespace {

// A discovery of `node` beside its floors: `inquiries` INQUIRY of 256 bytes,
// after one 8 KiB REPORT LUNS when `reportLuns`.
void Discover(benchmark::State& state, uint32_t node, bool reportLuns, int inquiries) {
    if (!bench::UseTransport(state)) return;
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    driver::AdapterDevice adapter;
    adapter.Attach(0, bench::kBus, bench::kSlot);
    const uint32_t fcId = bench::NodeFcId(node);
    const int requests = inquiries + (reportLuns ? 1 : 0);
    const auto report = bench::PassThroughRecord(fcId, bench::kReportLuns, 8192);
    auto inquiry = bench::PassThroughRecord(fcId, bench::kInquiry, 256);
    std::array<std::byte, 76> reply;
    std::vector<std::byte> data(8192);
    size_t found = 0;
    bench::RunBesideFloors(
        state,
        [&] {
            auto luns = driver::DiscoverLuns(adapter, fcId, reportLuns);
            found = luns.size();
            benchmark::DoNotOptimize(luns.data());
        },
        {{"empty",
          [&] {
              for (int i = 0; i < requests; ++i)
                  benchmark::DoNotOptimize(device.Control(driver::kRescan, {}, {}));
          }},
         {"bytes", [&] {
              if (reportLuns) device.Control(driver::kScsiPassThrough, report, reply, data);
              for (int lun = 0; lun < inquiries; ++lun) {
                  byte_order::StoreLe32(&inquiry[8], uint32_t(lun) << 16);
                  device.Control(driver::kScsiPassThrough, inquiry, reply,
                                 std::span(data).first(256));
              }
              benchmark::DoNotOptimize(data.data());
          }}});
    state.counters["luns"] = double(found);
    state.counters["requests"] = requests;
}

// One REPORT LUNS listing 1,023 LUNs, then an INQUIRY to each.
void BM_DiscoverReportedLuns(benchmark::State& state) {
    Discover(state, bench::kLunTarget, true, bench::kReportedLuns);
}
BENCHMARK(BM_DiscoverReportedLuns)->Apply(bench::BothTransports);

// REPORT LUNS off: an INQUIRY to each of the 256 probed LUNs.
void BM_DiscoverProbedLuns(benchmark::State& state) {
    Discover(state, bench::kProbeTarget, false, driver::kProbedLuns);
}
BENCHMARK(BM_DiscoverProbedLuns)->Apply(bench::BothTransports);

}  // namespace
