// The hive file: missing, foreign, read-only, and shared by several processes.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "tests/registry/registry_helpers.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_hive.h"

namespace {

using namespace reg;
using regtest::EnumKeys;
using regtest::EnumValues;

// Tests only that the path is there, whatever its permissions, so a hive that may not be read
// still counts as existing.
bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file, so a comparison means something only where the file is known
// to exist.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The order in which a directory is iterated is unspecified, so the names go into a set and two
// listings can be compared directly.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Steps of a check run in a child: the first one that fails is the exit code.
class ChildChecks {
  public:
    // Passing checks are counted too, so the number kept is the position of the first failure. If
    // the third and the fifth check fail, m_Failed stays 3 and only the third is printed.
    // Inserting a check shifts the numbers of those after it.
    void Expect(bool ok, const char* what) {
        ++m_Step;
        if (!ok && m_Failed == 0) {
            m_Failed = m_Step;
            std::fprintf(stderr, "child check %d failed: %s\n", m_Step, what);
        }
    }
    // 0 when nothing failed, which fits the convention that a process exits with 0 on success.
    int Result() const { return m_Failed; }

  private:
    int m_Step = 0;
    int m_Failed = 0;
};

// Well-formed, so that a refused import of this text can be put down to the hive and not to the
// text.
constexpr const char* kSmallReg =
    "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Imported]\n\"v\"=dword:1\n";

// gtest builds a new fixture object for each test, so each one starts with a TempHive of its own
// and no keys carry over from the test before.
class HiveFileTest : public ::testing::Test {
  protected:
    TempHive m_Hive;
    const Key& m_Root = Key::LocalMachine();
};

// The order matters here: the calls that must not create the file all come before the check that
// it is absent, and the one real write comes last. A CreateKey or SetValue placed higher up would
// make that check meaningless.
TEST_F(HiveFileTest, MissingHiveReadsAsEmptyAndOnlyAWriteCreatesIt) {
    Key key;
    std::string name;
    uint32_t length = 0;
    std::string text;
    EXPECT_EQ(OpenKey(m_Root, "System", Access::kRead, key), kFileNotFound);
    // Full access to the root succeeds without a file, since opening is not yet a write. Where the
    // directory is read-only the same call is expected to fail, see
    // MissingHiveInAReadOnlyDirectoryIsNotCreated.
    EXPECT_EQ(OpenKey(m_Root, "", Access::kAll, key), kSuccess);
    EXPECT_EQ(EnumKey(m_Root, 0, 80, name), kNoMoreItems);
    EXPECT_EQ(EnumValue(m_Root, 0, 80, name, nullptr), kNoMoreItems);
    EXPECT_EQ(QueryValue(m_Root, "v", nullptr, {}, &length), kFileNotFound);
    EXPECT_EQ(DeleteValue(m_Root, "v"), kFileNotFound);
    EXPECT_EQ(DeleteKey(m_Root, "System"), kFileNotFound);
    EXPECT_EQ(FlushKey(m_Root), kSuccess);
    EXPECT_TRUE(ExportRegText("", text).ok());
    // A header and a comment hold no key, so this import has nothing to store and must not create
    // the file either.
    EXPECT_TRUE(ImportRegText("REGEDIT4\n\n; nothing\n").ok());
    EXPECT_FALSE(Exists(m_Hive.Path()));

    ASSERT_EQ(CreateKey(m_Root, "System", Access::kAll, key), kSuccess);
    EXPECT_TRUE(Exists(m_Hive.Path()));
}

TEST_F(HiveFileTest, EmptyFileBecomesTheHive) {
    // Opening the stream for output creates the file, and closing it at once leaves it at zero
    // bytes. It must be taken as a hive still to be filled and not reported as foreign.
    std::ofstream(m_Hive.Path()).close();
    Key key;
    EXPECT_EQ(OpenKey(m_Root, "System", Access::kRead, key), kFileNotFound);
    ASSERT_EQ(CreateKey(m_Root, "System", Access::kAll, key), kSuccess);
    // Closing first makes the next OpenKey go back to the file, which shows that the key reached
    // the disk.
    CloseHive();
    EXPECT_EQ(OpenKey(m_Root, "System", Access::kRead, key), kSuccess);
}

// Goes to SQLite directly, past the registry code. Without `set` it reads the journal mode, with
// `set` it changes it first. Either way SQLite answers with one row holding the mode now in force,
// in lower case. If the open or the statement fails, the result is an empty string.
std::string JournalMode(const std::string& path, const char* set = nullptr) {
    sqlite3* db = nullptr;
    std::string mode;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        const std::string sql =
            set ? std::string("PRAGMA journal_mode = ") + set : std::string("PRAGMA journal_mode");
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                // Any other value would make sqlite3_exec stop and report an abort.
                return 0;
            },
            &mode, nullptr);
    }
    // Called after a failed open as well, because SQLite may hand out a handle even then, and that
    // handle has to be released. Closing a null handle does nothing.
    sqlite3_close(db);
    return mode;
}

TEST_F(HiveFileTest, AHiveInAnotherJournalModeIsSwitchedToWalOnOpen) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "System", Access::kAll, key), kSuccess);
    // SQLite can leave WAL mode only when no other connection has the database open, so the hive
    // is closed before JournalMode asks for DELETE below.
    CloseHive();
    EXPECT_EQ(JournalMode(m_Hive.Path()), "wal") << "a new hive is in WAL mode";
    ASSERT_EQ(JournalMode(m_Hive.Path(), "DELETE"), "delete");
    // Read access is enough to trigger the switch back to WAL. The mode is stored in the database
    // file, so the separate connection opened below can see it.
    ASSERT_EQ(OpenKey(m_Root, "System", Access::kRead, key), kSuccess);
    CloseHive();
    EXPECT_EQ(JournalMode(m_Hive.Path()), "wal");
}

// One file that is no usable hive. `make` writes it at the hive's path before the first registry
// call of the test.
struct ForeignFile {
    const char* name;
    std::function<void(const std::string& path)> make;
};

// The ASSERT macros return from the function they stand in and so need it to return void. A
// failure here is recorded, but the calling test is not left by it.
void MakeSqlite(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// gtest finds this through the argument's namespace and prints the name in its messages in place
// of the raw bytes of the struct.
void PrintTo(const ForeignFile& file, std::ostream* os) {
    *os << file.name;
}

// WithParamInterface adds GetParam without a second ::testing::Test base, which HiveFileTest
// already brings in.
class ForeignFileTest : public HiveFileTest, public ::testing::WithParamInterface<ForeignFile> {};

// The file's bytes and the directory's names are recorded after `make` and before the first
// registry call, then compared after the last one. Reads, writes, import, export and flush must
// all give the same status.
TEST_P(ForeignFileTest, IsNeverTouchedAndEveryCallSaysSo) {
    GetParam().make(m_Hive.Path());
    const std::string before = Contents(m_Hive.Path());
    const auto files = Listing(m_Hive.Dir());

    Key key;
    std::string name, text;
    uint32_t length = 0;
    // The lambdas share the outputs above by reference. Their contents are not looked at, since
    // the status alone decides, and the label tells which call failed.
    const std::vector<std::pair<const char*, std::function<Status()>>> operations = {
        {"OpenKey", [&] { return OpenKey(m_Root, "System", Access::kRead, key); }},
        {"CreateKey", [&] { return CreateKey(m_Root, "System", Access::kAll, key); }},
        {"SetValue", [&] { return SetDword(m_Root, "v", 1); }},
        {"QueryValue", [&] { return QueryValue(m_Root, "v", nullptr, {}, &length); }},
        {"DeleteValue", [&] { return DeleteValue(m_Root, "v"); }},
        {"EnumKey", [&] { return EnumKey(m_Root, 0, 80, name); }},
        {"DeleteKey", [&] { return DeleteKey(m_Root, "System"); }},
        {"FlushKey", [&] { return FlushKey(m_Root); }},
        {"Import", [&] { return ImportRegText(kSmallReg).status; }},
        {"Export", [&] { return ExportRegText("", text).status; }},
    };
    for (const auto& [what, operation] : operations) {
        EXPECT_EQ(operation(), kBadHive) << what;
        // Read straight after the operation, before another call can replace the message. It has
        // to contain the path, so that the user learns which file is meant.
        EXPECT_NE(LastHiveError().find(m_Hive.Path()), std::string::npos) << LastHiveError();
    }
    // Closing comes before the comparisons, so that anything written during the close would be
    // noticed as well.
    CloseHive();
    EXPECT_EQ(Contents(m_Hive.Path()), before);
    // Catches files left beside the hive, such as the -wal and -shm files SQLite makes in WAL
    // mode, which comparing the contents alone would miss.
    EXPECT_EQ(Listing(m_Hive.Dir()), files);
}

// The cases come closer to a real hive step by step: plain text, a SQLite database without our
// ids, our application_id with user_version 99, both ids with one unrelated table, and at last
// both tables with a column short. Each step needs a further check when the hive is opened.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFileTest,
    ::testing::Values(
        ForeignFile{"TextFile",
                    [](const std::string& path) { std::ofstream(path) << "Start=1\nOEMCode=2\n"; }},
        ForeignFile{"OtherSqliteDatabase",
                    [](const std::string& path) {
                        MakeSqlite(path,
                                   "CREATE TABLE keys (id INTEGER); INSERT INTO keys VALUES (1)");
                    }},
        ForeignFile{"HiveOfUnknownLayout",
                    [](const std::string& path) {
                        MakeSqlite(path,
                                   "PRAGMA application_id = 1347244616; PRAGMA user_version = 99;"
                                   "CREATE TABLE t (x)");
                    }},
        ForeignFile{"OurHeaderOnForeignTables",
                    [](const std::string& path) {
                        MakeSqlite(path,
                                   "PRAGMA application_id = 1347244616; PRAGMA user_version = 1;"
                                   "CREATE TABLE keys (x)");
                    }},
        ForeignFile{"OurHeaderWithAColumnMissing",
                    [](const std::string& path) {
                        // Both tables are there under the expected names, so comparing ids and
                        // table names would not tell this file from a hive. The columns have to be
                        // compared too.
                        MakeSqlite(path,
                                   "PRAGMA application_id = 1347244616; PRAGMA user_version = 1;"
                                   "CREATE TABLE keys (id INTEGER PRIMARY KEY, parent, name, fold);"
                                   "CREATE TABLE vals (id INTEGER PRIMARY KEY, key, name, fold, "
                                   "type)");
                    }}),
    test_support::CaseName());

TEST_F(HiveFileTest, FullAccessIsRefusedWhereTheHiveCannotBeWritten) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "System\\Svc", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetDword(key, "Start", 1), kSuccess);
    // An already open descriptor keeps its write access after a chmod, and a SQLite connection
    // must not be carried into a forked child, so the hive is closed before both.
    CloseHive();
    ASSERT_EQ(chmod(m_Hive.Path().c_str(), 0444), 0);
    // The directory loses write permission too, because SQLite creates its side files next to the
    // database. Permission bits do not hold back a process with root's privileges.
    ASSERT_EQ(chmod(m_Hive.Dir().c_str(), 0555), 0);
    const std::string before = Contents(m_Hive.Path());

    int result = Wait(Spawn(
        [] {
            // gtest failures recorded in a child do not reach the parent's results, so the outcome
            // travels as the exit code. A 4 from this lambda, for example, means that "value read"
            // was the first check to fail.
            ChildChecks check;
            const Key& root = Key::LocalMachine();
            Key key;
            check.Expect(OpenKey(root, "System\\Svc", Access::kAll, key) == kAccessDenied,
                         "full access refused");
            // Must directly follow the refused OpenKey, while that call's message is still the
            // last one.
            check.Expect(!LastHiveError().empty(), "message for the refusal");
            check.Expect(OpenKey(root, "System\\Svc", Access::kRead, key) == kSuccess,
                         "read access works");
            uint32_t value = 0;
            check.Expect(QueryDword(key, "Start", value) == kSuccess && value == 1, "value read");
            check.Expect(CreateKey(root, "New", Access::kAll, key) == kAccessDenied, "no create");
            check.Expect(SetDword(root, "v", 1) == kAccessDenied, "no write to the root");
            check.Expect(ImportRegText(kSmallReg).status == kAccessDenied, "no import");
            std::string text;
            check.Expect(ExportRegText("", text).ok() &&
                             text.find("[HKEY_LOCAL_MACHINE\\System\\Svc]") != std::string::npos,
                         "export works");
            return check.Result();
        },
        true));

    // Write permission is given back before the results are compared, because files in a directory
    // without it cannot be removed.
    chmod(m_Hive.Dir().c_str(), 0700);
    chmod(m_Hive.Path().c_str(), 0644);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Contents(m_Hive.Path()), before);
}

TEST_F(HiveFileTest, MissingHiveInAReadOnlyDirectoryIsNotCreated) {
    ASSERT_EQ(chmod(m_Hive.Dir().c_str(), 0555), 0);
    const std::string path = m_Hive.Path();
    // The file does not exist here and cannot be created. Reading still works as on an empty hive,
    // while full access is refused at the open, so a caller learns of it before the first write.
    int result = Wait(Spawn(
        [&path] {
            ChildChecks check;
            const Key& root = Key::LocalMachine();
            Key key;
            check.Expect(OpenKey(root, "", Access::kAll, key) == kAccessDenied,
                         "full access refused");
            check.Expect(OpenKey(root, "", Access::kRead, key) == kSuccess, "read access works");
            check.Expect(CreateKey(root, "New", Access::kAll, key) == kAccessDenied, "no create");
            check.Expect(access(path.c_str(), F_OK) != 0, "file not created");
            return check.Result();
        },
        true));
    chmod(m_Hive.Dir().c_str(), 0700);
    EXPECT_EQ(result, 0);
}

TEST_F(HiveFileTest, TwoProcessesWritingAtOnceBothSucceed) {
    constexpr int kValues = 300;
    // The outer lambda fixes the writer's number and returns the function the child runs. `which`
    // is copied because the outer call has ended by then. The return values 1 to 5 tell the parent
    // which step failed.
    auto writer = [](int which) {
        return [which] {
            const Key& root = Key::LocalMachine();
            Key own, shared;
            std::string mine = "Writer" + std::to_string(which);
            // Creates "Shared" and the writer's own key in one call, so the two processes also
            // compete for the common parent.
            if (CreateKey(root, "Shared\\" + mine, Access::kAll, own) != kSuccess) return 1;
            if (CreateKey(root, "Shared", Access::kAll, shared) != kSuccess) return 2;
            for (int n = 0; n < kValues; ++n) {
                // kSuccess converts to false, so the branch is entered on an error and `s` holds
                // its code.
                if (Status s = SetDword(own, "v" + std::to_string(n), n)) {
                    std::fprintf(stderr, "writer %d: value %d: %ld %s\n", which, n, s,
                                 LastHiveError().c_str());
                    return 3;
                }
                // The writer's name is part of the value name, so the two processes add to the
                // same key without overwriting each other's values.
                if (SetDword(shared, mine + "-" + std::to_string(n), n) != kSuccess) return 4;
            }
            return FlushKey(own) == kSuccess ? 0 : 5;
        };
    };
    // Both start on a missing hive: creating it is part of the race.
    pid_t first = Spawn(writer(1));
    // Started before the first Wait, so that the writers overlap. The parent itself makes no
    // registry call until both have ended.
    pid_t second = Spawn(writer(2));
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);

    Key shared, own;
    ASSERT_EQ(OpenKey(m_Root, "Shared", Access::kRead, shared), kSuccess);
    // The expected order is the same whichever process created its key first.
    EXPECT_EQ(EnumKeys(shared), (std::vector<std::string>{"Writer1", "Writer2"}));
    // 300 values from each writer make 600. A lost write would lower the count.
    EXPECT_EQ(EnumValues(shared).size(), size_t{2 * kValues});
    for (const char* name : {"Writer1", "Writer2"}) {
        ASSERT_EQ(OpenKey(shared, name, Access::kRead, own), kSuccess);
        EXPECT_EQ(EnumValues(own).size(), size_t{kValues}) << name;
        uint32_t value = 0;
        // The names run from v0 to v299 and each value equals its number, so this looks at the
        // last one written.
        EXPECT_EQ(QueryDword(own, "v299", value), kSuccess);
        EXPECT_EQ(value, 299u);
    }
}

TEST_F(HiveFileTest, SwitchingHivesInvalidatesOpenKeys) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    {
        // Creating a second TempHive makes it the current hive while `key` still belongs to the
        // first.
        TempHive other;
        // The old handle has to be refused, otherwise the value would land under some key of the
        // other hive.
        EXPECT_EQ(SetDword(key, "v", 1), kInvalidHandle);
        EXPECT_EQ(SetDword(m_Root, "v", 1), kSuccess);  // the root is the root of any hive
        // Shows that "K" stayed in the first hive. The value just written to the root does not
        // count, since keys alone are listed.
        EXPECT_TRUE(EnumKeys(m_Root).empty());
    }
}

}  // namespace
