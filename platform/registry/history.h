// The configuration history: every transaction that changes the hive while an
// author is set is recorded, in the same transaction, as one change set with
// the values before and after. The history lives in tables of its own beside
// the key tree: enumerating and exporting the registry never shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace reg {

// Who makes the changes of this process.
struct Author {
    std::string program;  // "pmrctl", "pmrcfg"
    std::string command;  // the command line, or "window"
    // Seconds since the epoch by which the sets recorded are to be confirmed;
    // 0: they stand without confirmation.
    int64_t confirmBy = 0;
    int64_t undoes = 0;  // a rollback: the first change set it undid
};

// Recording is on while an author is set; nullopt turns it off.
void RecordChangesAs(std::optional<Author> author);
const std::optional<Author>& CurrentAuthor();

class AuthorScope {
  public:
    explicit AuthorScope(std::optional<Author> author);
    ~AuthorScope();
    AuthorScope(const AuthorScope&) = delete;
    AuthorScope& operator=(const AuthorScope&) = delete;

  private:
    std::optional<Author> m_Previous;
};

// One state of a value (or, for a key entry, of the key): absent, or its
// type and data. `position` orders a key's values (and is a key's id).
struct ValueImage {
    bool present = false;
    uint32_t type = kNone;
    std::vector<std::byte> data;
    int64_t position = 0;
    bool operator==(const ValueImage& other) const {
        return present == other.present && (!present || (type == other.type && data == other.data));
    }
};

struct ChangedValue {
    std::string key;                  // path below HKEY_LOCAL_MACHINE
    std::optional<std::string> name;  // nullopt: the key itself was created or deleted
    ValueImage before;
    ValueImage after;
};

enum class SetState { kStanding, kPending, kConfirmed, kRolledBack };

struct ChangeSet {
    int64_t id = 0;
    int64_t time = 0;  // seconds since the epoch, UTC
    uint32_t uid = 0;
    std::string user;
    std::string program;
    std::string command;
    SetState state = SetState::kStanding;
    int64_t confirmBy = 0;
    int64_t waiter = 0;     // the process that rolls it back unless confirmed
    int64_t undoes = 0;     // a rollback: the first set it undid
    int64_t undoneBy = 0;   // the rollback that undid it
    size_t valueCount = 0;  // also when `values` is not read
    std::vector<ChangedValue> values;
};

// Called after each commit that recorded a change set (the system log).
void OnChangeRecorded(std::function<void(const ChangeSet&)> observer);

// Newest first, at most `limit` (0: all); only sets touching a key at or
// below `keyPrefix` when it is not empty. Their values too `withValues`.
Status ListChangeSets(size_t limit, const std::string& keyPrefix, std::vector<ChangeSet>& out,
                      bool withValues = false);
// One set with its values; kFileNotFound when there is none of that id.
Status ReadChangeSet(int64_t id, ChangeSet& out);
// `id` and every later set, oldest first, with their values.
Status ReadChangesSince(int64_t id, std::vector<ChangeSet>& out);

// The value (or, without a name, the key) as the hive holds it now.
Status CurrentImage(const std::string& key, const std::optional<std::string>& name,
                    ValueImage& out);
// The key at `path` and everything below it, each as `before`; nothing when
// there is no such key.
Status SubtreeImages(const std::string& path, std::vector<ChangedValue>& out);
// Makes the hive hold each `before` image: values and keys created,
// rewritten in their place or deleted. Joins the caller's batch.
Status RestoreImages(std::span<const ChangedValue> images);

// The bound of the history: the newest `sets` change sets, and none older
// than `days` (0: no age limit). Pruning drops whole sets.
struct HistoryLimit {
    int64_t sets = 1000;
    int64_t days = 0;
};
Status ReadHistoryLimit(HistoryLimit& out);
Status WriteHistoryLimit(const HistoryLimit& limit);

// Change sets waiting for confirmation, oldest first.
Status PendingChangeSets(std::vector<ChangeSet>& out);
// Every pending set stands from now on.
Status ConfirmPending();
Status SetWaiter(int64_t id, int64_t pid);
// The id of the last set this process recorded (0: none yet).
int64_t LastRecordedSet();

std::string SetStateText(SetState state);

}  // namespace reg
