// Every simulator request with hostile inputs, on the demo fabric.
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/sim_requests.h"

namespace {
// Kept across inputs, so state that one run leaves in the simulator is there for the next.
std::unique_ptr<sim::Simulator> g_Simulator;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sim::Fabric fabric;
    std::string error;
    // Without a fabric there would be no simulator, and every run would dereference a null
    // pointer.
    if (!sim::LoadFabric(PMR_SOURCE_DIR "/demo/fabric.json", fabric, error)) std::abort();
    g_Simulator = std::make_unique<sim::Simulator>(std::move(fabric));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    RunRequests(*g_Simulator, input);
    return 0;
}
