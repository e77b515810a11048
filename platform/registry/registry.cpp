/*
 * Carries out the registry calls as SQL on the `keys` and `vals` tables of a SQLite hive. A call
 * first checks the handle, then names and rights, and asks the hive for reading or writing before
 * it runs a statement. Key paths are split at backslashes and followed one name at a time from the
 * parent's row id, comparing folded names. When a statement matches no row, a second look at the
 * key tells a missing item from a deleted key. Creating and deleting keys walk the path inside a
 * write transaction, while value writes stand alone unless an author is set or a WriteBatch is
 * open.
 */
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bytes/byte_order.h"
#include "platform/registry/history.h"
#include "platform/registry/hive.h"

namespace reg {
namespace {

using detail::Fold;
using detail::Hive;
using detail::KeyAccess;
using detail::kRootId;
using detail::Query;
using detail::WriteTransaction;

// Both limits count bytes and are inclusive: a key name of 255 bytes passes, one of 256 is
// refused.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// Checks that a handle is open and belongs to the hive in use.
Status Check(const Key& key) {
    // The root handle carries hive 0 and so passes for whichever hive is in use. Other handles
    // carry the generation they were opened under, because a row id from one hive file could name
    // an unrelated key in the next.
    if (!key.IsOpen()) return kInvalidHandle;
    uint64_t hive = KeyAccess::HiveOf(key);
    if (hive != 0 && hive != Hive::Current().Generation()) return kInvalidHandle;
    return kSuccess;
}

// An empty name passes, since a value may have one; SplitPath refuses empty key names itself. An
// embedded zero is refused at any length.
bool ValidName(std::string_view name, size_t max) {
    return name.size() <= max && name.find('\0') == std::string_view::npos;
}

// The parts are views into `path`, so its characters must outlive them. "A\B" gives two parts and
// an empty path none, while a leading, trailing or doubled backslash makes an empty part and so
// kInvalidParameter.
Status SplitPath(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    if (path.empty()) return kSuccess;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || !ValidName(part, kMaxKeyName)) return kInvalidParameter;
        parts.push_back(part);
        if (end == std::string_view::npos) return kSuccess;
        start = end + 1;
    }
}

// kSuccess when the key is still there, kKeyDeleted when it is gone.
Status KeyLives(Hive& hive, int64_t id) {
    // The root has no row to look up: it lives even when there is no hive file, whereas any other
    // key is gone with the file.
    if (id == kRootId) return kSuccess;
    if (!hive.Exists()) return kKeyDeleted;
    Query query = hive.Prepare("SELECT 1 FROM keys WHERE id = ?1");
    int rc = query.Bind(1, id).Step();
    if (rc == SQLITE_ROW) return kSuccess;
    if (rc == SQLITE_DONE) return kKeyDeleted;
    // The flag tells the hive whether a write failed: reads pass false, and the statements that
    // change or lock the hive pass true.
    return hive.Failure(rc, false);
}

// Writes `id` only when the child is found. Walk relies on this: it passes one variable as both
// parent and result, and keeps the last existing key when the next name is missing.
Status FindChild(Hive& hive, int64_t parent, std::string_view name, int64_t& id) {
    if (!hive.Exists()) return kFileNotFound;
    std::string fold = Fold(name);
    Query query = hive.Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    int rc = query.Bind(1, parent).Bind(2, fold).Step();
    if (rc == SQLITE_ROW) {
        id = query.Int(0);
        return kSuccess;
    }
    return rc == SQLITE_DONE ? kFileNotFound : hive.Failure(rc, false);
}

// Follows `parts` from `id` as far as the keys exist; `depth` is how many did.
Status Walk(Hive& hive, const std::vector<std::string_view>& parts, int64_t& id, size_t& depth) {
    // A missing key is no error here, so callers must compare `depth` with the number of parts.
    // For A\B\C where only A and B exist, the result is kSuccess with `id` at B and `depth` 2.
    for (depth = 0; depth < parts.size(); ++depth) {
        Status status = FindChild(hive, id, parts[depth], id);
        if (status == kFileNotFound) return kSuccess;
        if (status) return status;
    }
    return kSuccess;
}

// Full access needs a hive this process can write.
Status CheckAccess(Hive& hive, Access access) {
    // ForWrite(false) can succeed while no hive exists, so callers that go on to use the tables
    // still test Exists(). Calls that may have to store something new pass true.
    return access == Access::kAll ? hive.ForWrite(false) : kSuccess;
}

// Walks `path` below `parent` as far as its keys exist: `id` ends at the
// deepest existing key, `depth` counts the names found.
Status Locate(const Key& parent, std::string_view path, std::vector<std::string_view>& parts,
              int64_t& id, size_t& depth) {
    // The handle and the path are judged before the hive is read, so a bad argument gives the same
    // status whatever state the file is in.
    if (Status status = Check(parent)) return status;
    if (Status status = SplitPath(path, parts)) return status;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForRead()) return status;
    if (Status status = KeyLives(hive, parent.Id())) return status;
    id = parent.Id();
    return Walk(hive, parts, id, depth);
}

// The handle of an existing key, when the hive allows the access asked for.
Status Handle(int64_t id, Access access, Key& out) {
    Hive& hive = Hive::Current();
    if (Status status = CheckAccess(hive, access)) return status;
    // The rights asked for are stored in the handle, and later writes test them there. The
    // generation ties the handle to this opening of the hive.
    out = KeyAccess::Make(id, access, hive.Generation());
    return kSuccess;
}

Status Open(const Key& parent, std::string_view path, Access access, Key& out) {
    std::vector<std::string_view> parts;
    int64_t id = 0;
    size_t depth = 0;
    if (Status status = Locate(parent, path, parts, id, depth)) return status;
    // An empty path has no parts, so `depth` equals the size at once and the parent's own id is
    // opened with the new access.
    if (depth < parts.size()) return kFileNotFound;
    return Handle(id, access, out);
}

Status Create(const Key& parent, std::string_view path, Access access, Key& out, bool* created) {
    std::vector<std::string_view> parts;
    int64_t id = 0;
    size_t depth = 0;
    if (Status status = Locate(parent, path, parts, id, depth)) return status;
    // A path that exists in full is simply opened, and the parent's rights do not matter; they
    // count only once a key has to be inserted.
    if (depth == parts.size()) return Handle(id, access, out);

    Hive& hive = Hive::Current();
    if (parent.Rights() != Access::kAll) return kAccessDenied;
    if (Status status = hive.ForWrite(true)) return status;
    WriteTransaction transaction(hive);
    if (Status status = transaction.Begin()) return status;
    // Walk again under the write lock: another process may have been quicker.
    if (Status status = KeyLives(hive, parent.Id())) return status;
    // The first walk moved `id` down the path, so it must start from the parent again. Walk resets
    // `depth` itself.
    id = parent.Id();
    if (Status status = Walk(hive, parts, id, depth)) return status;
    // `depth` is now the index of the first missing name, and each inserted row becomes the parent
    // of the next. With A present, A\B\C starts at 1 and adds B under A, then C under B. If
    // another process has made them all meanwhile, nothing is inserted and `created` stays false.
    for (; depth < parts.size(); ++depth) {
        std::string fold = Fold(parts[depth]);
        Query insert = hive.Prepare("INSERT INTO keys (parent, name, fold) VALUES (?1, ?2, ?3)");
        int rc = insert.Bind(1, id).Bind(2, parts[depth]).Bind(3, fold).Step();
        if (rc != SQLITE_DONE) return hive.Failure(rc, true);
        // Read this before another insert on the connection, which would replace it.
        id = sqlite3_last_insert_rowid(hive.Db());
        if (created) *created = true;
    }
    if (Status status = transaction.Commit()) return status;
    out = KeyAccess::Make(id, access, hive.Generation());
    return kSuccess;
}

// Serves both forms of deletion. The rights tested are those of `parent`, not of the key to be
// deleted, and the path is walked inside the transaction so that the lookup and the deletion see
// the same tree.
Status Remove(const Key& parent, std::string_view path, bool tree) {
    if (Status status = Check(parent)) return status;
    if (parent.Rights() != Access::kAll) return kAccessDenied;
    std::vector<std::string_view> parts;
    if (Status status = SplitPath(path, parts)) return status;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(false)) return status;
    if (!hive.Exists()) {
        // Without a hive only the root can still be alive. An empty path then means the root
        // itself, which is refused, and a longer one names a key that is not there.
        if (parent.Id() != kRootId) return kKeyDeleted;
        return parts.empty() ? kAccessDenied : kFileNotFound;
    }
    WriteTransaction transaction(hive);
    if (Status status = transaction.Begin()) return status;
    if (Status status = KeyLives(hive, parent.Id())) return status;
    int64_t id = parent.Id();
    size_t depth = 0;
    if (Status status = Walk(hive, parts, id, depth)) return status;
    if (depth < parts.size()) return kFileNotFound;
    if (id == kRootId) return kAccessDenied;
    // Only subkeys stand in the way; values do not, and they go with the key. After this test the
    // recursive statements below find just the one key.
    if (!tree) {
        Query children = hive.Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        int rc = children.Bind(1, id).Step();
        if (rc == SQLITE_ROW) return kAccessDenied;
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    // UNION, not UNION ALL: on keys that loop (a damaged hive) the walk ends.
    static constexpr const char* kDeleteValues =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree";
    static constexpr const char* kDeleteKeys =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree";
    // Values must go first: their statement finds the subkeys through the `keys` rows. In the
    // other order it would reach only the top key and leave the values of the subkeys behind.
    for (const char* sql : {kDeleteValues, kDeleteKeys}) {
        int rc = hive.Prepare(sql).Bind(1, id).Step();
        if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    return transaction.Commit();
}

}  // namespace

Key::~Key() = default;

Key::Key(Key&& other) noexcept : m_Id(other.m_Id), m_Access(other.m_Access), m_Hive(other.m_Hive) {
    // Id 0 is what makes a key closed. The access and hive fields may keep their old contents
    // because Check looks at the id first.
    other.m_Id = 0;
}

Key& Key::operator=(Key&& other) noexcept {
    // Without this test, moving a key onto itself would close it.
    if (this != &other) {
        m_Id = other.m_Id;
        m_Access = other.m_Access;
        m_Hive = other.m_Hive;
        other.m_Id = 0;
    }
    return *this;
}

// A key holds only numbers, no statement or connection, so forgetting the id is all there is to
// release.
void Key::Close() {
    m_Id = 0;
}

const Key& Key::LocalMachine() {
    static const Key root = KeyAccess::Make(kRootId, Access::kAll, 0);
    return root;
}

Status OpenKey(const Key& parent, std::string_view path, Access access, Key& out) {
    // The work goes through a local key, so `out` may be the same object as `parent`. On failure
    // `out` ends up closed, even if it held an open key before.
    Key result;
    Status status = Open(parent, path, access, result);
    out = std::move(result);
    return status;
}

Status CreateKey(const Key& parent, std::string_view path, Access access, Key& out, bool* created) {
    if (created) *created = false;
    Key result;
    Status status = Create(parent, path, access, result, created);
    // Create sets the flag after each insert, before the commit. A later insert or the commit may
    // still fail, and then nothing was created.
    if (status && created) *created = false;
    out = std::move(result);
    return status;
}

Status QueryValue(const Key& key, std::string_view name, uint32_t* type, std::span<std::byte> data,
                  uint32_t* length) {
    if (Status status = Check(key)) return status;
    if (!ValidName(name, kMaxValueName)) return kInvalidParameter;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForRead()) return status;
    // With no hive file a handle other than the root's must be to a key that has gone.
    if (!hive.Exists()) return key.Id() == kRootId ? kFileNotFound : kKeyDeleted;
    std::string fold = Fold(name);
    {
        Query query = hive.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
        int rc = query.Bind(1, key.Id()).Bind(2, fold).Step();
        if (rc == SQLITE_ROW) {
            auto stored = query.Blob(1);
            auto size = static_cast<uint32_t>(stored.size());
            // Type and size are reported before the buffer is judged, so they are valid with
            // kMoreData too. Six stored bytes and a buffer of four give length 6, and nothing is
            // copied.
            if (type) *type = static_cast<uint32_t>(query.Int(0));
            if (length) *length = size;
            if (data.empty()) return kSuccess;
            if (stored.size() > data.size()) return kMoreData;
            if (!stored.empty()) std::memcpy(data.data(), stored.data(), stored.size());
            return kSuccess;
        }
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    // No row means either no such value or no such key. The block above has ended its query before
    // this second one starts.
    Status lives = KeyLives(hive, key.Id());
    return lives ? lives : kFileNotFound;
}

Status SetValue(const Key& key, std::string_view name, uint32_t type,
                std::span<const std::byte> data) {
    if (Status status = Check(key)) return status;
    if (key.Rights() != Access::kAll) return kAccessDenied;
    if (!ValidName(name, kMaxValueName)) return kInvalidParameter;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(true)) return status;
    std::string fold = Fold(name);
    // A recorded write is a transaction of its own, with its change set.
    WriteTransaction transaction(hive);
    if (CurrentAuthor())
        if (Status status = transaction.Begin()) return status;
    // One statement, so that a single write is one autocommit; a rewrite keeps
    // the row (its place in the order) and the stored case of the name.
    Query upsert = hive.Prepare(
        "INSERT INTO vals (key, name, fold, type, data) "
        "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM keys WHERE id = ?1) "
        "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    int rc = upsert.Bind(1, key.Id())
                 .Bind(2, name)
                 .Bind(3, fold)
                 .Bind(4, int64_t{type})
                 .Bind(5, data)
                 .Step();
    if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    // For a deleted key the SELECT yields no row, so the statement succeeds without changing
    // anything. An insert and an update both count as a change, even when the data is the same.
    if (sqlite3_changes(hive.Db()) == 0) return kKeyDeleted;
    return transaction.Commit();
}

Status DeleteValue(const Key& key, std::string_view name) {
    if (Status status = Check(key)) return status;
    if (key.Rights() != Access::kAll) return kAccessDenied;
    if (!ValidName(name, kMaxValueName)) return kInvalidParameter;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(false)) return status;
    if (!hive.Exists()) return key.Id() == kRootId ? kFileNotFound : kKeyDeleted;
    std::string fold = Fold(name);
    WriteTransaction transaction(hive);
    if (CurrentAuthor())
        if (Status status = transaction.Begin()) return status;
    {
        Query erase = hive.Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        int rc = erase.Bind(1, key.Id()).Bind(2, fold).Step();
        if (rc != SQLITE_DONE) return hive.Failure(rc, true);
    }
    // The count belongs to the latest completed change on the connection, so it must be read
    // before another statement changes rows.
    if (sqlite3_changes(hive.Db()) > 0) return transaction.Commit();
    Status lives = KeyLives(hive, key.Id());
    return lives ? lives : kFileNotFound;
}

// `index` is an offset into the subkeys as they are now, not a cursor. After deleting the first of
// A, B and C, index 0 is B and index 1 is C, so a caller that deletes as it goes should stay at
// index 0 or count down.
Status EnumKey(const Key& key, uint32_t index, size_t capacity, std::string& name) {
    if (Status status = Check(key)) return status;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForRead()) return status;
    if (!hive.Exists()) return key.Id() == kRootId ? kNoMoreItems : kKeyDeleted;
    {
        Query query =
            hive.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        int rc = query.Bind(1, key.Id()).Bind(2, int64_t{index}).Step();
        if (rc == SQLITE_ROW) {
            std::string_view found = query.Text(0);
            // Room for the terminating zero is needed: a name of 3 characters wants a capacity of
            // 4. `name` keeps its old contents on kMoreData.
            if (found.size() >= capacity) return kMoreData;
            name.assign(found);
            return kSuccess;
        }
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    Status lives = KeyLives(hive, key.Id());
    return lives ? lives : kNoMoreItems;
}

Status EnumValue(const Key& key, uint32_t index, size_t capacity, std::string& name,
                 uint32_t* type) {
    if (Status status = Check(key)) return status;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForRead()) return status;
    if (!hive.Exists()) return key.Id() == kRootId ? kNoMoreItems : kKeyDeleted;
    {
        Query query = hive.Prepare(
            "SELECT name, type FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
        int rc = query.Bind(1, key.Id()).Bind(2, int64_t{index}).Step();
        if (rc == SQLITE_ROW) {
            std::string_view found = query.Text(0);
            // The type is withheld along with the name when the name does not fit, unlike
            // QueryValue, which reports it before testing the buffer.
            if (found.size() >= capacity) return kMoreData;
            name.assign(found);
            if (type) *type = static_cast<uint32_t>(query.Int(1));
            return kSuccess;
        }
        if (rc != SQLITE_DONE) return hive.Failure(rc, false);
    }
    Status lives = KeyLives(hive, key.Id());
    return lives ? lives : kNoMoreItems;
}

Status DeleteKey(const Key& parent, std::string_view path) {
    return Remove(parent, path, false);
}

Status DeleteKeyTree(const Key& parent, std::string_view path) {
    return Remove(parent, path, true);
}

Status FlushKey(const Key& key) {
    if (Status status = Check(key)) return status;
    Hive& hive = Hive::Current();
    if (Status status = hive.ForRead()) return status;
    // The key is only checked; the sync is for the whole hive. The root passes here even when
    // there is no hive file.
    if (Status status = KeyLives(hive, key.Id())) return status;
    return hive.Sync();
}

Status QueryDword(const Key& key, std::string_view name, uint32_t& value) {
    std::byte bytes[4] = {};
    uint32_t type = kNone;
    uint32_t length = 0;
    Status status = QueryValue(key, name, &type, bytes, &length);
    // More than 4 bytes cannot fit the buffer, so the value is no proper DWORD. Shorter data gets
    // through QueryValue and is caught by the length test below. `value` is written only on
    // success.
    if (status == kMoreData) return kUnsupportedType;
    if (status) return status;
    if (type != kDword || length != sizeof bytes) return kUnsupportedType;
    value = byte_order::LoadLe32(bytes);
    return kSuccess;
}

Status SetDword(const Key& key, std::string_view name, uint32_t value) {
    std::byte bytes[4];
    // The bytes are stored low byte first whatever the processor, so 1 becomes 01 00 00 00, which
    // is the order QueryDword reads.
    byte_order::StoreLe32(bytes, value);
    return SetValue(key, name, kDword, bytes);
}

WriteBatch::WriteBatch() {
    Hive& hive = Hive::Current();
    if (Status status = hive.ForWrite(false)) {
        // A constructor cannot return a status, so it is kept for Commit to answer.
        m_Refused = status;
        return;
    }
    // On a hive that does not exist yet the writes go one by one: opening
    // a batch creates nothing.
    if (!hive.Exists() || !sqlite3_get_autocommit(hive.Db())) return;
    // Autocommit is on here, so no outer transaction is open; an inner batch has returned above
    // without becoming owner. IMMEDIATE takes the write lock now instead of at the first write.
    const int rc = hive.Prepare("BEGIN IMMEDIATE").Step();
    if (rc != SQLITE_DONE) {
        m_Refused = hive.Failure(rc, true);
        return;
    }
    m_Owner = true;
    // Failures from before the batch must not count against it, since Commit refuses on a recorded
    // one.
    hive.ForgetWriteFailure();
}

WriteBatch::~WriteBatch() {
    // Still owner means that Commit was not called or did not succeed.
    if (m_Owner) Hive::Current().RollBack();
}

Status WriteBatch::Commit() {
    if (m_Refused) return m_Refused;
    if (!m_Owner) return kSuccess;  // an inner batch leaves the commit to the outer one
    Hive& hive = Hive::Current();
    // A write that failed inside the batch fails it whole (the destructor rolls back).
    if (Status failed = hive.WriteFailure()) return failed;
    // Ownership is given up only after the commit has worked; on failure the destructor still
    // rolls back.
    if (Status status = hive.CommitRecorded()) return status;
    m_Owner = false;
    return kSuccess;
}

std::string DefaultHivePath() {
    const char* path = std::getenv("PMRPORT_REGISTRY");
    // A variable that is set but empty counts as unset.
    return path && *path ? path : "/var/lib/pmrport/registry.db";
}

std::string StatusText(Status status) {
    switch (status) {
        case kSuccess:
            return "success";
        case kFileNotFound:
            return "not found";
        case kAccessDenied:
            return "access denied";
        case kInvalidHandle:
            return "invalid handle";
        case kInvalidParameter:
            return "invalid parameter";
        case kMoreData:
            return "more data";
        case kNoMoreItems:
            return "no more items";
        case kBadHive:
            return "not a registry hive";
        case kCantRead:
            return "cannot read the hive";
        case kCantWrite:
            return "cannot write the hive";
        case kKeyDeleted:
            return "key deleted";
        case kUnsupportedType:
            return "unsupported type";
        default:
            // Statuses without words of their own show their number, such as "error 5000".
            return "error " + std::to_string(status);
    }
}

void UseHive(const std::string& path) {
    Hive::Current().Switch(path);
}

const std::string& HivePath() {
    return Hive::Current().Path();
}

// The old path is copied before the switch, because HivePath returns a reference to the hive's own
// string. Nested scopes restore in reverse order.
HiveScope::HiveScope(const std::string& path) : m_Previous(HivePath()) {
    UseHive(path);
}

HiveScope::~HiveScope() {
    UseHive(m_Previous);
}

void CloseHive() {
    Hive::Current().Close();
}

std::string LastHiveError() {
    return Hive::Current().LastError();
}

}  // namespace reg
