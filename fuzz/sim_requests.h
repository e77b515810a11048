// Runs requests, taken from fuzzer bytes, against a simulator: every
// request code, any input, output and data sizes.
#pragma once

#include <iterator>
#include <memory>
#include <vector>

#include "driver/records.h"
#include "fuzz/fuzz_input.h"
#include "sim/simulator.h"

inline void RunRequests(sim::Simulator& simulator, FuzzInput& input) {
    const std::vector<int> devices = simulator.DeviceNumbers();
    if (devices.empty()) return;
    for (int n : devices) simulator.Open(n);
    for (int count = 0; count < 64 && !input.Empty(); ++count) {
        const int device = devices[input.Take(1) % devices.size()];
        const uint32_t pick = input.Take(1);
        constexpr size_t kCodes = std::size(driver::kRequestNames);
        const uint32_t code =
            pick < kCodes * 16 ? driver::kRequestNames[pick % kCodes].code : input.Take(4);
        std::vector<std::byte> in(input.Take(2) % 4096);
        auto given = input.Piece(in.size());
        std::copy(given.begin(), given.end(), in.begin());
        std::vector<std::byte> out(input.Take(2) % 16384);
        std::vector<std::byte> data(input.Take(2) % 16384);
        simulator.Control(device, code, in, out, data);
        // The same block as input and output, as pass-through uses it.
        if (in.size() <= out.size()) {
            std::copy(in.begin(), in.end(), out.begin());
            simulator.Control(device, code, std::span(out).first(in.size()), out, data);
        }
    }
    for (int n : devices) simulator.Close(n);
    simulator.ReadJournal(true);
}
