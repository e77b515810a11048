// The Windows registry as the program expects it, kept in a SQLite hive file.
//
// Results are Windows error codes. Names compare without regard to ASCII case
// and keep the case they were created with. Subkeys enumerate in
// case-insensitive name order, values in creation order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace reg {

using Status = long;

inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kAccessDenied = 5;
inline constexpr Status kInvalidHandle = 6;
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kMoreData = 234;
inline constexpr Status kNoMoreItems = 259;
inline constexpr Status kBadHive = 1009;  // ERROR_BADDB: the file is not a hive
inline constexpr Status kKeyDeleted = 1018;
inline constexpr Status kUnsupportedType = 1630;  // not a REG_DWORD of 4 bytes (QueryDword)
inline constexpr Status kCantRead = 1012;         // ERROR_CANTREAD: the hive could not be read
inline constexpr Status kCantWrite = 1013;        // ERROR_CANTWRITE: the hive could not be written

// Value types, by their Windows numbers.
enum Type : uint32_t {
    kNone = 0,
    kSz = 1,
    kExpandSz = 2,
    kBinary = 3,
    kDword = 4,
    kDwordBigEndian = 5,
    kLink = 6,
    kMultiSz = 7,
    kResourceList = 8,
    kFullResourceDescriptor = 9,
    kResourceRequirementsList = 10,
    kQword = 11,
};

enum class Access { kRead, kAll };

namespace detail {
struct KeyAccess;
}

// An open key. Move-only; closes itself. The default-constructed key is closed.
class Key {
  public:
    Key() = default;
    ~Key();
    Key(Key&& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool IsOpen() const { return m_Id != 0; }
    void Close();

    // HKEY_LOCAL_MACHINE.
    static const Key& LocalMachine();

    int64_t Id() const { return m_Id; }
    Access Rights() const { return m_Access; }

  private:
    friend struct detail::KeyAccess;
    Key(int64_t id, Access access, uint64_t hive) : m_Id(id), m_Access(access), m_Hive(hive) {}
    int64_t m_Id = 0;
    Access m_Access = Access::kRead;
    uint64_t m_Hive = 0;  // which opening of the hive the key belongs to; 0 for the root
};

// Paths use '\' between names. An empty path opens the parent itself again.
Status OpenKey(const Key& parent, std::string_view path, Access access, Key& out);
Status CreateKey(const Key& parent, std::string_view path, Access access, Key& out,
                 bool* created = nullptr);

// RegQueryValueEx: `type` and `length` may be null. With a buffer too small
// for the data the result is kMoreData, *length is the size needed and the
// buffer is left untouched. An empty buffer asks only for type and size.
Status QueryValue(const Key& key, std::string_view name, uint32_t* type, std::span<std::byte> data,
                  uint32_t* length);
Status SetValue(const Key& key, std::string_view name, uint32_t type,
                std::span<const std::byte> data);
Status DeleteValue(const Key& key, std::string_view name);

// Enumeration by index. `capacity` is the name buffer in characters, the
// terminating zero included: a name of `capacity` characters or more gives
// kMoreData. Past the end: kNoMoreItems.
Status EnumKey(const Key& key, uint32_t index, size_t capacity, std::string& name);
Status EnumValue(const Key& key, uint32_t index, size_t capacity, std::string& name,
                 uint32_t* type);

// Deletes a subkey that has no subkeys of its own (else kAccessDenied); an
// empty path deletes `parent` itself. The root cannot be deleted. Handles to
// a deleted key answer kKeyDeleted from then on.
Status DeleteKey(const Key& parent, std::string_view path);
// The same with everything below the key.
Status DeleteKeyTree(const Key& parent, std::string_view path);
// Makes everything written to the hive so far durable.
Status FlushKey(const Key& key);

// Convenience forms for 32-bit values. QueryDword answers kUnsupportedType
// for a value that is not a REG_DWORD of exactly 4 bytes.
Status QueryDword(const Key& key, std::string_view name, uint32_t& value);
Status SetDword(const Key& key, std::string_view name, uint32_t value);

// Optional: groups the writes of one save into one transaction of the hive.
// Other processes see them all at once when Commit() returns; FlushKey then
// makes them durable. Writes of a batch that ends without Commit() are
// undone. A batch opened inside another joins it. Without a batch every
// write stands on its own.
//
// Commit() answers kSuccess only when every write of the batch was taken:
// a batch that could not begin, a write the hive failed (a full disk) or a
// commit that failed leaves nothing of the batch stored and answers the
// hive's status. An inner batch leaves that to the outer one.
class WriteBatch {
  public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    Status Commit();

  private:
    bool m_Owner = false;
    Status m_Refused = kSuccess;  // why the batch could not begin
};

// The hive file: PMRPORT_REGISTRY, else /var/lib/pmrport/registry.db. Opened
// once per process on first use. UseHive switches to another file (tests,
// tools); open keys of the previous hive become invalid (kInvalidHandle).
std::string DefaultHivePath();
void UseHive(const std::string& path);
const std::string& HivePath();

// Uses a hive file until the scope ends, then the one in use before.
class HiveScope {
  public:
    explicit HiveScope(const std::string& path);
    ~HiveScope();
    HiveScope(const HiveScope&) = delete;
    HiveScope& operator=(const HiveScope&) = delete;

  private:
    std::string m_Previous;
};
// A few words for a status, for messages ("access denied", "not found", ...).
std::string StatusText(Status status);

// Closes the connection to the hive; the next call opens it again.
void CloseHive();
// What went wrong with the hive file itself (not a hive, unreadable, I/O
// failure), for messages; empty when nothing did.
std::string LastHiveError();

}  // namespace reg
