// The parts of the parameters that hold more than one setting, as pmrctl
// show reports them beside the stored value: MapLuns (LUN mapping and
// automatic LUN mapping), Network and InterruptCoalesce.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model/parameter_catalogue.h"

namespace pmrctl {

// An object of the parts; null for a parameter that has none.
nlohmann::json ParameterParts(const ParameterInfo& info, const Parameters& values);
// The same as one line of text ("mtu=1514 networking=off ..."); empty for none.
std::string ParameterPartsText(const nlohmann::json& parts);

}  // namespace pmrctl
