// Runs an operation and its floors in turn in every iteration, so that both
// meet the same load on a shared machine. The benchmark's time is the
// operation's (manual time); each floor is reported as a counter in
// microseconds per iteration, with the operation's ratio to it.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Floor {
    std::string name;                    // counter names NAME_us and NAME_ratio
    std::function<void()> run;           // timed
    std::function<void()> prepare = {};  // untimed, before each run
};

// `prepare` runs untimed before each run of `operation`.
void RunBesideFloors(benchmark::State& state, const std::function<void()>& operation,
                     const std::vector<Floor>& floors, const std::function<void()>& prepare = {});

// Registers a benchmark for both transports (argument "socket" 0 and 1), with
// manual time and the median of three repetitions.
void BothTransports(benchmark::internal::Benchmark* benchmark);
// The same settings for a benchmark without transport argument.
void Repeated(benchmark::internal::Benchmark* benchmark);

}  // namespace bench
