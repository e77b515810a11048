/*
 * Reads the change history of the current hive, updates it and puts recorded states back. Readers
 * pass through ForHistory, which tells a missing history from a failure, then build sets with
 * SetRow and add their values with ReadValues. Small updates of the history tables share
 * WriteHistory and its transaction. RestoreImages writes before images back to the key tree in one
 * transaction; with an author set, ChangeCapture sees those writes like others. The author and the
 * observer are single settings for the whole process, which ChangeCapture consults while recording
 * and after the commit.
 */
#include "platform/registry/history.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "platform/registry/history_packing.h"
#include "platform/registry/hive.h"

namespace reg {
namespace {

using detail::ChangeCapture;
using detail::Fold;
using detail::Hive;
using detail::Query;
using detail::WriteTransaction;

// A static inside a function is built at the first call, so it is ready even for callers that run
// during the start-up of other files.
std::optional<Author>& AuthorSetting() {
    static std::optional<Author> author;
    return author;
}

std::function<void(const ChangeSet&)>& Observer() {
    static std::function<void(const ChangeSet&)> observer;
    return observer;
}

// The hive opened for reading with its history there; false (and kSuccess)
// when there is no history yet.
Status ForHistory(Hive& hive, bool& present) {
    present = false;
    if (Status status = hive.ForRead()) return status;
    // Asks without creating, so that reading leaves a hive without history as it is.
    present = hive.Exists() && ChangeCapture::TablesReady(hive, false);
    return kSuccess;
}

// SetRow reads these columns by position, so the two must change together. The alias s is used by
// the subquery in ListChangeSets, and the trailing space lets a WHERE be appended.
constexpr const char* kSetColumns =
    "SELECT id, time, uid, user, program, command, state, confirm_by, waiter, undoes, "
    "undone_by, value_count FROM history_sets s ";

// Fills everything but the values, which ReadValues adds. The state is cast unchecked; a number
// outside the enum shows up as "unknown" in SetStateText.
ChangeSet SetRow(const Query& query) {
    ChangeSet set;
    set.id = query.Int(0);
    set.time = query.Int(1);
    set.uid = static_cast<uint32_t>(query.Int(2));
    set.user = query.Text(3);
    set.program = query.Text(4);
    set.command = query.Text(5);
    set.state = static_cast<SetState>(query.Int(6));
    set.confirmBy = query.Int(7);
    set.waiter = query.Int(8);
    set.undoes = query.Int(9);
    set.undoneBy = query.Int(10);
    set.valueCount = static_cast<size_t>(query.Int(11));
    return set;
}

// Each row holds the packed values of one key, and seq brings the keys back in recorded order. A
// row that does not unpack ends the read with kBadHive, and the set may then hold part of its
// values.
Status ReadValues(Hive& hive, ChangeSet& set) {
    Query query =
        hive.Prepare("SELECT key, packed FROM history_values WHERE change_set = ?1 ORDER BY seq");
    query.Bind(1, set.id);
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
        if (!detail::UnpackValues(std::string(query.Text(0)), query.Blob(1), set.values))
            return hive.Refuse(
                kBadHive, "change set " + std::to_string(set.id) + " of the history is damaged");
    }
    return rc == SQLITE_DONE ? kSuccess : hive.Failure(rc, false);
}

// Expects a query built on kSetColumns with its parameters bound. Sets are appended, so after a
// failure out holds those read up to then.
Status ReadSets(Hive& hive, Query& query, std::vector<ChangeSet>& out) {
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) out.push_back(SetRow(query));
    return rc == SQLITE_DONE ? kSuccess : hive.Failure(rc, false);
}

// A statement on the history alone, in a transaction of its own.
Status WriteHistory(const char* sql, std::initializer_list<int64_t> parameters) {
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(false)) return status;
    // Without a hive there is no set to update, which counts as success. WriteHistoryLimit, which
    // does need its rows written, therefore creates the hive beforehand.
    if (!hive.Exists()) return kSuccess;
    WriteTransaction transaction(hive);
    if (Status status = transaction.Begin()) return status;
    // The tables are made if need be, so that an UPDATE on a hive without history matches no row
    // instead of failing on a missing table.
    if (!ChangeCapture::TablesReady(hive, true))
        return hive.Failure(sqlite3_errcode(hive.Db()), true);
    Query query = hive.Prepare(sql);
    // SQLite numbers parameters from 1: {id, pid} become ?1 and ?2.
    int index = 1;
    for (int64_t value : parameters) query.Bind(index++, value);
    const int rc = query.Step();
    if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    return transaction.Commit();
}

// The id of the key at `path`; 0 when there is none.
int64_t KeyId(const std::string& path) {
    Key key;
    if (OpenKey(Key::LocalMachine(), path, Access::kRead, key) != kSuccess) return 0;
    return key.Id();
}

// A\B\C gives A\B; a name without a backslash gives the empty path, which RestoreImages takes as
// the root.
std::string Parent(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a SELECT that yields a row when the id is taken. An error also answers false, so the
// callers then let SQLite choose an id.
bool RowFree(Hive& hive, const char* sql, int64_t id) {
    return hive.Prepare(sql).Bind(1, id).Step() == SQLITE_DONE;
}

// Counts separators: A is 0 and A\B\C is 2. RestoreImages needs just the order between keys.
size_t Depth(const std::string& path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), '\\'));
}

}  // namespace

// ChangeCapture::Published calls this once the set is committed; without an observer nothing
// happens.
void TellChangeObserver(const ChangeSet& set) {
    if (Observer()) Observer()(set);
}

// With nullopt recording stops, since ChangeCapture passes over rows written without an author.
void RecordChangesAs(std::optional<Author> author) {
    AuthorSetting() = std::move(author);
}

// Refers to the live setting, so a reference that is held sees later changes.
const std::optional<Author>& CurrentAuthor() {
    return AuthorSetting();
}

// The initialiser copies the old setting before the body replaces it. Nested scopes thus hand back
// the outer author as they end in reverse order.
AuthorScope::AuthorScope(std::optional<Author> author) : m_Previous(AuthorSetting()) {
    RecordChangesAs(std::move(author));
}

AuthorScope::~AuthorScope() {
    RecordChangesAs(std::move(m_Previous));
}

// Replaces the former observer; an empty function turns the notices off.
void OnChangeRecorded(std::function<void(const ChangeSet&)> observer) {
    Observer() = std::move(observer);
}

// Lists the newest sets first. A hive without history gives success and an empty list.
Status ListChangeSets(size_t limit, const std::string& keyPrefix, std::vector<ChangeSet>& out,
                      bool withValues) {
    out.clear();
    Hive& hive = Hive::Current();
    bool present = false;
    if (Status status = ForHistory(hive, present); status || !present) return status;
    // Matches the key itself and the keys below it, whatever the letter case. Comparing one
    // character more, against the prefix with a backslash added, keeps siblings out: A\B finds A\B
    // and A\B\C, but for A\BC the first four characters differ from A\B\.
    static const std::string sql =
        std::string(kSetColumns) +
        "WHERE ?1 = '' OR EXISTS (SELECT 1 FROM history_values v WHERE v.change_set = s.id AND "
        "(upper(v.key) = upper(?1) OR upper(substr(v.key, 1, length(?1) + 1)) = upper(?1 || "
        "'\\'))) ORDER BY id DESC LIMIT ?2";
    {
        Query query = hive.Prepare(sql.c_str());
        // A limit of 0 is passed as -1, which SQLite's LIMIT takes as no limit.
        query.Bind(1, keyPrefix).Bind(2, limit ? static_cast<int64_t>(limit) : int64_t{-1});
        if (Status status = ReadSets(hive, query, out)) return status;
    }
    // Callers that need just the count can do without this, as value_count is stored in the set
    // row.
    if (withValues)
        for (ChangeSet& set : out)
            if (Status status = ReadValues(hive, set)) return status;
    return kSuccess;
}

Status ReadChangeSet(int64_t id, ChangeSet& out) {
    Hive& hive = Hive::Current();
    bool present = false;
    if (Status status = ForHistory(hive, present)) return status;
    // A single set was asked for, so a missing history is reported like an unknown id, unlike in
    // the listing functions.
    if (!present) return kFileNotFound;
    static const std::string sql = std::string(kSetColumns) + "WHERE id = ?1";
    std::vector<ChangeSet> sets;
    {
        Query query = hive.Prepare(sql.c_str());
        query.Bind(1, id);
        if (Status status = ReadSets(hive, query, sets)) return status;
    }
    if (sets.empty()) return kFileNotFound;
    out = std::move(sets.front());
    return ReadValues(hive, out);
}

// Includes the set id itself and goes from old to new: with 8 the newest, id 5 gives 5, 6, 7, 8,
// as far as they have not been pruned.
Status ReadChangesSince(int64_t id, std::vector<ChangeSet>& out) {
    out.clear();
    Hive& hive = Hive::Current();
    bool present = false;
    if (Status status = ForHistory(hive, present); status || !present) return status;
    static const std::string sql = std::string(kSetColumns) + "WHERE id >= ?1 ORDER BY id";
    {
        Query query = hive.Prepare(sql.c_str());
        query.Bind(1, id);
        if (Status status = ReadSets(hive, query, out)) return status;
    }
    for (ChangeSet& set : out)
        if (Status status = ReadValues(hive, set)) return status;
    return kSuccess;
}

// A key or value that is not there is no error: out stays absent and the result is kSuccess. For a
// key the position is its id, for a value its row in vals, matching what ChangeCapture records.
Status CurrentImage(const std::string& key, const std::optional<std::string>& name,
                    ValueImage& out) {
    out = {};
    const int64_t id = KeyId(key);
    if (id == 0) return kSuccess;
    if (!name) {
        out.present = true;
        out.position = id;
        return kSuccess;
    }
    Hive& hive = Hive::Current();
    const std::string fold = Fold(*name);
    Query query = hive.Prepare("SELECT id, type, data FROM vals WHERE key = ?1 AND fold = ?2");
    const int rc = query.Bind(1, id).Bind(2, fold).Step();
    if (rc == SQLITE_DONE) return kSuccess;
    if (rc != SQLITE_ROW) return hive.Failure(rc, false);
    out.present = true;
    out.position = query.Int(0);
    out.type = static_cast<uint32_t>(query.Int(1));
    auto data = query.Blob(2);
    out.data.assign(data.begin(), data.end());
    return kSuccess;
}

// Describes the key at path and everything below it as before images, leaving after absent, which
// is the shape of a deletion. A missing path gives an empty list and success.
Status SubtreeImages(const std::string& path, std::vector<ChangedValue>& out) {
    out.clear();
    const int64_t top = KeyId(path);
    if (top == 0) return kSuccess;
    Hive& hive = Hive::Current();
    // Seeded with the top key, so its children find their parent's path; the query's order by
    // depth does the same for each further level.
    std::map<int64_t, std::string> paths{{top, path}};
    {
        // Parents come before their children: each walk step is one level deeper.
        Query keys = hive.Prepare(
            "WITH RECURSIVE tree(id, depth) AS (SELECT ?1, 0 UNION "
            "SELECT keys.id, tree.depth + 1 FROM keys JOIN tree ON keys.parent = tree.id) "
            "SELECT keys.id, keys.parent, keys.name FROM tree JOIN keys ON keys.id = tree.id "
            "WHERE tree.depth > 0 ORDER BY tree.depth, keys.fold");
        keys.Bind(1, top);
        int rc;
        while ((rc = keys.Step()) == SQLITE_ROW) {
            auto parent = paths.find(keys.Int(1));
            if (parent == paths.end()) continue;
            paths[keys.Int(0)] = parent->second + "\\" + std::string(keys.Text(2));
        }
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    // The map runs by key id, so a child may come before its parent here. RestoreImages sorts the
    // keys itself and does not depend on this order.
    for (const auto& [id, keyPath] : paths) {
        ChangedValue key{keyPath, std::nullopt, {}, {}};
        key.before.present = true;
        key.before.position = id;
        out.push_back(std::move(key));
        Query values =
            hive.Prepare("SELECT id, name, type, data FROM vals WHERE key = ?1 ORDER BY id");
        values.Bind(1, id);
        int rc;
        while ((rc = values.Step()) == SQLITE_ROW) {
            ChangedValue value{keyPath, std::string(values.Text(1)), {}, {}};
            value.before.present = true;
            value.before.position = values.Int(0);
            value.before.type = static_cast<uint32_t>(values.Int(2));
            auto data = values.Blob(3);
            value.before.data.assign(data.begin(), data.end());
            out.push_back(std::move(value));
        }
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    return kSuccess;
}

// Deletions first, deepest keys first; then keys, shallowest first, and the
// values, each in its former place where that place is free.
Status RestoreImages(std::span<const ChangedValue> images) {
    // Brings each key and value to its before image; after is not looked at. The steps share one
    // transaction, and an early return leaves it uncommitted.
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(true)) return status;
    WriteTransaction transaction(hive);
    if (Status status = transaction.Begin()) return status;

    for (const ChangedValue& image : images) {
        if (!image.name) continue;
        ValueImage now;
        if (Status status = CurrentImage(image.key, image.name, now)) return status;
        // Keeps a value that already sits in its former row, to be updated in place later. Others
        // go first: with before in row 7 and now in row 12, row 12 is deleted and the last pass
        // inserts at 7. Doing this for all values up front also frees rows that other values want
        // back.
        if (!now.present || (image.before.present && now.position == image.before.position))
            continue;
        const int rc = hive.Prepare("DELETE FROM vals WHERE id = ?1").Bind(1, now.position).Step();
        if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    std::vector<const ChangedValue*> keys;
    for (const ChangedValue& image : images)
        if (!image.name) keys.push_back(&image);
    // Deepest first, so a key that has to go is deleted before its parent.
    std::stable_sort(keys.begin(), keys.end(), [](const ChangedValue* a, const ChangedValue* b) {
        return Depth(a->key) > Depth(b->key);
    });
    for (const ChangedValue* image : keys) {
        // Only keys that were absent before are removed here, and one that is already gone is
        // passed over.
        if (image->before.present || KeyId(image->key) == 0) continue;
        if (Status status = DeleteKeyTree(Key::LocalMachine(), image->key)) return status;
    }
    // Now shallowest first, so that a parent exists by the time its child looks up its id.
    std::reverse(keys.begin(), keys.end());
    for (const ChangedValue* image : keys) {
        if (!image->before.present || KeyId(image->key) != 0) continue;
        // A key at the top has an empty parent path and goes directly under the root. Elsewhere
        // the parent must exist already or be among the images.
        const int64_t parent =
            Parent(image->key).empty() ? detail::kRootId : KeyId(Parent(image->key));
        if (parent == 0) return kFileNotFound;
        const std::string name = LastName(image->key);
        const std::string fold = Fold(name);
        const int64_t id = image->before.position;
        // The old id is used again when no row has taken it, which puts the key back in its former
        // place.
        const bool free = id > 0 && RowFree(hive, "SELECT 1 FROM keys WHERE id = ?1", id);
        // The id is ?4 in the longer form, so ?1 to ?3 mean the same in both statements.
        Query insert =
            hive.Prepare(free ? "INSERT INTO keys (id, parent, name, fold) VALUES (?4, ?1, ?2, ?3)"
                              : "INSERT INTO keys (parent, name, fold) VALUES (?1, ?2, ?3)");
        insert.Bind(1, parent).Bind(2, name).Bind(3, fold);
        if (free) insert.Bind(4, id);
        if (int rc = insert.Step(); rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    for (const ChangedValue& image : images) {
        if (!image.name || !image.before.present) continue;
        // Keys that were missing have been put back above, so a key still absent had no image of
        // its own.
        const int64_t key = KeyId(image.key);
        if (key == 0) return kFileNotFound;
        const ValueImage& target = image.before;
        ValueImage now;
        if (Status status = CurrentImage(image.key, image.name, now)) return status;
        const std::string fold = Fold(*image.name);
        // A value still present here is in its former row, the first pass having deleted the
        // others, so the free row matters for inserts alone.
        const bool free =
            !now.present && RowFree(hive, "SELECT 1 FROM vals WHERE id = ?1", target.position);
        const char* sql = now.present
                              ? "UPDATE vals SET type = ?4, data = ?5 WHERE id = ?6"
                              : (free ? "INSERT INTO vals (id, key, name, fold, type, data) "
                                        "VALUES (?6, ?1, ?2, ?3, ?4, ?5)"
                                      : "INSERT INTO vals (key, name, fold, type, data) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)");
        Query write = hive.Prepare(sql);
        // The UPDATE does not use ?1 to ?3, but its highest number is 6, so SQLite accepts binding
        // them.
        write.Bind(1, key).Bind(2, *image.name).Bind(3, fold).Bind(4, int64_t{target.type});
        write.Bind(5, std::span<const std::byte>(target.data));
        // The plain INSERT ends at ?5, and binding a sixth parameter to it would be out of range.
        if (now.present || free) write.Bind(6, now.present ? now.position : target.position);
        if (int rc = write.Step(); rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    return transaction.Commit();
}

// Starts from the defaults, which remain for a missing history or a setting without a row.
Status ReadHistoryLimit(HistoryLimit& out) {
    out = {};
    Hive& hive = Hive::Current();
    bool present = false;
    if (Status status = ForHistory(hive, present); status || !present) return status;
    Query query = hive.Prepare("SELECT name, value FROM history_settings");
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
        if (query.Text(0) == "sets") out.sets = query.Int(1);
        if (query.Text(0) == "days") out.days = query.Int(1);
    }
    return rc == SQLITE_DONE ? kSuccess : hive.Failure(rc, false);
}

Status WriteHistoryLimit(const HistoryLimit& limit) {
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(true)) return status;
    if (!hive.Exists()) {
        // The limit needs the hive itself: an empty key tree is laid out first.
        Key root;
        if (Status status = CreateKey(Key::LocalMachine(), "", Access::kAll, root)) return status;
    }
    // Both settings go in with one statement, replacing earlier ones. No set is dropped here: the
    // new bound applies when Prune runs for the next recorded set.
    return WriteHistory(
        "INSERT INTO history_settings (name, value) VALUES ('sets', ?1), ('days', ?2) "
        "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        {limit.sets, limit.days});
}

// Oldest first and without values; ReadChangeSet gives those of a single set.
Status PendingChangeSets(std::vector<ChangeSet>& out) {
    out.clear();
    Hive& hive = Hive::Current();
    bool present = false;
    if (Status status = ForHistory(hive, present); status || !present) return status;
    static const std::string sql = std::string(kSetColumns) + "WHERE state = 1 ORDER BY id";
    Query query = hive.Prepare(sql.c_str());
    return ReadSets(hive, query, out);
}

// Besides marking the sets confirmed, this ends their exemption from Prune, which spares state 1.
Status ConfirmPending() {
    return WriteHistory("UPDATE history_sets SET state = 2 WHERE state = 1", {});
}

// An id that matches no set changes nothing and still returns kSuccess.
Status SetWaiter(int64_t id, int64_t pid) {
    return WriteHistory("UPDATE history_sets SET waiter = ?2 WHERE id = ?1", {id, pid});
}

// Stays 0 until a set has been published through this hive's capture; a rollback does not change
// it.
int64_t LastRecordedSet() {
    return Hive::Current().Capture().LastRecorded();
}

std::string SetStateText(SetState state) {
    switch (state) {
        case SetState::kStanding:
            return "standing";
        case SetState::kPending:
            return "pending";
        case SetState::kConfirmed:
            return "confirmed";
        case SetState::kRolledBack:
            return "rolled back";
    }
    // Reached for a number in the table that is none of the states above.
    return "unknown";
}

}  // namespace reg
