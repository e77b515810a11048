// The fabric loader on any text; a fabric that loads then answers every
// request, with inputs taken from the same bytes.
#include <string>

#include "fuzz/sim_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Fabric fabric;
    std::string error;
    if (!sim::ParseFabric(AsText(data, size), "fuzz.json", fabric, error)) return 0;
    sim::Simulator simulator(std::move(fabric));
    FuzzInput input(data, size);
    RunRequests(simulator, input);
    return 0;
}
