// pmrctl config apply of a document for 128 adapters, each with every
// parameter changed, 128 bindings and a LUN map: read the document, load the
// adapters as the window does and save each through its save path, recorded
// in the history. Beside it the floors: the same apply unrecorded (the cost of
// the history is the ratio to it), and the same registry writes done bare, one
// transaction per adapter. All start from the same hive and must leave the
// same hive behind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "driver/wwn.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "model/packed_values.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/registry/history.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "pmrctl/config/config_apply.h"
#include "pmrctl/config/config_document.h"
#include "tests/support/temp_hive.h"

namespace {

constexpr int kAdapters = 128;
constexpr int kBindings = 128;
constexpr int kMappedLuns = 16;  // the LUN map of the target at SCSI ID 0

// A value other than the built-in default that the document may hold.
uint32_t ChangedValue(const ParameterInfo& info) {
    switch (info.kind) {
        case ParameterKind::kFlag:
            return info.defaultValue ? 0 : 1;
        case ParameterKind::kLinkFlags:
            return 2;
        case ParameterKind::kMapLuns:
            return 1;
        case ParameterKind::kNumber:
            break;
    }
    if (info.field == &Parameters::HgpOffset) return kHostPointersOffset;
    return info.defaultValue + 1;
}

int Bus(int adapter) {
    return adapter / 8;
}
int Slot(int adapter) {
    return adapter % 8;
}

driver::Wwn Target(int adapter, int scsiId) {
    return {0x2000005E, 0x00530000u | uint32_t(adapter) << 8 | uint32_t(scsiId)};
}

driver::Wwn MappedLun(int n) {
    return {uint32_t(n) << 16, 0};
}

std::string DocumentText() {
    nlohmann::json parameters = nlohmann::json::object();
    for (const ParameterInfo& info : ParameterCatalogue())
        parameters[std::string(info.name)] = ChangedValue(info);
    nlohmann::json lunMap = nlohmann::json::array();
    for (int n = 0; n < kMappedLuns; ++n) {
        const driver::Wwn lun = MappedLun(n);
        lunMap.push_back({{"fc_lun", driver::FormatWwn(lun)}, {"nt_lun", n}});
    }
    nlohmann::json adapters = nlohmann::json::object();
    for (int a = 0; a < kAdapters; ++a) {
        nlohmann::json bindings = nlohmann::json::array();
        for (int id = 0; id < kBindings; ++id) {
            bindings.push_back({{"wwpn", driver::FormatWwn(Target(a, id))}, {"scsi_id", id}});
            if (id == 0) bindings.back()["lun_map"] = lunMap;
        }
        adapters[AdapterKeyName(Bus(a), Slot(a))] = {{"parameters", parameters},
                                                     {"bindings", bindings}};
    }
    return nlohmann::json{{"adapters", adapters}}.dump();
}

// One device per adapter; the target mapped LUNs are given to is present
// and reports them (the other targets are absent, as a document may bind).
std::string FabricText() {
    nlohmann::json luns = nlohmann::json::array();
    for (int n = 0; n < kMappedLuns; ++n) {
        luns.push_back({{"lun", driver::FormatWwn(MappedLun(n))},
                        {"vendor", "PELMAR"},
                        {"product", "DISK"},
                        {"revision", "1.0"}});
    }
    nlohmann::json devices = nlohmann::json::array();
    for (int a = 0; a < kAdapters; ++a) {
        char fcId[8];
        std::snprintf(fcId, sizeof fcId, "%06X", 0x10000 + a);
        devices.push_back(
            {{"number", a},
             {"bus", Bus(a)},
             {"slot", Slot(a)},
             {"nodes",
              {{{"wwpn", driver::FormatWwn(Target(a, 0))}, {"fc_id", fcId}, {"luns", luns}}}}});
    }
    return nlohmann::json{{"devices", devices}}.dump();
}

// Floor: the values the apply stores, written bare, in the order it writes them.
void WriteBare() {
    std::vector<LunMapEntry> map;
    for (int n = 0; n < kMappedLuns; ++n)
        map.push_back({MappedLun(n).low, MappedLun(n).high, uint8_t(n), 0, 0});
    const std::vector<std::byte> mapBytes = EncodeLunMap(map);
    for (int a = 0; a < kAdapters; ++a) {
        reg::WriteBatch batch;
        reg::Key key;
        reg::OpenKey(reg::Key::LocalMachine(), AdapterKeyPath(Bus(a), Slot(a)), reg::Access::kAll,
                     key);
        for (const ParameterInfo& info : ParameterCatalogue())
            reg::SetDword(key, info.storeName, ChangedValue(info));
        reg::Key scsiMap;
        reg::CreateKey(key, kScsiMapKey, reg::Access::kAll, scsiMap);
        for (int id = 0; id < kBindings; ++id)
            reg::SetDword(scsiMap, driver::FormatWwn(Target(a, id)), uint32_t(id));
        reg::SetValue(scsiMap, "LunMapping" + driver::FormatWwnLower(Target(a, 0)), reg::kBinary,
                      mapBytes);
        batch.Commit();
        reg::FlushKey(key);
    }
}

// Every adapter back to the service level, without bindings.
void Reset() {
    reg::WriteBatch batch;
    for (int a = 0; a < kAdapters; ++a) {
        reg::Key key;
        reg::OpenKey(reg::Key::LocalMachine(), AdapterKeyPath(Bus(a), Slot(a)), reg::Access::kAll,
                     key);
        reg::DeleteKey(key, kScsiMapKey);
        for (const ParameterInfo& info : ParameterCatalogue()) reg::DeleteValue(key, info.name);
    }
    batch.Commit();
}

std::string ServiceKeyText() {
    std::string text;
    reg::ExportRegText(std::string("HKEY_LOCAL_MACHINE\\") + kServiceKeyPath, text);
    return text;
}

void BM_ConfigApply(benchmark::State& state) {
    const bench::Transport devices(FabricText(), false);
    devices.Use();
    TempHive hive;
    {
        reg::Key service;
        reg::CreateKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
        reg::SetDword(service, "Start", 1);
        for (int a = 0; a < kAdapters; ++a) {
            reg::Key key;
            reg::CreateKey(service, AdapterKeyName(Bus(a), Slot(a)), reg::Access::kAll, key);
        }
    }
    const std::string text = DocumentText();
    std::string applied;
    std::string unrecorded;
    std::string bare;
    size_t changes = 0;
    bool ok = true;
    const auto apply = [&] {
        config::ConfigDocument document;
        config::DocumentError error;
        ok = ok && config::ReadConfigDocument(nlohmann::json::parse(text), document, error);
        ParameterSet defaults;
        InitGlobals(defaults);
        AdapterTable table = LoadAdapterTable(defaults);
        const config::ApplyResult result = config::ApplyConfig(document, table, defaults, false);
        ok = ok && result.ok;
        changes = result.changes.size();
    };
    // The apply as pmrctl makes it, recorded in the history; beside it the
    // same unrecorded, and the bare writes.
    bench::RunBesideFloors(
        state,
        [&] {
            const reg::AuthorScope author(reg::Author{"pmrctl", "pmrctl config apply"});
            apply();
        },
        {{"unrecorded", apply,
          [&] {
              applied = ServiceKeyText();
              Reset();
          }},
         {"bare_writes", WriteBare,
          [&] {
              unrecorded = ServiceKeyText();
              Reset();
          }}},
        Reset);
    bare = ServiceKeyText();
    if (!ok || applied != bare || unrecorded != bare || applied.empty()) {
        state.SkipWithError("the apply and the bare writes did not leave the same hive");
    }
    state.counters["changes"] = double(changes);
    state.counters["hive_bytes"] = double(applied.size());
}
BENCHMARK(BM_ConfigApply)->Apply(bench::Repeated);

}  // namespace
