// The adapter record against the hive: start-up defaults, reading and saving
// an adapter, and a save with bindings and a LUN change, each beside a floor
// of bare SQLite statements on a copy of the hive file (and, for the save,
// the same number of empty driver requests on the same transport).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "driver/records.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"
#include "platform/device/device.h"
#include "platform/registry/history.h"
#include "platform/registry/registry.h"
#include "sim/simulator.h"
#include "tests/support/temp_hive.h"

namespace {

// An FC LUN given as its 16 digits.
scsi::FcLun LunOf(std::string_view digits) {
    return scsi::ParseFcLun(digits).value_or(scsi::FcLun{});
}

constexpr uint32_t kPollEntries = 64;
constexpr int kLunScsiId = 5;  // the bound target whose LUN map a save changes
const std::string kLun = "0001000000000000";

// A parameter value of one of three sets: 0 is the service's (the built-in
// default), 1 and 2 both differ from it. Two-valued kinds differ in one way
// only, so they are the same in sets 1 and 2; numbers and MapLuns alternate.
uint32_t StoredValue(const ParameterInfo& info, int set) {
    const uint32_t service = info.defaultValue;
    if (set == 0) return service;
    switch (info.kind) {
        case ParameterKind::kFlag:
            return service ? 0 : 1;
        case ParameterKind::kLinkFlags:
            return service ? 0 : 2;
        case ParameterKind::kMapLuns:
            return set == 1 ? 1 : 2;  // the service default is 0
        case ParameterKind::kNumber:
            break;
    }
    return service + uint32_t(set);
}

std::vector<std::byte> PollList() {
    std::vector<std::byte> poll(kPollEntries * 4);
    for (uint32_t i = 0; i < poll.size(); ++i) poll[i] = std::byte(i);
    return poll;
}

void Fill(Parameters& into, int set) {
    for (const ParameterInfo& info : ParameterCatalogue())
        DecodeParameter(info, StoredValue(info, set), into);
}

reg::Key Create(const std::string& path) {
    reg::Key key;
    reg::CreateKey(reg::Key::LocalMachine(), path, reg::Access::kAll, key);
    return key;
}

// A temporary hive with the service key holding every parameter, and the
// adapter key Bus1Slot2 holding every parameter (set 1) and a poll list;
// with `bindings`, its ScsiMap binds nodes 2-129 to SCSI IDs 0-127.
class ModelHive {
  public:
    explicit ModelHive(bool bindings) {
        const reg::Key service = Create(kServiceKeyPath);
        reg::SetDword(service, "Start", 1);
        reg::SetDword(service, "OEMCode", 1);
        const reg::Key adapter = Create(AdapterKeyPath(bench::kBus, bench::kSlot));
        for (const ParameterInfo& info : ParameterCatalogue()) {
            reg::SetDword(service, info.name, StoredValue(info, 0));
            reg::SetDword(adapter, info.storeName, StoredValue(info, 1));
        }
        reg::SetValue(adapter, kPollListValue, reg::kBinary, PollList());
        if (bindings) {
            const reg::Key scsiMap =
                Create(AdapterKeyPath(bench::kBus, bench::kSlot) + "\\ScsiMap");
            for (int id = 0; id < bench::kBoundTargets; ++id)
                reg::SetDword(scsiMap, bench::NodeWwpnText(bench::kFirstBound + id), uint32_t(id));
        }
        reg::FlushKey(service);
    }
    // A copy of the hive beside it, for the floors' bare connection.
    std::string FloorCopy() const {
        const std::string copy = m_Hive.Dir() + "/floor.db";
        sqlite3* db = nullptr;
        sqlite3_open_v2(m_Hive.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* vacuum = nullptr;
        sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &vacuum, nullptr);
        sqlite3_bind_text(vacuum, 1, copy.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(vacuum);
        sqlite3_finalize(vacuum);
        sqlite3_close(db);
        return copy;
    }

  private:
    TempHive m_Hive;
};

// The service defaults and the benchmark's adapter, attached to its key.
struct AttachedAdapter {
    AttachedAdapter() : adapter(defaults) {
        InitGlobals(defaults);
        adapter.Attach(0, bench::kBus, bench::kSlot);
    }
    ParameterSet defaults;
    Adapter adapter;
};

// A bare connection to a copy of the hive: point lookups and upserts on the
// registry's own tables with prepared statements kept for reuse. WAL as the
// hive; synchronous=FULL makes each COMMIT sync the WAL through SQLite's own
// VFS call, the same sync FlushKey does once at the end of a save.
class BareHive {
  public:
    explicit BareHive(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &m_Db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_Db, 10000);
        sqlite3_exec(m_Db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                     nullptr);
        Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2", m_Key);
        Prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2", m_Value);
        Prepare(
            "INSERT INTO vals (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
            m_Upsert);
        Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2", m_Delete);
        Prepare("BEGIN IMMEDIATE", m_Begin);
        Prepare("COMMIT", m_Commit);
    }
    ~BareHive() {
        for (sqlite3_stmt* stmt : {m_Key, m_Value, m_Upsert, m_Delete, m_Begin, m_Commit})
            sqlite3_finalize(stmt);
        sqlite3_close(m_Db);
    }

    // One key lookup: the id of a child key, by folded name.
    int64_t Key(int64_t parent, const std::string& fold) {
        sqlite3_bind_int64(m_Key, 1, parent);
        sqlite3_bind_text(m_Key, 2, fold.data(), int(fold.size()), SQLITE_STATIC);
        int64_t id = sqlite3_step(m_Key) == SQLITE_ROW ? sqlite3_column_int64(m_Key, 0) : 0;
        sqlite3_reset(m_Key);
        return id;
    }
    // Follows folded names from the root.
    int64_t Path(const std::vector<std::string>& folds) {
        int64_t id = 1;
        for (const auto& fold : folds) id = Key(id, fold);
        return id;
    }
    // One value lookup; the first data byte, so that nothing is optimised away.
    uint32_t Value(int64_t key, const std::string& fold) {
        sqlite3_bind_int64(m_Value, 1, key);
        sqlite3_bind_text(m_Value, 2, fold.data(), int(fold.size()), SQLITE_STATIC);
        uint32_t first = 0;
        if (sqlite3_step(m_Value) == SQLITE_ROW && sqlite3_column_bytes(m_Value, 1) > 0)
            first = *static_cast<const uint8_t*>(sqlite3_column_blob(m_Value, 1));
        sqlite3_reset(m_Value);
        return first;
    }
    void Delete(int64_t key, const std::string& fold) {
        sqlite3_bind_int64(m_Delete, 1, key);
        sqlite3_bind_text(m_Delete, 2, fold.data(), int(fold.size()), SQLITE_STATIC);
        Run(m_Delete);
    }
    void Begin() { Run(m_Begin); }
    void Commit() { Run(m_Commit); }
    void Upsert(int64_t key, const std::string& name, const std::string& fold, uint32_t type,
                std::span<const std::byte> data) {
        sqlite3_bind_int64(m_Upsert, 1, key);
        sqlite3_bind_text(m_Upsert, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_Upsert, 3, fold.data(), int(fold.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_Upsert, 4, type);
        sqlite3_bind_blob(m_Upsert, 5, data.data(), int(data.size()), SQLITE_STATIC);
        Run(m_Upsert);
    }
    void UpsertDword(int64_t key, const std::string& name, const std::string& fold,
                     uint32_t value) {
        std::byte bytes[4];
        byte_order::StoreLe32(bytes, value);
        Upsert(key, name, fold, reg::kDword, bytes);
    }

  private:
    void Prepare(const char* sql, sqlite3_stmt*& stmt) {
        sqlite3_prepare_v3(m_Db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    }
    static void Run(sqlite3_stmt* stmt) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }

    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Key = nullptr;
    sqlite3_stmt* m_Value = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Delete = nullptr;
    sqlite3_stmt* m_Begin = nullptr;
    sqlite3_stmt* m_Commit = nullptr;
};

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return folded;
}

std::vector<std::string> Folds(std::string_view path) {
    std::vector<std::string> folds;
    size_t start = 0;
    for (size_t end; (end = path.find('\\', start)) != std::string_view::npos; start = end + 1)
        folds.push_back(Fold(path.substr(start, end - start)));
    folds.push_back(Fold(path.substr(start)));
    return folds;
}

// No devices: attaching an adapter finds none and sends nothing.
void UseNoDevices() {
    sim::Fabric none;
    dev::UseProvider(sim::MakeInProcessProvider(std::make_shared<sim::Simulator>(none)));
}

// ---------------------------------------------------------------------------
// InitGlobals: the service key's "Start", "OEMCode" and every parameter.
// Floor: the lookups InitGlobals makes, bare: the service key's path (4 key
// lookups), then "Start" and every value of the service read order (34).

void BM_InitGlobals(benchmark::State& state) {
    ModelHive hive(false);
    BareHive bare(hive.FloorCopy());
    const std::vector<std::string> path = Folds(kServiceKeyPath);
    std::vector<std::string> values{Fold("Start")};
    for (const ReadStep& step : ServiceReadOrder()) values.push_back(Fold(step.name));
    ParameterSet set;
    bench::RunBesideFloors(state,
                           [&] {
                               benchmark::DoNotOptimize(InitGlobals(set));
                               benchmark::DoNotOptimize(set.HgpOffset);
                           },
                           {{"lookups", [&] {
                                 const int64_t key = bare.Path(path);
                                 uint32_t sum = 0;
                                 for (const auto& fold : values) sum += bare.Value(key, fold);
                                 benchmark::DoNotOptimize(sum);
                             }}});
    state.counters["lookups"] = double(path.size() + values.size());
}
BENCHMARK(BM_InitGlobals)->Apply(bench::Repeated);

// ---------------------------------------------------------------------------
// ReadValues: every parameter and the poll list from the adapter key.
// Floor: the lookups ReadValues makes, bare: every value of the adapter read
// order (32 parameters and the poll list) and the ScsiMap key (1 key lookup).

void BM_ReadValues(benchmark::State& state) {
    ModelHive hive(false);
    BareHive bare(hive.FloorCopy());
    UseNoDevices();
    AttachedAdapter attached;
    Adapter& adapter = attached.adapter;
    const int64_t key = bare.Path(Folds(AdapterKeyPath(bench::kBus, bench::kSlot)));
    std::vector<std::string> values;
    for (const ReadStep& step : AdapterReadOrder()) values.push_back(Fold(step.name));
    const std::string scsiMap = Fold(kScsiMapKey);
    bench::RunBesideFloors(state,
                           [&] {
                               benchmark::DoNotOptimize(adapter.ReadValues());
                               benchmark::DoNotOptimize(adapter.Mapping().PollList().size());
                           },
                           {{"lookups", [&] {
                                 uint32_t sum = 0;
                                 for (const auto& fold : values) sum += bare.Value(key, fold);
                                 benchmark::DoNotOptimize(bare.Key(key, scsiMap));
                                 benchmark::DoNotOptimize(sum);
                             }}});
    state.counters["lookups"] = double(values.size() + 1);
}
BENCHMARK(BM_ReadValues)->Apply(bench::Repeated);

// A save as pmrctl and the window make it: recorded in the history.
int RecordedSave(Adapter& adapter) {
    const reg::AuthorScope author(reg::Author{"pmrctl", "pmrctl bench"});
    return adapter.WriteValues();
}

// ---------------------------------------------------------------------------
// WriteValues: every parameter differs from the service value; the values
// alternate between two sets, so each save changes what is stored.
// The save is recorded in the history, as pmrctl's and the window's are.
// Floors: the same save unrecorded (the history's cost), and the same 33
// writes (32 parameters and the poll list) as bare upserts in one
// transaction, whose commit syncs the WAL once.

void BM_WriteValues(benchmark::State& state) {
    ModelHive hive(false);
    BareHive bare(hive.FloorCopy());
    UseNoDevices();
    AttachedAdapter attached;
    Adapter& adapter = attached.adapter;
    adapter.ReadValues();

    const int64_t key = bare.Path(Folds(AdapterKeyPath(bench::kBus, bench::kSlot)));
    const auto catalogue = ParameterCatalogue();
    std::vector<std::string> names, folds;
    for (const ParameterInfo& info : catalogue) {
        names.emplace_back(info.storeName);
        folds.push_back(Fold(info.storeName));
    }
    const std::string pollName = kPollListValue, pollFold = Fold(kPollListValue);
    const std::vector<std::byte> poll = PollList();
    int set = 1, floorSet = 1;
    const auto fill = [&] {
        set = 3 - set;
        Fill(adapter, set);
    };
    bench::RunBesideFloors(
        state, [&] { benchmark::DoNotOptimize(RecordedSave(adapter)); },
        {{"unrecorded", [&] { benchmark::DoNotOptimize(adapter.WriteValues()); }, fill},
         {"writes",
          [&] {
              floorSet = 3 - floorSet;
              bare.Begin();
              for (size_t i = 0; i < catalogue.size(); ++i)
                  bare.UpsertDword(key, names[i], folds[i], StoredValue(catalogue[i], floorSet));
              bare.Upsert(key, pollName, pollFold, reg::kBinary, poll);
              bare.Commit();
          }}},
        fill);
}
BENCHMARK(BM_WriteValues)->Apply(bench::Repeated);

// ---------------------------------------------------------------------------
// A save with 128 bound targets and one LUN added to a target's map: the
// parameters, the LUN map, a rescan request to the driver and the bindings
// written back, then one flush, recorded in the history. In process and over
// the daemon's socket. Beside it the same save unrecorded.
//
// Floor: the same registry writes bare, all in one transaction whose commit
// syncs the WAL once (32 parameters and the poll list rewritten unchanged, the
// 12-byte LUN map added, 128 bindings rewritten unchanged), and the one
// request the save sends (the rescan) as an empty request on the same
// transport. A lower bound: the save must commit the LUN map before it asks
// for the rescan, so it cannot be one transaction.

std::string LunMapValueName() {
    const uint64_t wwpn = bench::NodeWwpn(bench::kFirstBound + kLunScsiId);
    return "LunMapping" + driver::FormatWwnLower({uint32_t(wwpn >> 32), uint32_t(wwpn)});
}

void BM_SaveBindingsAndLun(benchmark::State& state) {
    if (!bench::UseTransport(state)) return;
    ModelHive hive(true);
    BareHive bare(hive.FloorCopy());
    AttachedAdapter attached;
    Adapter& adapter = attached.adapter;
    adapter.ReadValues();
    const reg::Key scsiMapKey = Create(AdapterKeyPath(bench::kBus, bench::kSlot) + "\\ScsiMap");
    const std::string lunName = LunMapValueName(), lunFold = Fold(lunName);

    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    const int64_t key = bare.Path(Folds(AdapterKeyPath(bench::kBus, bench::kSlot)));
    const int64_t scsiMap = bare.Key(key, Fold(kScsiMapKey));
    const auto catalogue = ParameterCatalogue();
    std::vector<std::string> names, folds;
    for (const ParameterInfo& info : catalogue) names.emplace_back(info.storeName);
    names.emplace_back(kPollListValue);
    for (int id = 0; id < bench::kBoundTargets; ++id)
        names.push_back(bench::NodeWwpnText(bench::kFirstBound + id));
    for (const auto& name : names) folds.push_back(Fold(name));
    const std::vector<std::byte> poll = PollList(), lunMap(12, std::byte{1});
    const size_t bindings = catalogue.size() + 1;

    // The LUN goes again, so that each add is a change.
    const auto removeLun = [&] {
        reg::DeleteValue(scsiMapKey, lunName);
        adapter.SetAddLun(LunOf(kLun), kLunScsiId, 1);
    };
    bench::RunBesideFloors(
        state, [&] { benchmark::DoNotOptimize(RecordedSave(adapter)); },
        {{"unrecorded", [&] { benchmark::DoNotOptimize(adapter.WriteValues()); }, removeLun},
         {"bare",
          [&] {
              bare.Begin();
              for (size_t i = 0; i < catalogue.size(); ++i)
                  bare.UpsertDword(key, names[i], folds[i], StoredValue(catalogue[i], 1));
              bare.Upsert(key, names[catalogue.size()], folds[catalogue.size()], reg::kBinary,
                          poll);
              bare.Upsert(scsiMap, lunName, lunFold, reg::kBinary, lunMap);
              for (size_t i = bindings; i < names.size(); ++i)
                  bare.UpsertDword(scsiMap, names[i], folds[i], uint32_t(i - bindings));
              bare.Commit();
              benchmark::DoNotOptimize(device.Control(driver::kRescan, {}, {}));
          },
          [&] { bare.Delete(scsiMap, lunFold); }}},
        removeLun);
    dev::UseProvider(nullptr);
}
BENCHMARK(BM_SaveBindingsAndLun)->Apply(bench::BothTransports);

}  // namespace
