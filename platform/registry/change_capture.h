// Collects what a transaction changes in the key tree, as SQLite reports each
// row before it is written, and records it as a change set just before the
// transaction commits.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/history.h"

namespace reg::detail {

class Hive;

class ChangeCapture {
  public:
    void Install(sqlite3* db);
    // Writes the change set of the open transaction, when it changed
    // anything; a failure fails the transaction.
    Status Record(Hive& hive);
    // After the commit: tells the observer. After a rollback: forgets.
    void Published();
    void Forget();
    int64_t LastRecorded() const { return m_LastRecorded; }

    // Creates the history tables when `create`; false when they are not there.
    static bool TablesReady(Hive& hive, bool create);

  private:
    struct Entry {
        int64_t key = 0;
        std::optional<std::string> name;  // nullopt: the key row itself
        ValueImage before;
        ValueImage after;
    };
    struct KeyRow {
        int64_t parent = 0;
        std::string name;
    };
    static void OnRow(void* self, sqlite3* db, int op, const char* database, const char* table,
                      sqlite3_int64 oldRow, sqlite3_int64 newRow);
    void OnValue(sqlite3* db, int op, sqlite3_int64 oldRow, sqlite3_int64 newRow);
    void OnKey(sqlite3* db, int op, sqlite3_int64 oldRow, sqlite3_int64 newRow);
    Entry& Touch(int64_t key, std::optional<std::string> name, std::string fold,
                 const ValueImage& before);
    void ClearEntries();
    bool PathOf(Hive& hive, int64_t key, std::string& path);
    Status Prune(Hive& hive, int64_t newest);

    std::map<std::pair<int64_t, std::string>, size_t> m_Index;  // (key, fold or "\n") -> entry
    std::vector<Entry> m_Entries;
    std::map<int64_t, KeyRow> m_Deleted;     // key rows deleted in this transaction
    std::map<int64_t, std::string> m_Paths;  // key paths found while recording
    std::optional<ChangeSet> m_Recorded;
    int64_t m_LastRecorded = 0;
    bool m_TablesSeen = false;  // the history tables exist in this connection's hive
};

}  // namespace reg::detail
