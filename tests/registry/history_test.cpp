// The history the registry records of each transaction: exactly the values
// it changed, nothing outside an author's writes or of a batch undone,
// nothing the key tree shows, and a bound that drops whole change sets.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/history.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_hive.h"

namespace {

constexpr const char* kKey = "Software\\Test";

// Also serves to open a key that exists: the tests call it again for the same path whenever they
// need a handle.
reg::Key Create(const std::string& path) {
    reg::Key key;
    EXPECT_EQ(reg::CreateKey(reg::Key::LocalMachine(), path, reg::Access::kAll, key),
              reg::kSuccess);
    return key;
}

// Gives "-" for a value that is not there and the number for a DWORD. Only the two low bytes are
// read, so test values must stay below 65536. Anything else is shown by its type, which is how the
// entry of a key itself becomes "type 0".
std::string Image(const reg::ValueImage& image) {
    if (!image.present) return "-";
    if (image.type == reg::kDword && image.data.size() == 4)
        return std::to_string(uint32_t(image.data[0]) | uint32_t(image.data[1]) << 8);
    return "type " + std::to_string(image.type);
}

// "key|name: before -> after" for each value of each set recorded since `after`.
std::vector<std::string> RecordedSince(int64_t after) {
    // The id passed is the first one wanted, so after + 1 leaves out the set that was newest
    // before the write.
    std::vector<reg::ChangeSet> sets;
    EXPECT_EQ(reg::ReadChangesSince(after + 1, sets), reg::kSuccess);
    std::vector<std::string> lines;
    for (const reg::ChangeSet& set : sets) {
        lines.push_back("set");
        for (const reg::ChangedValue& value : set.values)
            lines.push_back(value.key + "|" + value.name.value_or("(key)") + ": " +
                            Image(value.before) + " -> " + Image(value.after));
    }
    return lines;
}

// Sets are listed newest first, so a limit of one gives the latest. Without any set the result is
// 0, and RecordedSince then starts at id 1.
int64_t Newest() {
    std::vector<reg::ChangeSet> sets;
    EXPECT_EQ(reg::ListChangeSets(1, "", sets), reg::kSuccess);
    return sets.empty() ? 0 : sets.front().id;
}

// Each "set" line in recorded opens a new change set, so the list pins both the values and how
// they are grouped. An empty list means that not even an empty set may be recorded.
struct WriteCase {
    const char* name;
    std::function<void(const reg::Key&)> write;  // on kKey, which holds A=1 and B=2
    std::vector<std::string> recorded;
};

const std::string k = kKey;

const WriteCase kWriteCases[] = {
    {"NewValue",
     [](const reg::Key& key) { reg::SetDword(key, "C", 3); },
     {"set", k + "|C: - -> 3"}},
    {"Rewrite", [](const reg::Key& key) { reg::SetDword(key, "A", 7); }, {"set", k + "|A: 1 -> 7"}},
    {"RewriteTheSame", [](const reg::Key& key) { reg::SetDword(key, "A", 1); }, {}},
    {"Delete", [](const reg::Key& key) { reg::DeleteValue(key, "B"); }, {"set", k + "|B: 2 -> -"}},
    {"DeleteMissing", [](const reg::Key& key) { reg::DeleteValue(key, "Z"); }, {}},
    {"TwoWritesOutsideABatch",
     [](const reg::Key& key) {
         reg::SetDword(key, "A", 5);
         reg::SetDword(key, "B", 6);
     },
     {"set", k + "|A: 1 -> 5", "set", k + "|B: 2 -> 6"}},
    {"BatchIsOneSetOfNetChanges",
     [](const reg::Key& key) {
         // Only the difference between start and end counts. A goes 1, 5, 6 and is then deleted,
         // so it is recorded as 1 -> -. B goes 2, 9, 2 and is left out. C is new with 1.
         reg::WriteBatch batch;
         reg::SetDword(key, "A", 5);
         reg::SetDword(key, "A", 6);
         reg::SetDword(key, "B", 9);
         reg::SetDword(key, "B", 2);
         reg::DeleteValue(key, "A");
         reg::SetDword(key, "C", 1);
         ASSERT_EQ(batch.Commit(), reg::kSuccess);
     },
     {"set", k + "|A: 1 -> -", k + "|C: - -> 1"}},
    {"BatchUndone",
     [](const reg::Key& key) {
         // The batch goes out of scope without a Commit, which undoes the write and leaves nothing
         // to record.
         reg::WriteBatch batch;
         reg::SetDword(key, "A", 5);
     },
     {}},
    {"SubkeyWithAValue",
     [](const reg::Key&) {
         reg::WriteBatch batch;
         // Creating the key is a change of its own and is recorded ahead of the value written in
         // it.
         reg::SetDword(Create(k + "\\Sub"), "S", 4);
         ASSERT_EQ(batch.Commit(), reg::kSuccess);
     },
     {"set", k + "\\Sub|(key): - -> type 0", k + "\\Sub|S: - -> 4"}},
    {"KeyTreeDeleted",
     [](const reg::Key&) { reg::DeleteKeyTree(reg::Key::LocalMachine(), kKey); },
     {"set", k + "|A: 1 -> -", k + "|B: 2 -> -", k + "|(key): type 0 -> -"}},
    {"ImportedFile",
     [](const reg::Key&) {
         // "B"=- deletes the value. Both lines of the file end up in one set, although the case
         // opens no batch itself.
         ASSERT_TRUE(reg::ImportRegText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n"
                                        "\"A\"=dword:00000008\n\"B\"=-\n")
                         .ok());
     },
     {"set", k + "|A: 1 -> 8", k + "|B: 2 -> -"}},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedWriteTest : public testing::TestWithParam<WriteCase> {
  protected:
    TempHive m_Hive;
};

TEST_P(RecordedWriteTest, RecordsExactlyTheValuesItChanged) {
    {
        // Written before there is an author, so the starting values do not enter the history.
        const reg::Key key = Create(kKey);
        reg::SetDword(key, "A", 1);
        reg::SetDword(key, "B", 2);
    }
    const reg::AuthorScope author(reg::Author{"test", "test write"});
    const int64_t before = Newest();
    // The key exists by now, so opening it again records nothing; otherwise every expected list
    // would need a key entry.
    GetParam().write(Create(kKey));
    EXPECT_EQ(RecordedSince(before), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(Writes, RecordedWriteTest, testing::ValuesIn(kWriteCases),
                         test_support::CaseName());

class HistoryTest : public testing::Test {
  protected:
    // Runs before a test sets an author, so the creation of the key is not recorded and each set
    // holds exactly two values.
    void SetUp() override { Create(kKey); }

    // `count` sets of two new values each.
    void Write(int count) {
        const reg::Key key = Create(kKey);
        // m_Written goes on counting across calls, so each batch gives A and B values they did not
        // have before. Writing the same value again records nothing and would break the count of
        // two.
        for (int i = 0; i < count; ++i, ++m_Written) {
            reg::WriteBatch batch;
            reg::SetDword(key, "A", 100 + m_Written);
            reg::SetDword(key, "B", 200 + m_Written);
            ASSERT_EQ(batch.Commit(), reg::kSuccess);
        }
    }

    // A limit of 0 lists all sets, newest first. The check of valueCount shows that pruning never
    // leaves a set with only part of its values.
    static std::vector<int64_t> Ids() {
        std::vector<reg::ChangeSet> sets;
        EXPECT_EQ(reg::ListChangeSets(0, "", sets), reg::kSuccess);
        std::vector<int64_t> ids;
        for (const reg::ChangeSet& set : sets) {
            ids.push_back(set.id);
            EXPECT_EQ(set.valueCount, 2u) << "set " << set.id;
        }
        return ids;
    }

    TempHive m_Hive;
    int m_Written = 0;
};

TEST_F(HistoryTest, WritesWithoutAnAuthorAreNotRecorded) {
    Write(2);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(HistoryTest, TheKeyTreeAndItsExportShowNothingOfTheHistory) {
    Write(3);
    std::string plain;
    ASSERT_TRUE(reg::ExportRegText("", plain).ok());
    // The second TempHive takes the place of the first as the hive in use. m_Written goes back to
    // 0 so that the same numbers are written again, and the two exports can then differ only
    // through the history.
    reg::CloseHive();
    TempHive recorded;
    Create(kKey);
    m_Written = 0;
    {
        const reg::AuthorScope author(reg::Author{"test", "test"});
        Write(3);
    }
    EXPECT_EQ(Ids().size(), 3u);
    std::string text;
    ASSERT_TRUE(reg::ExportRegText("", text).ok());
    EXPECT_EQ(text, plain);
}

TEST_F(HistoryTest, PruningKeepsTheNewestWholeSetsAndThosePending) {
    const reg::AuthorScope author(reg::Author{"test", "test"});
    // Three sets at most, and 0 for no limit by age.
    ASSERT_EQ(reg::WriteHistoryLimit({3, 0}), reg::kSuccess);
    {
        reg::Author pending{"test", "test"};
        // A time far ahead keeps this set pending for the whole test.
        pending.confirmBy = 4102444800;
        const reg::AuthorScope waiting(pending);
        Write(1);
    }
    Write(5);
    // Set 1 is pending and 2 to 6 are plain. The newest three, 6, 5 and 4, fill the limit, and 1
    // stays beyond it because it still waits.
    EXPECT_EQ(Ids(), (std::vector<int64_t>{6, 5, 4, 1}));  // 2 and 3 pruned
    reg::HistoryLimit limit;
    ASSERT_EQ(reg::ReadHistoryLimit(limit), reg::kSuccess);
    EXPECT_EQ(limit.sets, 3);
}

TEST_F(HistoryTest, PruningDropsSetsPastTheAge) {
    const reg::AuthorScope author(reg::Author{"test", "test"});
    // 1000 sets are far more than are written here, so only the 30 days can drop one.
    ASSERT_EQ(reg::WriteHistoryLimit({1000, 30}), reg::kSuccess);
    Write(3);
    // Closed so that the direct SQLite connection below has the file to itself; the next Write
    // opens the hive again.
    reg::CloseHive();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_Hive.Path().c_str(), &db), SQLITE_OK);
    // Moves sets 1 and 2 back by 31 days in seconds, one day past the limit.
    const char* sql = "UPDATE history_sets SET time = time - 31 * 86400 WHERE id <= 2";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Pruning takes place as part of a recorded write, so it takes one more to drop the old sets.
    // That write is set 4, which leaves 4 and 3.
    Write(1);
    EXPECT_EQ(Ids(), (std::vector<int64_t>{4, 3}));
}

}  // namespace
