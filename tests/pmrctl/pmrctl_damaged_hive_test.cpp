// pmrctl on a hive that is not ours or is damaged: one line naming the file
// and exit 1 from every command, never a crash, and the file left as it is.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pmrctl/pmrctl_fixture.h"
#include "tests/support/case_name.h"

namespace pmrctl_test {
namespace {

// Binary mode keeps each byte as it is, which the comparison before and after needs. A file that
// cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// A failed ASSERT leaves only this function; the caller goes on, with the failure recorded.
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct DamagedHive {
    const char* name;
    std::function<void(const std::string& path)> damage;
};

void PrintTo(const DamagedHive& c, std::ostream* os) {
    *os << c.name;
}

// Our header, other tables.
void ForeignTables(const std::string& path) {
    // The log and shared memory files go too, so nothing of the old database is read with the new
    // one. A missing file is no matter.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    RunSql(path,
           "PRAGMA application_id = 1347244616; PRAGMA user_version = 1; CREATE TABLE keys (x)");
}

// The pages of the tables overwritten with garbage; the header stays.
void GarbledPages(const std::string& path) {
    // Moves all changes from the log into the main file and empties the log; otherwise good pages
    // in the log could hide the garbage.
    RunSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    std::string bytes = Contents(path);
    // Byte 1024 becomes 0xA5 and byte 1025 0xA2, as only the low 8 bits survive the cast.
    for (size_t i = 1024; i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ (i * 7));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedHiveTest : public PmrctlTest, public ::testing::WithParamInterface<DamagedHive> {};

TEST_P(DamagedHiveTest, EveryCommandSaysSoInOneLineNamingTheFile) {
    GetParam().damage(m_Hive.Path());
    // Taken after the damage, so the last check compares with the damaged file.
    const std::string before = Contents(m_Hive.Path());
    // Reading and writing commands both, since a writer could be tempted to repair or recreate the
    // tables.
    const std::vector<std::vector<std::string>> commands = {
        {"adapters"},
        {"show", "Bus1Slot2"},
        {"set", "Bus1Slot2", "ALTOV=100"},
        {"bind", "Bus1Slot2", "200000005E005302", "7"},
        {"config", "export"},
        {"registry", "export"},
    };
    for (const std::vector<std::string>& args : commands) {
        const ProgramResult result = Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0] << ": " << result.err;
        // Exactly one newline: neither silence nor a second message.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
            << args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(m_Hive.Path()), std::string::npos)
            << args[0] << ": " << result.err;
    }
    EXPECT_EQ(Contents(m_Hive.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Hives, DamagedHiveTest,
                         ::testing::Values(DamagedHive{"ForeignTables", ForeignTables},
                                           DamagedHive{"GarbledPages", GarbledPages}),
                         test_support::CaseName());

}  // namespace
}  // namespace pmrctl_test
