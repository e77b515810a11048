// Writers of the hive killed at random moments: afterwards the hive opens,
// is in WAL mode, and every adapter's values are wholly old or wholly new.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "tests/support/child_process.h"
#include "tests/support/model_fixture.h"

namespace {

constexpr int kRounds = 25;
constexpr int kAdapters = 4;
// An adapter gets the same number under all these names, so a half-applied write shows up as two
// different numbers in one key.
const char* const kNames[] = {"EDTOV", "RATOV", "ALTOV", "ARBTOV"};

// Keys of the service and of kAdapters adapters with `value` in each of kNames.
std::string AdaptersBody(uint32_t value) {
    std::string text = RegKey() + "\"Start\"=dword:00000000\n\n";
    // Eight hex digits and the terminator take 9 of these 16 bytes, whatever the value.
    char dword[16];
    std::snprintf(dword, sizeof dword, "%08x", value);
    for (int slot = 1; slot <= kAdapters; ++slot) {
        text += RegKey("\\Bus1Slot" + std::to_string(slot));
        for (const char* name : kNames)
            text += "\"" + std::string(name) + "\"=dword:" + dword + "\n";
        text += "\n";
    }
    return text;
}

// ImportRegText is called directly with this text, so it carries the header line that the
// fixture's Import is not given.
std::string AdaptersReg(uint32_t value) {
    return "Windows Registry Editor Version 5.00\n\n" + AdaptersBody(value);
}

class KilledWriterTest : public ModelTest {
  protected:
    // Runs `write` in a child killed after a random delay within the time a
    // whole write takes, then `check` in this process, kRounds times.
    void KillAtRandom(const std::function<void()>& prepare, const std::function<int()>& write,
                      const std::function<void()>& check) {
        prepare();
        // The child must open the hive itself, because an SQLite connection must not be carried
        // across a fork.
        reg::CloseHive();
        auto start = std::chrono::steady_clock::now();
        // This first run is left to finish and is timed. It also proves that the writer works at
        // all, since a writer that fails at once would pass each later check with the old values
        // in place.
        ASSERT_EQ(Wait(Spawn(write)), 0) << "an uninterrupted write succeeds";
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        // The seed is fixed, but the delays still differ between runs, because their range depends
        // on the time just measured.
        std::mt19937 random(20261216);
        // The range reaches a quarter past the measured time, so that some writers finish before
        // the kill: 8000 us measured gives delays from 0 to 10000 us.
        std::uniform_int_distribution<long> delay(0, whole + whole / 4);
        for (int round = 0; round < kRounds; ++round) {
            prepare();
            reg::CloseHive();
            const long micros = delay(random);
            pid_t child = Spawn(write);
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
            kill(child, SIGKILL);
            // Reaping the child makes sure that it is gone, with its file locks, before the check
            // opens the hive. Its result is ignored, as it may have finished or been killed.
            Wait(child);
            SCOPED_TRACE("killed after " + std::to_string(micros) + " us");
            check();
            // An ASSERT inside the check leaves only the function it stands in, so the loop has to
            // stop itself here.
            if (HasFatalFailure()) return;
        }
    }

    // Each adapter holds one value in all of kNames; returns which (0: no key).
    static uint32_t WholeValue(int slot) {
        const std::string key = AdapterKeyPath(1, slot);
        // Absent values compare equal as nullopt, so a key that is missing altogether passes the
        // loop and yields 0. The tests therefore write only nonzero numbers.
        std::optional<uint32_t> first = Dword(key, kNames[0]);
        for (const char* name : kNames) EXPECT_EQ(Dword(key, name), first) << key << " " << name;
        return first.value_or(0);
    }

    // Each adapter is judged by itself: one may hold the old number while the next already holds
    // the new one.
    void ExpectWholeAdapters(std::initializer_list<uint32_t> allowed) {
        ExpectWalHive();
        for (int slot = 1; slot <= kAdapters; ++slot) {
            const uint32_t value = WholeValue(slot);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), value), allowed.end())
                << "adapter " << slot << " holds " << value;
        }
    }

    // A hive that exists opens and is in WAL mode.
    void ExpectWalHive() {
        // A writer killed before it created the file leaves nothing to open, which is a permitted
        // outcome.
        if (access(m_Hive.Path().c_str(), F_OK) != 0) return;
        std::string text;
        // The hive is first opened through the program's own code, and only then by a plain SQLite
        // connection that asks for the mode.
        const reg::RegFileResult opened = reg::ExportRegText("", text);
        ASSERT_TRUE(opened.ok()) << opened.message;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(m_Hive.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        std::string mode;
        sqlite3_exec(
            db, "PRAGMA journal_mode",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                // Any other result would make sqlite3_exec abort the query.
                return 0;
            },
            &mode, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(mode, "wal");
    }

    // The connection is closed first, or it would go on working on deleted files. The side files
    // go too, so that the next hive does not start beside a log of the previous one. Errors of
    // unlink are ignored because some of the files may not exist.
    void RemoveHive() {
        reg::CloseHive();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            unlink((m_Hive.Path() + suffix).c_str());
    }
};

TEST_F(KilledWriterTest, HiveCreationIsWholeOrAbsent) {
    KillAtRandom([&] { RemoveHive(); },
                 [] { return reg::ImportRegText(AdaptersReg(2)).ok() ? 0 : 1; },
                 [&] {
                     // Here 0 is allowed: it means an adapter without a key, whether the hive file
                     // is absent or exists without the import.
                     ExpectWholeAdapters({0, 2});
                 });
}

TEST_F(KilledWriterTest, ImportIsWholeOrAbsent) {
    KillAtRandom([&] { Import(AdaptersBody(1)); },
                 [] { return reg::ImportRegText(AdaptersReg(2)).ok() ? 0 : 1; },
                 [&] {
                     // The prepared import put 1 in place, so 0 is not allowed: a kill that loses
                     // the old values fails the test.
                     ExpectWholeAdapters({1, 2});
                 });
}

TEST_F(KilledWriterTest, WriteValuesIsWholeOrAbsent) {
    KillAtRandom([&] { Import(AdaptersBody(1)); },
                 [] {
                     // The codes 1 to 3 tell which step failed when the uninterrupted run does not
                     // return 0.
                     ParameterSet set;
                     if (InitGlobals(set) != 0) return 1;
                     for (int slot = 1; slot <= kAdapters; ++slot) {
                         Adapter adapter(set);
                         // Adapter numbers count from 0 and slots from 1, so slot 1 belongs to
                         // adapter 0.
                         if (!adapter.Attach(slot - 1, 1, slot) || adapter.ReadValues() != 0)
                             return 2;
                         adapter.EDTOV = adapter.RATOV = adapter.ALTOV = 3;
                         adapter.ARBTOV = 3;
                         if (adapter.WriteValues() != 0) return 3;
                     }
                     return 0;
                 },
                 [&] {
                     ExpectWalHive();
                     // Adapters are written one after another: each is whole.
                     for (int slot = 1; slot <= kAdapters; ++slot) {
                         const uint32_t value = WholeValue(slot);
                         EXPECT_TRUE(value == 1 || value == 3)
                             << "adapter " << slot << ": " << value;
                     }
                 });
}

// A save that moves a target to another SCSI ID (its LUN map goes) and
// changes a parameter: the key holds all of it or none of it.
TEST_F(KilledWriterTest, AMappingSaveIsWholeOrAbsent) {
    constexpr const char* kTarget = "200000005E005301";
    const std::string scsiMap = AdapterKeyPath(1, 1) + "\\ScsiMap";
    UseFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 1,
        "nodes": [{"wwpn": "200000005E005301", "fc_id": "0000E1"}]}]})");
    KillAtRandom(
        [&] {
            // The old state is SCSI ID 5, a LUN map of twelve zero bytes and an EDTOV of 1. Each
            // round starts from it again.
            Import(RegKey() + "\"Start\"=dword:00000000\n\n" + RegKey("\\Bus1Slot1") +
                   "\"EDTOV\"=dword:00000001\n\n" + RegKey("\\Bus1Slot1\\ScsiMap") + "\"" +
                   kTarget + "\"=dword:00000005\n\"LunMapping" + kTarget +
                   "\"=hex:00,00,00,00,00,00,00,00,00,00,00,00\n");
        },
        [&] {
            ParameterSet set;
            if (InitGlobals(set) != 0) return 1;
            Adapter adapter(set);
            if (!adapter.Attach(0, 1, 1) || adapter.ReadValues() != 0) return 2;
            const auto wwn = driver::ParseWwn(kTarget);
            // The two Set calls queue the change for the save, and the Bind calls bring the
            // binding table in line with it. Binding an empty WWN frees ID 5 before the target
            // appears at 9.
            adapter.SetDeleteMapping(*wwn, 5);
            adapter.SetAddMapping(*wwn, 9);
            adapter.Mapping().Bind(5, {});
            adapter.Mapping().Bind(9, *wwn);
            adapter.EDTOV = 3;
            return adapter.WriteValues() == 0 ? 0 : 3;
        },
        [&] {
            ExpectWalHive();
            const std::optional<uint32_t> id = Dword(scsiMap, kTarget);
            const bool mapped = Binary(scsiMap, std::string("LunMapping") + kTarget).has_value();
            const std::optional<uint32_t> edtov = Dword(AdapterKeyPath(1, 1), "EDTOV");
            // The three values are judged together, so a mixture such as ID 9 with the LUN map
            // still present matches neither state.
            const bool old = id == 5u && mapped && edtov == 1u;
            const bool saved = id == 9u && !mapped && edtov == 3u;
            // A missing ID prints as 4294967295, since -1 is converted to uint32_t.
            EXPECT_TRUE(old || saved) << "SCSI ID " << id.value_or(-1) << ", LUN map " << mapped
                                      << ", EDTOV " << edtov.value_or(0);
        });
}

}  // namespace
