// Simulated fabrics for tests: parsed from JSON, a parse error fails the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "sim/simulator.h"

namespace test_support {

inline sim::Fabric ParseFabricOrFail(std::string_view json) {
    sim::Fabric fabric;
    std::string error;
    EXPECT_TRUE(sim::ParseFabric(json, "test.json", fabric, error)) << error;
    return fabric;
}

inline std::shared_ptr<sim::Simulator> MakeSimulator(std::string_view json) {
    return std::make_shared<sim::Simulator>(ParseFabricOrFail(json));
}

}  // namespace test_support
