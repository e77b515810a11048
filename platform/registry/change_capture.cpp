// Turns the row writes that SQLite reports on a connection into one change set per transaction.
// OnRow passes rows of vals and keys to OnValue and OnKey, and Touch folds repeated writes of one
// value or key into a single entry with its first and last state. Record runs while the
// transaction is still open, since it writes the history through the same connection; Published
// belongs after a commit and Forget after a rollback. The macro comes before the includes because
// sqlite3.h declares the preupdate functions only when it is defined.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "platform/registry/change_capture.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/registry/history_packing.h"
#include "platform/registry/hive.h"

namespace reg {
// The observer of recorded sets, kept by history.cpp.
void TellChangeObserver(const ChangeSet& set);
}  // namespace reg

namespace reg::detail {
namespace {

// AUTOINCREMENT keeps the ids of pruned sets from being given out again, so ids keep growing and
// the id ranges used by Record and Prune stay in order of time. history_values has no rowid: its
// rows lie sorted by (change_set, seq), which makes reading one set a single range.
constexpr const char* kHistoryTables = R"sql(
CREATE TABLE IF NOT EXISTS history_sets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    uid INTEGER NOT NULL,
    user TEXT NOT NULL,
    program TEXT NOT NULL,
    command TEXT NOT NULL,
    state INTEGER NOT NULL,
    confirm_by INTEGER NOT NULL,
    waiter INTEGER NOT NULL DEFAULT 0,
    undoes INTEGER NOT NULL,
    undone_by INTEGER NOT NULL DEFAULT 0,
    value_count INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS history_values (
    change_set INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    key TEXT NOT NULL,
    packed BLOB NOT NULL,
    PRIMARY KEY (change_set, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_settings (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
)sql";

constexpr const char* kKeyEntry = "\n";  // no value name holds a line break in its fold

// Falls back to text such as "uid 1000" when the user has no entry or the entry does not fit the
// buffer. pw_name points into that buffer, so it is copied into the returned string.
std::string UserName(uid_t uid) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return "uid " + std::to_string(uid);
}

// The text is fetched before its size, since fetching may convert the value and change the byte
// count. NULL becomes an empty string.
std::string ColumnText(sqlite3_value* value) {
    const auto* text = sqlite3_value_text(value);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_value_bytes(value)))
                : std::string();
}

// Type and data of a values row, seen old or new.
ValueImage ValueRow(sqlite3* db, bool old, int64_t row) {
    // SQLite owns the value returned here and it ends with the hook call, so whatever must last is
    // copied out of it.
    auto column = [&](int index) {
        sqlite3_value* value = nullptr;
        if (old)
            sqlite3_preupdate_old(db, index, &value);
        else
            sqlite3_preupdate_new(db, index, &value);
        return value;
    };
    ValueImage image;
    image.present = true;
    image.position = row;
    // Columns count from 0 in table order: id, key, name, fold, type, data.
    image.type = static_cast<uint32_t>(sqlite3_value_int64(column(4)));
    sqlite3_value* data = column(5);
    // For an empty blob the pointer is null and the size 0, so an empty range is assigned.
    const auto* bytes = static_cast<const std::byte*>(sqlite3_value_blob(data));
    image.data.assign(bytes, bytes + sqlite3_value_bytes(data));
    return image;
}

}  // namespace

// Looks for one table on behalf of the three, which are made together. With create set it must run
// inside the caller's write transaction, so that a rollback takes the tables away along with the
// rows.
bool ChangeCapture::TablesReady(Hive& hive, bool create) {
    if (hive.Capture().m_TablesSeen) return true;
    Query probe = hive.Prepare("SELECT 1 FROM sqlite_master WHERE name = 'history_values'");
    if (probe.Step() != SQLITE_ROW && (!create || sqlite3_exec(hive.Db(), kHistoryTables, nullptr,
                                                               nullptr, nullptr) != SQLITE_OK))
        return false;
    // Tables made in a transaction rolled back are gone again: only those
    // found are remembered.
    hive.Capture().m_TablesSeen = probe.Int(0) == 1;
    return true;
}

// The hook keeps this pointer, so the object has to stay at its address for as long as the
// connection can write. The flag is reset because a new connection may belong to a hive without
// history tables.
void ChangeCapture::Install(sqlite3* db) {
    m_TablesSeen = false;
    sqlite3_preupdate_hook(db, &ChangeCapture::OnRow, this);
}

void ChangeCapture::OnRow(void* self, sqlite3* db, int op, const char* database, const char* table,
                          sqlite3_int64 oldRow, sqlite3_int64 newRow) {
    // The author is looked up for each row, so rows written while none is set leave no entry.
    // Tables of attached or temporary databases are passed over, and Record's own inserts match
    // neither table name below.
    if (!CurrentAuthor() || std::strcmp(database, "main") != 0) return;
    auto* capture = static_cast<ChangeCapture*>(self);
    if (std::strcmp(table, "vals") == 0) capture->OnValue(db, op, oldRow, newRow);
    if (std::strcmp(table, "keys") == 0) capture->OnKey(db, op, oldRow, newRow);
}

// The index maps (key, fold) to a place in m_Entries, and before counts only when the entry is
// new. A value going 1, 2, 3 in one transaction calls this twice: the second call finds the entry
// with before 1, and the caller sets after to 3. The reference holds until the next call, since
// push_back may move the entries.
ChangeCapture::Entry& ChangeCapture::Touch(int64_t key, std::optional<std::string> name,
                                           std::string fold, const ValueImage& before) {
    auto [at, added] = m_Index.try_emplace({key, std::move(fold)}, m_Entries.size());
    if (added) m_Entries.push_back({key, std::move(name), before, before});
    return m_Entries[at->second];
}

namespace {

// True for an update that writes a row again as it was.
bool Unchanged(sqlite3* db, int op, sqlite3_int64 oldRow, sqlite3_int64 newRow) {
    if (op != SQLITE_UPDATE || oldRow != newRow) return false;
    // These are the key, type and data columns.
    for (int column : {1, 4, 5}) {
        sqlite3_value* before = nullptr;
        sqlite3_value* after = nullptr;
        sqlite3_preupdate_old(db, column, &before);
        sqlite3_preupdate_new(db, column, &after);
        // Equal sizes are established before memcmp, which would otherwise read past the shorter
        // blob; size 0 skips it, as the pointers may then be null.
        const int size = sqlite3_value_bytes(before);
        if (sqlite3_value_type(before) != sqlite3_value_type(after) ||
            size != sqlite3_value_bytes(after))
            return false;
        const void* a = sqlite3_value_blob(before);
        const void* b = sqlite3_value_blob(after);
        if (size > 0 && std::memcmp(a, b, static_cast<size_t>(size)) != 0) return false;
    }
    return true;
}

}  // namespace

void ChangeCapture::OnValue(sqlite3* db, int op, sqlite3_int64 oldRow, sqlite3_int64 newRow) {
    // Its entry, if any, already holds this state as its after.
    if (Unchanged(db, op, oldRow, newRow)) return;
    sqlite3_value* value = nullptr;
    const bool hasOld = op != SQLITE_INSERT;
    // SQLite has no old row for an insert and no new row for a delete, so the identity is read
    // from the old row where there is one.
    if (hasOld)
        sqlite3_preupdate_old(db, 1, &value);
    else
        sqlite3_preupdate_new(db, 1, &value);
    const int64_t key = sqlite3_value_int64(value);
    std::string name;
    std::string fold;
    auto text = [&](int index, std::string& out) {
        sqlite3_value* column = nullptr;
        if (hasOld)
            sqlite3_preupdate_old(db, index, &column);
        else
            sqlite3_preupdate_new(db, index, &column);
        out = ColumnText(column);
    };
    text(2, name);
    text(3, fold);
    // An absent image stands for "not there": before an insert, and after a delete. A value
    // deleted and inserted again under the same fold meets its first entry, which then spans both
    // steps.
    const ValueImage before = hasOld ? ValueRow(db, true, oldRow) : ValueImage{};
    Entry& entry = Touch(key, name, fold, before);
    entry.after = op == SQLITE_DELETE ? ValueImage{} : ValueRow(db, false, newRow);
}

void ChangeCapture::OnKey(sqlite3* db, int op, sqlite3_int64 oldRow, sqlite3_int64 newRow) {
    const bool deleting = op == SQLITE_DELETE;
    sqlite3_value* parent = nullptr;
    sqlite3_value* name = nullptr;
    if (deleting) {
        sqlite3_preupdate_old(db, 1, &parent);
        sqlite3_preupdate_old(db, 2, &name);
    } else {
        sqlite3_preupdate_new(db, 1, &parent);
        sqlite3_preupdate_new(db, 2, &name);
    }
    const int64_t id = deleting ? oldRow : newRow;
    // The image of a key holds just its presence and row id; type and data stay at their defaults.
    ValueImage there;
    there.present = true;
    there.position = id;
    // Once the row is gone the keys table can no longer name it, so PathOf needs this copy to
    // build the paths of deleted keys and of their values.
    if (deleting) m_Deleted[id] = {sqlite3_value_int64(parent), ColumnText(name)};
    Entry& entry = Touch(id, std::nullopt, kKeyEntry, deleting ? there : ValueImage{});
    entry.after = deleting ? ValueImage{} : there;
}

// Climbs from the key to the root collecting names, then joins them in reverse: C, B, A becomes
// A\B\C, and the root itself gives an empty path. The result is cached, so many values of one key
// cost one climb. Returns false when a key on the way is in neither m_Deleted nor the table.
bool ChangeCapture::PathOf(Hive& hive, int64_t key, std::string& path) {
    if (auto known = m_Paths.find(key); known != m_Paths.end()) {
        path = known->second;
        return true;
    }
    const int64_t asked = key;
    std::vector<std::string> names;
    for (int depth = 0; key != kRootId; ++depth) {
        if (depth > 512) return false;  // keys that loop
        auto deleted = m_Deleted.find(key);
        // A deleted key may hang below one that still exists, so each step chooses its source
        // anew.
        if (deleted != m_Deleted.end()) {
            names.push_back(deleted->second.name);
            key = deleted->second.parent;
            continue;
        }
        Query query = hive.Prepare("SELECT parent, name FROM keys WHERE id = ?1");
        if (query.Bind(1, key).Step() != SQLITE_ROW) return false;
        names.emplace_back(query.Text(1));
        key = query.Int(0);
    }
    path.clear();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path += (path.empty() ? "" : "\\") + *name;
    m_Paths.emplace(asked, path);
    return true;
}

// Reduces the entries to net changes and writes them with the set row, the undone marks and the
// pruning, all inside the caller's transaction. m_Recorded is filled at the very end, so a failure
// leaves Published nothing to tell.
Status ChangeCapture::Record(Hive& hive) {
    const std::optional<Author>& author = CurrentAuthor();
    m_Recorded.reset();
    if (!author || m_Entries.empty()) {
        ClearEntries();
        return kSuccess;
    }
    ChangeSet set;
    for (Entry& entry : m_Entries) {
        // A value that ended as it began, such as 1, 2, 1 in the same row, is no change.
        if (entry.before == entry.after) continue;
        ChangedValue value{"", entry.name, std::move(entry.before), std::move(entry.after)};
        // A key created and deleted again in one transaction left no trace.
        if (!PathOf(hive, entry.key, value.key)) continue;
        set.values.push_back(std::move(value));
    }
    // Has to wait until the loop is done, because PathOf reads m_Deleted.
    ClearEntries();
    if (set.values.empty()) return kSuccess;
    if (!TablesReady(hive, true)) return hive.Failure(sqlite3_errcode(hive.Db()), true);

    set.time = static_cast<int64_t>(std::time(nullptr));
    set.uid = static_cast<uint32_t>(getuid());
    set.user = UserName(getuid());
    set.program = author->program;
    set.command = author->command;
    set.confirmBy = author->confirmBy;
    set.undoes = author->undoes;
    set.state = set.confirmBy ? SetState::kPending : SetState::kStanding;
    set.valueCount = set.values.size();
    {
        Query insert = hive.Prepare(
            "INSERT INTO history_sets (time, uid, user, program, command, state, confirm_by, "
            "undoes, value_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        insert.Bind(1, set.time)
            .Bind(2, int64_t{set.uid})
            .Bind(3, set.user)
            .Bind(4, set.program)
            .Bind(5, set.command)
            .Bind(6, static_cast<int64_t>(set.state))
            .Bind(7, set.confirmBy)
            .Bind(8, set.undoes)
            .Bind(9, static_cast<int64_t>(set.valueCount));
        // The set row goes first, as its new id is the change_set of the value rows.
        if (int rc = insert.Step(); rc != SQLITE_DONE) return hive.Failure(rc, true);
        set.id = sqlite3_last_insert_rowid(hive.Db());
    }
    // One row a key, its values packed, the keys in the order first met.
    std::vector<std::vector<ChangedValue>> byKey;
    {
        // The map finds a key's group while byKey keeps the order: changes in B, A, B give the
        // group B with two values, then A with one.
        std::map<std::string, size_t> index;
        for (ChangedValue& value : set.values) {
            auto [at, added] = index.try_emplace(value.key, byKey.size());
            if (added) byKey.emplace_back();
            byKey[at->second].push_back(std::move(value));
        }
    }
    set.values.clear();
    std::vector<std::byte> packed;
    int64_t seq = 0;
    for (std::vector<ChangedValue>& values : byKey) {
        packed.clear();
        PackValues(values, packed);
        Query insert = hive.Prepare(
            "INSERT INTO history_values (change_set, seq, key, packed) VALUES (?1, ?2, ?3, ?4)");
        insert.Bind(1, set.id).Bind(2, seq++).Bind(3, values.front().key);
        insert.Bind(4, std::span<const std::byte>(packed));
        if (int rc = insert.Step(); rc != SQLITE_DONE) return hive.Failure(rc, true);
        // Refilled group by group, so the observer sees the values in the order in which they are
        // stored.
        for (ChangedValue& value : values) set.values.push_back(std::move(value));
    }
    // With undoes 5 and a new id of 9, sets 5 to 8 get undone_by 9 and state 3; those undone
    // earlier keep their mark. This comes before Prune, for which a set that was pending then no
    // longer counts as waiting.
    if (set.undoes) {
        // The sets a rollback undid say so.
        int rc = hive.Prepare(
                         "UPDATE history_sets SET undone_by = ?2, state = 3 "
                         "WHERE id >= ?1 AND id < ?2 AND undone_by = 0")
                     .Bind(1, set.undoes)
                     .Bind(2, set.id)
                     .Step();
        if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    if (Status status = Prune(hive, set.id)) return status;
    m_Recorded = std::move(set);
    return kSuccess;
}

// Drops whole sets beyond the bound; a set waiting for confirmation stays.
Status ChangeCapture::Prune(Hive& hive, int64_t newest) {
    // Settings without a row keep the defaults of HistoryLimit.
    HistoryLimit limit;
    {
        Query query = hive.Prepare("SELECT name, value FROM history_settings");
        while (query.Step() == SQLITE_ROW) {
            if (query.Text(0) == "sets") limit.sets = query.Int(1);
            if (query.Text(0) == "days") limit.days = query.Int(1);
        }
    }
    // Newest 120 with a limit of 100 gives 21, so ids 21 to 120 stay. Gaps in the ids are not made
    // up for.
    const int64_t oldestKept = newest - limit.sets + 1;
    // Days are turned into seconds; a cutoff of 0 means no bound by age and skips the second round
    // below.
    const int64_t cutoff = limit.days > 0 ? std::time(nullptr) - limit.days * 86400 : 0;
    // By id the sets are a range of the table; by age every set is looked at.
    static constexpr const char* kPruneValues[] = {
        "DELETE FROM history_values WHERE change_set IN (SELECT id FROM history_sets "
        "WHERE id < ?1 AND state != 1)",
        "DELETE FROM history_values WHERE change_set IN (SELECT id FROM history_sets "
        "WHERE time < ?1 AND state != 1)"};
    static constexpr const char* kPruneSets[] = {
        "DELETE FROM history_sets WHERE id < ?1 AND state != 1",
        "DELETE FROM history_sets WHERE time < ?1 AND state != 1"};
    for (int byAge = 0; byAge < (cutoff ? 2 : 1); ++byAge) {
        const int64_t bound = byAge ? cutoff : oldestKept;
        // Values go before their sets: the subquery finds them through history_sets, and with the
        // sets gone first they would be left behind.
        for (const char* sql : {kPruneValues[byAge], kPruneSets[byAge]}) {
            int rc = hive.Prepare(sql).Bind(1, bound).Step();
            if (rc != SQLITE_DONE) return hive.Failure(rc, true);
        }
    }
    return kSuccess;
}

// The set is moved out and m_Recorded emptied before the observer runs, so an observer that writes
// to the hive itself starts from a clean state.
void ChangeCapture::Published() {
    if (!m_Recorded) return;
    m_LastRecorded = m_Recorded->id;
    const ChangeSet set = std::move(*m_Recorded);
    m_Recorded.reset();
    TellChangeObserver(set);
}

// m_LastRecorded stays, as it names the last set that was committed.
void ChangeCapture::Forget() {
    ClearEntries();
    m_Recorded.reset();
}

// m_Index holds positions in m_Entries, so the two must be emptied together. Cached paths go too,
// since a later transaction may change the keys they were built from.
void ChangeCapture::ClearEntries() {
    m_Paths.clear();
    m_Index.clear();
    m_Entries.clear();
    m_Deleted.clear();
}

}  // namespace reg::detail
