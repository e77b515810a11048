/*
 * Times an operation and its floors with a steady clock and turns the sums into counters. Each
 * iteration prepares and times the operation, then does the same for each floor in list order.
 * Only the operation's seconds go to the benchmark as iteration time, so a benchmark using this
 * must be registered with manual time, as Repeated and BothTransports do.
 */
#include "bench/beside_floor.h"

#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void RunBesideFloors(benchmark::State& state, const std::function<void()>& operation,
                     const std::vector<Floor>& floors, const std::function<void()>& prepare) {
    double total = 0;
    std::vector<double> floorTotals(floors.size(), 0.0);
    for (auto _ : state) {
        if (prepare) prepare();
        const double seconds = Seconds(operation);
        state.SetIterationTime(seconds);
        total += seconds;
        for (size_t i = 0; i < floors.size(); ++i) {
            if (floors[i].prepare) floors[i].prepare();
            floorTotals[i] += Seconds(floors[i].run);
        }
    }
    const double iterations = double(state.iterations());
    for (size_t i = 0; i < floors.size(); ++i) {
        // If over 1,000 iterations the operation takes 6 s and a floor 2 s, the floor's counters
        // are 2000 us and a ratio of 3.
        state.counters[floors[i].name + "_us"] = floorTotals[i] * 1e6 / iterations;
        // A floor too short for the clock to register gives ratio 0 instead of a division by zero.
        state.counters[floors[i].name + "_ratio"] = floorTotals[i] > 0 ? total / floorTotals[i] : 0;
    }
}

void Repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

void BothTransports(benchmark::internal::Benchmark* benchmark) {
    Repeated(benchmark->ArgName("socket")->Arg(0)->Arg(1));
}

}  // namespace bench
