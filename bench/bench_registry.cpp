// A save of 32 values through the registry against its floor: the same
// writes as bare SQLite statements in one transaction, then one fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_hive.h"

namespace {

// The save and read benchmarks all work on this many values, so a registry time can be set
// directly beside its floor.
constexpr int kValues = 32;

// Gives "Parameter0" to "Parameter31". The registry and floor benchmarks both take their names
// from here, so key length and order are the same on both sides.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < kValues; ++i) names.push_back("Parameter" + std::to_string(i));
    return names;
}

// A temporary hive with one adapter key, and the names of its 32 values.
struct AdapterKey {
    AdapterKey() {
        reg::CreateKey(reg::Key::LocalMachine(), "System\\Services\\pmrport\\Bus1Slot2",
                       reg::Access::kAll, key);
    }
    // Declared before the key, so that the key is destroyed first and never outlives the hive it
    // was created in.
    TempHive hive;
    reg::Key key;
    std::vector<std::string> names = Names();
};

// Each SetDword stands alone here, with no batch around the 32 of them; one FlushKey then ends the
// save.
void BM_RegistrySave32(benchmark::State& state) {
    AdapterKey adapter;
    const reg::Key& key = adapter.key;
    const auto& names = adapter.names;
    uint32_t round = 0;
    for (auto _ : state) {
        // Counts up so that every save writes a value different from the one before, starting at
        // 1.
        ++round;
        for (const auto& name : names) reg::SetDword(key, name, round);
        reg::FlushKey(key);
    }
}
BENCHMARK(BM_RegistrySave32);

void BM_RegistrySave32Batched(benchmark::State& state) {
    AdapterKey adapter;
    const reg::Key& key = adapter.key;
    const auto& names = adapter.names;
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        // The batch spans one iteration's writes, and Commit comes before FlushKey so that the
        // flush follows the finished batch.
        reg::WriteBatch batch;
        for (const auto& name : names) reg::SetDword(key, name, round);
        batch.Commit();
        reg::FlushKey(key);
    }
}
BENCHMARK(BM_RegistrySave32Batched);

void BM_RegistryRead32(benchmark::State& state) {
    AdapterKey adapter;
    const reg::Key& key = adapter.key;
    const auto& names = adapter.names;
    // The values must exist before timing starts, or the queries would measure failed lookups.
    for (const auto& name : names) reg::SetDword(key, name, 1);
    for (auto _ : state) {
        // With every value set to 1, a pass in which all queries succeed sums to 32.
        uint32_t sum = 0, value = 0;
        for (const auto& name : names)
            if (reg::QueryDword(key, name, value) == reg::kSuccess) sum += value;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RegistryRead32);

// The floor: a plain table in its own WAL database.
class Floor {
  public:
    // The steps depend on each other: the table must exist before the statements naming it can be
    // prepared, and the WAL file before it can be opened.
    Floor() {
        sqlite3_open(m_Path.c_str(), &m_Db);
        sqlite3_exec(
            m_Db,
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
            "CREATE TABLE vals (key INTEGER, name TEXT, data BLOB, PRIMARY KEY (key, name));",
            nullptr, nullptr, nullptr);
        // The primary key (key, name) makes the first save insert 32 rows under key 2 and later
        // saves update those same rows, so the table does not grow.
        sqlite3_prepare_v2(m_Db,
                           "INSERT INTO vals VALUES (2, ?1, ?2) ON CONFLICT (key, name) "
                           "DO UPDATE SET data = excluded.data",
                           -1, &m_Upsert, nullptr);
        sqlite3_prepare_v2(m_Db, "SELECT data FROM vals WHERE key = 2 AND name = ?1", -1, &m_Select,
                           nullptr);
        // A committed write ensures that the WAL file is there for the open below. Its key 0 keeps
        // the row out of the reads, which ask for key 2.
        sqlite3_exec(m_Db, "BEGIN; INSERT INTO vals VALUES (0, 'x', 0); COMMIT", nullptr, nullptr,
                     nullptr);
        // A second descriptor on the WAL, used just for fsync, so reading rights are enough.
        m_Wal = open((m_Path + "-wal").c_str(), O_RDONLY);
    }
    // The statements go before the connection, because sqlite3_close refuses to close while
    // prepared statements remain.
    ~Floor() {
        close(m_Wal);
        sqlite3_finalize(m_Upsert);
        sqlite3_finalize(m_Select);
        sqlite3_close(m_Db);
    }
    // One transaction turns the 32 upserts into a single commit. In WAL mode with synchronous
    // NORMAL a commit does not sync the log, so the fsync afterwards is what makes the save
    // durable.
    void Save(const std::vector<std::string>& names, uint32_t value) {
        sqlite3_exec(m_Db, "BEGIN", nullptr, nullptr, nullptr);
        Upsert(names, value);
        sqlite3_exec(m_Db, "COMMIT", nullptr, nullptr, nullptr);
        fsync(m_Wal);
    }
    // Without BEGIN each upsert is its own transaction: 32 commits, but still one fsync.
    void Autocommits(const std::vector<std::string>& names, uint32_t value) {
        Upsert(names, value);
        fsync(m_Wal);
    }
    uint32_t Read(const std::vector<std::string>& names) {
        uint32_t sum = 0;
        for (const auto& name : names) {
            sqlite3_bind_text(m_Select, 1, name.data(), static_cast<int>(name.size()),
                              SQLITE_STATIC);
            // The blob belongs to the statement and is valid only until the reset below, so it is
            // added to the sum first. The size test matches the four bytes Upsert binds.
            if (sqlite3_step(m_Select) == SQLITE_ROW && sqlite3_column_bytes(m_Select, 0) == 4)
                sum += *static_cast<const uint32_t*>(sqlite3_column_blob(m_Select, 0));
            sqlite3_reset(m_Select);
        }
        return sum;
    }

  private:
    void Upsert(const std::vector<std::string>& names, uint32_t value) {
        for (const auto& name : names) {
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying. That holds because
            // the name and `value` both outlive the step below.
            sqlite3_bind_text(m_Upsert, 1, name.data(), static_cast<int>(name.size()),
                              SQLITE_STATIC);
            sqlite3_bind_blob(m_Upsert, 2, &value, sizeof value, SQLITE_STATIC);
            sqlite3_step(m_Upsert);
            // A statement must be reset before it can be bound again for the next name.
            sqlite3_reset(m_Upsert);
        }
    }

    // Must stay above m_Path, whose initializer asks it for the directory. The destructor body
    // closes the database before this member is destroyed.
    TempHive m_Dir;
    std::string m_Path = m_Dir.Dir() + "/floor.db";
    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Upsert = nullptr;
    sqlite3_stmt* m_Select = nullptr;
    int m_Wal = -1;
};

void BM_FloorSave32(benchmark::State& state) {
    Floor floor;
    const auto names = Names();
    uint32_t round = 0;
    for (auto _ : state) floor.Save(names, ++round);
}
BENCHMARK(BM_FloorSave32);

void BM_FloorAutocommits32(benchmark::State& state) {
    Floor floor;
    const auto names = Names();
    uint32_t round = 0;
    for (auto _ : state) floor.Autocommits(names, ++round);
}
BENCHMARK(BM_FloorAutocommits32);

void BM_FloorRead32(benchmark::State& state) {
    Floor floor;
    const auto names = Names();
    // Fills the 32 rows before timing, so that every select finds one and the sum is 32.
    floor.Save(names, 1);
    for (auto _ : state) benchmark::DoNotOptimize(floor.Read(names));
}
BENCHMARK(BM_FloorRead32);

}  // namespace
