// The configuration document of pmrctl config: per adapter the parameters
// that differ from the service level, the poll list, the bindings and their
// LUN maps, and the service-level values, as JSON. Reading checks every
// field; the first fault is named by its JSON pointer.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/parameter_catalogue.h"

namespace config {

// The document's "schema_version"; a document without one is read as this.
inline constexpr int kDocumentVersion = 1;

struct LunMapEntryConfig {
    scsi::FcLun fcLun;
    int ntLun = 0;
    friend bool operator==(const LunMapEntryConfig&, const LunMapEntryConfig&) = default;
};

// A target's LUN map: switched off (the disabled marker), or its entries.
struct LunMapConfig {
    bool disabled = false;
    std::vector<LunMapEntryConfig> entries;
    friend bool operator==(const LunMapConfig&, const LunMapConfig&) = default;
};

struct BindingConfig {
    driver::Wwn wwpn;
    int scsiId = 0;
    std::optional<LunMapConfig> lunMap;  // none: the stored map stays as it is
};

// Stored values by catalogue parameter, in catalogue order.
using ParameterValues = std::map<const ParameterInfo*, uint32_t>;

// A member that the document leaves out stays as the hive has it.
struct AdapterConfig {
    std::string name;     // as the document writes it
    std::string pointer;  // "/adapters/<name>"
    std::optional<ParameterValues> parameters;
    std::optional<std::vector<uint32_t>> pollList;
    std::optional<std::vector<BindingConfig>> bindings;
};

struct ConfigDocument {
    std::optional<ParameterValues> service;
    std::vector<AdapterConfig> adapters;
};

struct DocumentError {
    std::string pointer;  // where the fault is: "/adapters/Bus1Slot4/poll_list/3"
    std::string message;
};

// Reads a parsed document; false and `error` at its first fault.
bool ReadConfigDocument(const nlohmann::json& document, ConfigDocument& out, DocumentError& error);

// The document of `adapters` (values read) and the service level `defaults`;
// each adapter named by its key, or `byWwpn` by its port WWN where it has one.
nlohmann::ordered_json ExportConfig(std::span<Adapter* const> adapters,
                                    const ParameterSet& defaults, bool byWwpn = false);

// A JSON pointer's reference token: "~" as "~0", "/" as "~1".
std::string PointerToken(std::string_view name);

}  // namespace config
