// The hive file behind the registry: one SQLite connection per process,
// opened on first use, with its prepared statements kept for reuse.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/registry/change_capture.h"
#include "platform/registry/registry.h"

namespace reg::detail {

inline constexpr int64_t kRootId = 1;

struct KeyAccess {
    static Key Make(int64_t id, Access access, uint64_t hive) { return Key(id, access, hive); }
    static uint64_t HiveOf(const Key& key) { return key.m_Hive; }
};

// One use of a cached prepared statement; reset and unbound when it ends.
// Bound text and blobs are not copied: they must outlive the use.
class Query {
  public:
    explicit Query(sqlite3_stmt* stmt) : m_Stmt(stmt) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, int64_t value);
    Query& Bind(int index, std::string_view text);
    Query& Bind(int index, std::span<const std::byte> blob);
    int Step() { return sqlite3_step(m_Stmt); }

    int64_t Int(int column) const { return sqlite3_column_int64(m_Stmt, column); }
    std::string_view Text(int column) const;
    std::span<const std::byte> Blob(int column) const;

  private:
    sqlite3_stmt* m_Stmt;
};

class Hive {
  public:
    // The hive of this process, for the path of HivePath().
    static Hive& Current();

    // Prepares the hive for reading: kSuccess also when the file does not
    // exist yet (then Exists() is false and the registry is empty).
    Status ForRead();
    // Prepares the hive for writing: kAccessDenied when the file or its
    // directory cannot be written. With `create`, a missing hive is created.
    Status ForWrite(bool create);

    bool Exists() const { return m_Db != nullptr; }
    uint64_t Generation() const { return m_Generation; }
    sqlite3* Db() const { return m_Db; }

    // `sql` is a string literal: the cache keeps a view of it.
    Query Prepare(const char* sql);
    // Maps a failed SQLite call to a registry status and records the message.
    Status Failure(int rc, bool writing);
    Status Refuse(Status status, std::string message);
    Status Sync();

    const std::string& Path();
    void Switch(const std::string& path);
    void Close();
    const std::string& LastError() const { return m_LastError; }
    // The first failure met inside the open transaction since it began.
    Status WriteFailure() const { return m_WriteFailure; }
    void ForgetWriteFailure() { m_WriteFailure = kSuccess; }
    ChangeCapture& Capture() { return m_Capture; }
    // COMMIT with the change set of the transaction recorded in it.
    Status CommitRecorded();
    // ROLLBACK, forgetting what the transaction changed.
    void RollBack();

  private:
    enum class State { kUnknown, kMissing, kOpen, kBad };
    Status Probe();
    Status Create();
    Status Configure();
    bool DirectoryWritable() const;

    std::string m_Path;
    bool m_HavePath = false;
    State m_State = State::kUnknown;
    sqlite3* m_Db = nullptr;
    bool m_Writable = false;
    long m_Pid = 0;
    uint64_t m_Generation = 1;
    std::unordered_map<std::string_view, sqlite3_stmt*> m_Statements;  // by SQL text
    std::string m_LastError;
    std::string m_BadReason;
    Status m_WriteFailure = kSuccess;
    ChangeCapture m_Capture;
};

// A write transaction, or nothing when one is already open (an import runs
// many operations in one). Rolls back unless committed.
class WriteTransaction {
  public:
    explicit WriteTransaction(Hive& hive) : m_Hive(hive) {}
    ~WriteTransaction();
    Status Begin();
    Status Commit();

  private:
    Hive& m_Hive;
    bool m_Owner = false;
};

// ASCII upper case: the form names are compared and ordered by.
std::string Fold(std::string_view name);

}  // namespace reg::detail
