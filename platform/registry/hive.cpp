#include "platform/registry/hive.h"
#include "platform/bytes/byte_order.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reg::detail {
namespace {

// Marks the file as our hive: "PMRH" as application_id, the layout as user_version.
constexpr uint32_t kApplicationId = 0x504D5248;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE keys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE (parent, fold)
);
CREATE TABLE vals (
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (key, fold)
);
CREATE INDEX vals_by_key ON vals (key);
INSERT INTO keys (id, parent, name, fold) VALUES (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
PRAGMA application_id = 1347244616;
PRAGMA user_version = 1;
)sql";
static_assert(kApplicationId == 1347244616);

std::string Directory(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string SystemError(int err) {
    return std::strerror(err);
}

// SQLITE_ERROR unless every column the registry reads or writes is there.
int CheckLayout(sqlite3* db) {
    for (const char* sql : {"SELECT id, parent, name, fold FROM keys LIMIT 0",
                            "SELECT id, key, name, fold, type, data FROM vals LIMIT 0"}) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

Query::~Query() {
    // A statement that failed to prepare is null: there is nothing to reset.
    if (!m_Stmt) return;
    sqlite3_reset(m_Stmt);
    sqlite3_clear_bindings(m_Stmt);
}

Query& Query::Bind(int index, int64_t value) {
    sqlite3_bind_int64(m_Stmt, index, value);
    return *this;
}

Query& Query::Bind(int index, std::string_view text) {
    sqlite3_bind_text(m_Stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
    return *this;
}

Query& Query::Bind(int index, std::span<const std::byte> blob) {
    // A null pointer would bind NULL; an empty value is an empty blob.
    static const char kEmpty = 0;
    const void* data = blob.empty() ? static_cast<const void*>(&kEmpty) : blob.data();
    sqlite3_bind_blob(m_Stmt, index, data, static_cast<int>(blob.size()), SQLITE_STATIC);
    return *this;
}

std::string_view Query::Text(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_Stmt, column));
    int size = sqlite3_column_bytes(m_Stmt, column);
    return text ? std::string_view(text, static_cast<size_t>(size)) : std::string_view();
}

std::span<const std::byte> Query::Blob(int column) const {
    auto* data = static_cast<const std::byte*>(sqlite3_column_blob(m_Stmt, column));
    int size = sqlite3_column_bytes(m_Stmt, column);
    return data ? std::span<const std::byte>(data, static_cast<size_t>(size))
                : std::span<const std::byte>();
}

Hive& Hive::Current() {
    static Hive hive;
    return hive;
}

const std::string& Hive::Path() {
    if (!m_HavePath) {
        m_Path = DefaultHivePath();
        m_HavePath = true;
    }
    return m_Path;
}

void Hive::Switch(const std::string& path) {
    Close();
    m_Path = path;
    m_HavePath = true;
    ++m_Generation;
}

void Hive::Close() {
    if (m_Pid == static_cast<long>(getpid())) {
        for (auto& [sql, stmt] : m_Statements) sqlite3_finalize(stmt);
        if (m_Db) sqlite3_close(m_Db);
    }
    // A connection inherited through fork() belongs to the parent: it is
    // dropped without being used or closed.
    m_Statements.clear();
    m_Capture.Forget();
    m_Db = nullptr;
    m_State = State::kUnknown;
    m_LastError.clear();
}

Status Hive::Refuse(Status status, std::string message) {
    m_LastError = std::move(message);
    return status;
}

Status Hive::Failure(int rc, bool writing) {
    m_LastError = "hive " + Path() + ": " + (m_Db ? sqlite3_errmsg(m_Db) : sqlite3_errstr(rc));
    Status status = writing ? kCantWrite : kCantRead;
    switch (rc & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            status = kAccessDenied;
            break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            status = kBadHive;
            break;
    }
    if (m_Db && !sqlite3_get_autocommit(m_Db) && !m_WriteFailure) m_WriteFailure = status;
    return status;
}

bool Hive::DirectoryWritable() const {
    return access(Directory(m_Path).c_str(), W_OK | X_OK) == 0;
}

Status Hive::ForRead() {
    if (m_Pid != static_cast<long>(getpid())) {
        Close();
        m_Pid = getpid();
    }
    if (m_State == State::kBad) return Refuse(kBadHive, m_BadReason);
    m_LastError.clear();
    if (m_State == State::kUnknown || m_State == State::kMissing) return Probe();
    return kSuccess;
}

Status Hive::ForWrite(bool create) {
    if (Status status = ForRead()) return status;
    if (m_State == State::kMissing) {
        if (access(m_Path.c_str(), F_OK) == 0 && access(m_Path.c_str(), W_OK) != 0)
            return Refuse(kAccessDenied, "the hive " + m_Path + " is not writable by this user");
        if (!DirectoryWritable())
            return Refuse(kAccessDenied, "cannot create the hive " + m_Path + ": directory " +
                                             Directory(m_Path) + ": " + SystemError(errno));
        return create ? Create() : kSuccess;
    }
    if (!m_Writable)
        return Refuse(kAccessDenied, "the hive " + m_Path + " is not writable by this user");
    return kSuccess;
}

// Looks at the file before SQLite does, so that nothing but our own hive is
// ever opened for writing.
Status Hive::Probe() {
    const std::string& path = Path();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            m_State = State::kMissing;
            return kSuccess;
        }
        return Refuse(errno == EACCES ? kAccessDenied : kCantRead,
                      "cannot reach the hive " + path + ": " + SystemError(errno));
    }
    auto bad = [&](const std::string& why) {
        m_State = State::kBad;
        m_BadReason = path + ": " + why;
        return Refuse(kBadHive, m_BadReason);
    };
    if (!S_ISREG(st.st_mode)) return bad("not a regular file");
    if (st.st_size == 0) {
        // An empty file holds nothing: it becomes the hive on the first write.
        m_State = State::kMissing;
        return kSuccess;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refuse(errno == EACCES ? kAccessDenied : kCantRead,
                      "cannot read the hive " + path + ": " + SystemError(errno));
    unsigned char header[100] = {};
    ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
        return bad("not a registry hive (not an SQLite database)");
    uint32_t id = byte_order::LoadBe32(reinterpret_cast<const std::byte*>(header + 68));
    if (id != kApplicationId) return bad("an SQLite database, but not a registry hive");

    m_Writable = access(path.c_str(), W_OK) == 0 && DirectoryWritable();
    int flags = m_Writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(path.c_str(), &m_Db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Status status = Failure(rc, false);
        sqlite3_close(m_Db);
        m_Db = nullptr;
        return status;
    }
    return Configure();
}

namespace {

// Lays out a new hive in `path` and leaves it in WAL mode, closed.
int LayOut(const std::string& path) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Small pages: a single write commits fewer bytes to the WAL.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA page_size = 1024", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_file* file = nullptr;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
        if (file && file->pMethods) rc = file->pMethods->xSync(file, SQLITE_SYNC_FULL);
    }
    if (db) sqlite3_close(db);
    return rc;
}

}  // namespace

// A hive appears whole or not at all: it is laid out under a name of its
// own and renamed into place. Creators take turns on a lock of the
// directory, so none replaces a hive another has just made.
Status Hive::Create() {
    const std::string& path = Path();
    const std::string dir = Directory(path);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || flock(dirFd, LOCK_EX) != 0) {
        int err = errno;
        if (dirFd >= 0) ::close(dirFd);
        return Refuse(kCantWrite, "cannot create the hive " + path + ": directory " + dir + ": " +
                                      SystemError(err));
    }
    struct DirLock {
        int fd;
        ~DirLock() { ::close(fd); }
    } lock{dirFd};

    // Made by another process while this one waited, or an empty file.
    struct stat existing {};
    bool haveEmpty = false;
    if (::stat(path.c_str(), &existing) == 0) {
        if (existing.st_size != 0 || !S_ISREG(existing.st_mode)) {
            m_State = State::kUnknown;
            return Probe();
        }
        haveEmpty = true;
    }
    const std::string temp = path + ".creating";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((temp + suffix).c_str());
    int rc = LayOut(temp);
    int err = 0;
    if (rc == SQLITE_OK && haveEmpty &&
        (::chown(temp.c_str(), existing.st_uid, existing.st_gid) != 0 ||
         ::chmod(temp.c_str(), existing.st_mode & 07777) != 0))
        err = errno;
    // Whatever journal a former hive of this name left would not be ours.
    if (rc == SQLITE_OK && err == 0)
        for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    if (rc == SQLITE_OK && err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (rc == SQLITE_OK && err == 0) {
        // The new name is durable once the directory is.
        if (fsync(dirFd) != 0) err = errno;
    }
    if (rc != SQLITE_OK || err != 0) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            ::unlink((temp + suffix).c_str());
        const std::string why = rc != SQLITE_OK ? sqlite3_errstr(rc) : SystemError(err);
        return Refuse(kCantWrite, "cannot create the hive " + path + ": " + why);
    }
    m_State = State::kUnknown;
    return Probe();
}

// Journal and sync settings. The hive is in WAL mode with synchronous=NORMAL:
// a commit appends to the WAL without syncing, so single writes stay cheap;
// FlushKey syncs the WAL file, which makes every commit before it durable
// (checkpoints sync the WAL and the database themselves). The WAL and its
// index are kept when the last connection closes, so that users who may
// only read the hive can still open it.
Status Hive::Configure() {
    sqlite3_busy_timeout(m_Db, kBusyTimeoutMs);
    int persist = 1;
    sqlite3_file_control(m_Db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    int rc = SQLITE_OK;
    if (m_Writable)
        rc = sqlite3_exec(m_Db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    int64_t version = -1;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(
            m_Db, "PRAGMA user_version",
            [](void* out, int, char** values, char**) {
                *static_cast<int64_t*>(out) = values[0] ? std::atoll(values[0]) : 0;
                return 0;
            },
            &version, nullptr);
    // Our header on tables of another layout is no hive of ours either: it is
    // refused before any statement of ours meets it.
    bool foreignTables = false;
    if (rc == SQLITE_OK && version == kSchemaVersion) {
        rc = CheckLayout(m_Db);
        foreignTables = rc == SQLITE_ERROR;
    }
    if (rc != SQLITE_OK && !foreignTables) {
        Status status = Failure(rc, false);
        sqlite3_close(m_Db);
        m_Db = nullptr;
        return status;
    }
    if (foreignTables || version != kSchemaVersion) {
        sqlite3_close(m_Db);
        m_Db = nullptr;
        m_State = State::kBad;
        m_BadReason =
            Path() + (foreignTables ? ": a registry hive whose tables are damaged or not ours"
                                    : ": a registry hive of an unknown layout (version " +
                                          std::to_string(version) + ")");
        return Refuse(kBadHive, m_BadReason);
    }
    // A hive left in another journal mode is switched to WAL; when another
    // connection holds it just now, it stays as it is until the next open.
    if (m_Writable) sqlite3_exec(m_Db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    m_Capture.Install(m_Db);
    m_State = State::kOpen;
    return kSuccess;
}

Query Hive::Prepare(const char* sql) {
    auto found = m_Statements.find(sql);
    if (found != m_Statements.end()) return Query(found->second);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(m_Db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // A statement that fails to prepare steps as SQLITE_MISUSE.
    if (stmt) m_Statements.emplace(sql, stmt);
    return Query(stmt);
}

Status Hive::Sync() {
    if (!m_Db) return kSuccess;
    sqlite3_file* wal = nullptr;
    sqlite3_file_control(m_Db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal);
    if (wal && wal->pMethods) {
        int rc = wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
        return rc == SQLITE_OK ? kSuccess : Failure(rc, true);
    }
    // No WAL open in this connection: a checkpoint syncs whatever there is.
    int rc = sqlite3_wal_checkpoint_v2(m_Db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return rc == SQLITE_OK ? kSuccess : Failure(rc, true);
}

Status Hive::CommitRecorded() {
    if (Status status = m_Capture.Record(*this)) return status;
    const int rc = Prepare("COMMIT").Step();
    if (rc != SQLITE_DONE) {
        m_Capture.Forget();
        return Failure(rc, true);
    }
    m_Capture.Published();
    return kSuccess;
}

void Hive::RollBack() {
    Prepare("ROLLBACK").Step();
    m_Capture.Forget();
}

WriteTransaction::~WriteTransaction() {
    if (m_Owner) m_Hive.RollBack();
}

Status WriteTransaction::Begin() {
    if (!sqlite3_get_autocommit(m_Hive.Db())) return kSuccess;
    int rc = m_Hive.Prepare("BEGIN IMMEDIATE").Step();
    if (rc != SQLITE_DONE) return m_Hive.Failure(rc, true);
    m_Owner = true;
    return kSuccess;
}

Status WriteTransaction::Commit() {
    if (!m_Owner) return kSuccess;
    if (Status status = m_Hive.CommitRecorded()) return status;
    m_Owner = false;
    return kSuccess;
}

}  // namespace reg::detail
