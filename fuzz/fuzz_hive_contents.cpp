// Hive contents: a hive of our header whose rows, value types and lengths and
// table layout come from the input. Opening it, loading the adapters as the
// window and pmrctl do (parameters, poll lists, bindings, LUN maps), exporting
// the configuration and the .reg text, and saving an adapter back must end in
// a result, never a crash or a hang.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "pmrctl/config/config_document.h"

namespace {

std::string g_Hive;
std::string g_Base;  // the bytes of the base hive

// A hive as the program writes it: the service key, two adapters, a binding
// with its LUN map and a poll list.
constexpr const char* kBase = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport]
"Start"=dword:00000000

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2]
"ALTOV"=dword:00000063
"DidPollList"=hex:ef,00,00,00,e8,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus1Slot2\ScsiMap]
"200000005E005301"=dword:00000005
"LunMapping200000005e005301"=hex:00,00,00,00,00,00,01,00,03,00,00,00

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\pmrport\Bus3Slot1]
)";

// Names the program reads, so that the input reaches the decoders.
constexpr const char* kNames[] = {
    "Start",   "DidPollList",      "ScsiMap",   "LunMapping200000005e005301",
    "ALTOV",   "200000005E005301", "Bus1Slot2", "200000005E005302",
    "MapLuns", "Network",          "Bus3Slot1", "InterruptCoalesce",
    "OEMCode", "pmrport",          "Services",  "LunMapping200000005e005302",
};

// Layouts of the tables beside ours: columns missing, other types, no constraints.
constexpr const char* kLayouts[] = {
    "DROP TABLE vals; CREATE TABLE vals (id INTEGER PRIMARY KEY, key, name, fold, type, data)",
    "DROP TABLE keys; CREATE TABLE keys (id INTEGER PRIMARY KEY, parent, name, fold)",
    "ALTER TABLE vals DROP COLUMN data",
    "ALTER TABLE keys RENAME COLUMN fold TO folded",
    "DROP TABLE vals",
    "DROP INDEX vals_by_key",
    "CREATE TABLE extra (x); INSERT INTO extra VALUES (1)",
    "DROP TABLE keys; CREATE VIEW keys AS SELECT 1 AS id, 0 AS parent, 'X' AS name, 'X' AS fold",
};

std::string Name(FuzzInput& in) {
    const uint32_t pick = in.Take(1);
    if (pick < 0xF0) return kNames[pick % std::size(kNames)];
    const auto bytes = in.Piece(in.Take(1) % 40);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void BindData(FuzzInput& in, sqlite3_stmt* stmt, int index) {
    switch (in.Take(1) % 5) {
        case 0:
            sqlite3_bind_int64(stmt, index, static_cast<int32_t>(in.Take(4)));
            break;
        case 1:
            sqlite3_bind_null(stmt, index);
            break;
        case 2: {
            const auto bytes = in.Piece(in.Take(1));
            sqlite3_bind_text(stmt, index, reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const auto bytes = in.Piece(in.Take(2) % 30000);
            sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        }
    }
}

void Run(sqlite3* db, const char* sql, FuzzInput& in, int arguments) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return;
    for (int i = 1; i <= arguments; ++i) {
        if (i == 3 || i == 4) {
            const std::string name = Name(in);
            sqlite3_bind_text(stmt, i, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
        } else if (i >= 5) {
            BindData(in, stmt, i);
        } else {
            sqlite3_bind_int64(stmt, i, in.Take(1) % 12);
        }
    }
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// Rows and layout changes, as the input says.
void Damage(FuzzInput& in) {
    sqlite3* db = nullptr;
    if (sqlite3_open(g_Hive.c_str(), &db) != SQLITE_OK) std::abort();
    for (int op = 0; op < 24 && !in.Empty(); ++op) {
        switch (in.Take(1) % 6) {
            case 0:  // a value: key, -, name, fold, type, data
                Run(db,
                    "INSERT OR REPLACE INTO vals (key, id, name, fold, type, data) "
                    "VALUES (?1, NULL, ?3, upper(?3), ?5, ?6)",
                    in, 6);
                break;
            case 1:  // a key: id, parent, name
                Run(db,
                    "INSERT OR REPLACE INTO keys (id, parent, name, fold) "
                    "VALUES (?1, ?2, ?3, upper(?3))",
                    in, 3);
                break;
            case 2:  // a key moved, perhaps below itself
                Run(db, "UPDATE keys SET parent = ?2 WHERE id = ?1", in, 2);
                break;
            case 3:  // a value's data and type changed
                Run(db, "UPDATE vals SET type = ?5, data = ?6 WHERE id = ?1", in, 6);
                break;
            case 4:
                Run(db, "DELETE FROM keys WHERE id = ?1", in, 1);
                break;
            default:
                sqlite3_exec(db, kLayouts[in.Take(1) % std::size(kLayouts)], nullptr, nullptr,
                             nullptr);
        }
    }
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is a place for it: every save syncs.
    char shm[] = "/dev/shm/pmr-fuzz-hive-XXXXXX";
    char tmp[] = "/tmp/pmr-fuzz-hive-XXXXXX";
    const char* dir = mkdtemp(shm) ? shm : mkdtemp(tmp);
    if (!dir) std::abort();
    g_Hive = std::string(dir) + "/registry.db";
    // The base hive is made once, checkpointed into one file, and copied for each input.
    reg::UseHive(g_Hive + ".base");
    if (!reg::ImportRegText(kBase).ok()) std::abort();
    reg::CloseHive();
    sqlite3* db = nullptr;
    if (sqlite3_open((g_Hive + ".base").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(db);
    std::ifstream base(g_Hive + ".base", std::ios::binary);
    g_Base.assign(std::istreambuf_iterator<char>(base), {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reg::CloseHive();
    for (const char* suffix : {"-wal", "-shm"}) ::unlink((g_Hive + suffix).c_str());
    std::ofstream(g_Hive, std::ios::binary | std::ios::trunc) << g_Base;

    FuzzInput in(data, size);
    Damage(in);
    reg::UseHive(g_Hive);  // opened afresh, as a new process would

    ParameterSet defaults;
    if (InitGlobals(defaults) == 0) {
        AdapterTable table = LoadAdapterTable(defaults);
        std::vector<Adapter*> adapters;
        for (auto& adapter : table.adapters) {
            adapter->ReadValues();
            adapters.push_back(adapter.get());
        }
        (void)config::ExportConfig(adapters, defaults).dump();
        if (!adapters.empty()) adapters.front()->WriteValues();
    }
    std::string text;
    (void)reg::ExportRegText("", text);
    return 0;
}
