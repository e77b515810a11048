// Registry semantics as the program relies on them.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/registry/registry_helpers.h"
#include "tests/support/temp_hive.h"

namespace {

using namespace reg;
using regtest::Bytes;
using regtest::EnumKeys;
using regtest::EnumValues;
using regtest::Read;

class RegistryTest : public ::testing::Test {
  protected:
    TempHive m_Hive;
    const Key& m_Root = Key::LocalMachine();
};

// The second call on the same path opens the existing key: created is set back to false and the Id
// matches.
TEST_F(RegistryTest, CreateMakesEveryMissingKeyOfThePathOnce) {
    Key key;
    bool created = false;
    ASSERT_EQ(CreateKey(m_Root, "System\\Ccs\\Services\\pmrport", Access::kAll, key, &created),
              kSuccess);
    EXPECT_TRUE(created);
    ASSERT_EQ(SetValue(key, "Start", kDword, Bytes("\x01\0\0\0", 4)), kSuccess);

    Key again;
    ASSERT_EQ(CreateKey(m_Root, "System\\Ccs\\Services\\pmrport", Access::kAll, again, &created),
              kSuccess);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.Id(), key.Id());

    // Keys in the middle of the path are real keys that can be opened and enumerated, not just
    // parts of a longer name.
    Key middle;
    ASSERT_EQ(OpenKey(m_Root, "System\\Ccs", Access::kRead, middle), kSuccess);
    EXPECT_EQ(EnumKeys(middle), std::vector<std::string>{"Services"});
    EXPECT_EQ(Read(again, "Start"), (regtest::Stored{kDword, Bytes("\x01\0\0\0", 4)}));
}

// Lookup ignores case for both keys and values, but the spelling used at creation is what
// enumeration returns, even after a write under another spelling.
TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "Services\\PmrPort", Access::kAll, key), kSuccess);
    Key same;
    ASSERT_EQ(OpenKey(m_Root, "SERVICES\\pmrport", Access::kAll, same), kSuccess);
    EXPECT_EQ(same.Id(), key.Id());

    ASSERT_EQ(SetDword(key, "EDTOV", 1), kSuccess);
    // Written through the second handle and read through the first, which shows that both reach
    // the same stored key.
    ASSERT_EQ(SetDword(same, "edtov", 2), kSuccess);
    uint32_t value = 0;
    ASSERT_EQ(QueryDword(key, "EdTov", value), kSuccess);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(EnumValues(key), std::vector<std::string>{"EDTOV"});

    Key services;
    ASSERT_EQ(OpenKey(m_Root, "services", Access::kRead, services), kSuccess);
    EXPECT_EQ(EnumKeys(services), std::vector<std::string>{"PmrPort"});
}

// Creation order is mixed on purpose. Digits compare as characters, so Bus10Slot1 comes before
// Bus2Slot1, and ALPHA2 follows Alpha as the longer of two names that start alike.
TEST_F(RegistryTest, SubkeysEnumerateInUpperCaseNameOrder) {
    Key parent;
    ASSERT_EQ(CreateKey(m_Root, "P", Access::kAll, parent), kSuccess);
    for (const char* name :
         {"gamma", "A_x", "beta", "Alpha", "Ab", "ALPHA2", "Bus10Slot1", "Bus2Slot1"}) {
        Key child;
        ASSERT_EQ(CreateKey(parent, name, Access::kAll, child), kSuccess) << name;
    }
    // Compared as upper case: '_' sorts after the letters, as on NT.
    EXPECT_EQ(EnumKeys(parent), (std::vector<std::string>{"Ab", "Alpha", "ALPHA2", "A_x", "beta",
                                                          "Bus10Slot1", "Bus2Slot1", "gamma"}));
    std::string name;
    // Eight children occupy indexes 0 to 7, so 8 is the first index past the end.
    EXPECT_EQ(EnumKey(parent, 8, 80, name), kNoMoreItems);
}

// Starts from c, a, b. Rewriting a as "A" leaves it in place, while deleting c and setting it
// again moves it to the end, giving a, b, c.
TEST_F(RegistryTest, ValuesKeepCreationOrderAndARewriteKeepsItsPlace) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    for (const char* name : {"c", "a", "b"}) ASSERT_EQ(SetDword(key, name, 1), kSuccess);
    ASSERT_EQ(SetValue(key, "A", kBinary, Bytes("xy")), kSuccess);
    ASSERT_EQ(DeleteValue(key, "c"), kSuccess);
    ASSERT_EQ(SetDword(key, "c", 3), kSuccess);
    EXPECT_EQ(EnumValues(key), (std::vector<std::string>{"a", "b", "c"}));

    std::string name;
    uint32_t type = 0;
    ASSERT_EQ(EnumValue(key, 0, 80, name, &type), kSuccess);
    // Index 0 is now a, and its type shows that the rewrite replaced the type along with the data.
    EXPECT_EQ(type, uint32_t{kBinary});
    EXPECT_EQ(EnumValue(key, 3, 80, name, &type), kNoMoreItems);
}

// A buffer one byte short must still yield the size and type, so that a caller can allocate and
// retry.
TEST_F(RegistryTest, QueryIntoTooSmallBufferGivesSizeAndCopiesNothing) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetValue(key, "List", kBinary, Bytes("12345678")), kSuccess);

    std::array<std::byte, 7> small;
    // Filling with a marker makes even a partial copy visible.
    small.fill(std::byte{0xEE});
    uint32_t type = 0, length = 0;
    EXPECT_EQ(QueryValue(key, "List", &type, small, &length), kMoreData);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(type, uint32_t{kBinary});
    for (std::byte b : small) EXPECT_EQ(b, std::byte{0xEE});

    length = 0;
    // An empty buffer is a question about size and succeeds, unlike one that is merely too small,
    // which gives kMoreData.
    EXPECT_EQ(QueryValue(key, "List", &type, {}, &length), kSuccess);  // size only
    EXPECT_EQ(length, 8u);

    std::array<std::byte, 8> exact{};
    // The type pointer may be null, and a buffer of exactly the right size is enough because no
    // terminator is added to data.
    EXPECT_EQ(QueryValue(key, "List", nullptr, exact, &length), kSuccess);
    EXPECT_EQ(std::vector<std::byte>(exact.begin(), exact.end()), Bytes("12345678"));
}

// The size passed counts the terminating zero, so a name of n characters needs n + 1. On kMoreData
// the output string is left as it was.
TEST_F(RegistryTest, EnumerationNameBufferMustHoldNameAndZero) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K\\Bus1Slot2", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetDword(key, "Value", 1), kSuccess);
    Key parent;
    ASSERT_EQ(OpenKey(m_Root, "K", Access::kRead, parent), kSuccess);

    std::string name = "untouched";
    EXPECT_EQ(EnumKey(parent, 0, 9, name), kMoreData);  // "Bus1Slot2" is 9 characters
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(EnumKey(parent, 0, 10, name), kSuccess);
    EXPECT_EQ(name, "Bus1Slot2");

    // The same rule for values: "Value" has five characters and needs six.
    EXPECT_EQ(EnumValue(key, 0, 5, name, nullptr), kMoreData);
    EXPECT_EQ(EnumValue(key, 0, 6, name, nullptr), kSuccess);
    EXPECT_EQ(name, "Value");
}

// Deletion works from the leaf up, and the parent can go once its last subkey is gone.
TEST_F(RegistryTest, KeyWithSubkeysCannotBeDeleted) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "Adapter\\ScsiMap", Access::kAll, key), kSuccess);
    EXPECT_EQ(DeleteKey(m_Root, "Adapter"), kAccessDenied);
    ASSERT_EQ(DeleteKey(m_Root, "Adapter\\ScsiMap"), kSuccess);
    ASSERT_EQ(DeleteKey(m_Root, "adapter"), kSuccess);
    Key gone;
    EXPECT_EQ(OpenKey(m_Root, "Adapter", Access::kRead, gone), kFileNotFound);
    // A failed open leaves the handle closed.
    EXPECT_FALSE(gone.IsOpen());
    // Deleting again reports that the key is missing; kAccessDenied is kept for keys that exist
    // but may not be removed.
    EXPECT_EQ(DeleteKey(m_Root, "Adapter"), kFileNotFound);
    EXPECT_EQ(DeleteKey(m_Root, ""), kAccessDenied);  // the root itself
}

// Unlike DeleteKey, this takes the subkeys and their values along, and it too finds the key
// without regard to case.
TEST_F(RegistryTest, DeleteKeyTreeRemovesEverythingBelow) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "A\\B\\C", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetDword(key, "v", 1), kSuccess);
    ASSERT_EQ(DeleteKeyTree(m_Root, "a"), kSuccess);
    EXPECT_TRUE(EnumKeys(m_Root).empty());
    // The handle to C was opened before the tree went, and using it now fails instead of bringing
    // the key back.
    EXPECT_EQ(SetDword(key, "v", 2), kKeyDeleted);
}

// A handle is bound to the key's identity, not to its path, so it does not follow a later key of
// the same name.
TEST_F(RegistryTest, HandleOfDeletedKeyAnswersKeyDeletedToEverything) {
    Key stale;
    ASSERT_EQ(CreateKey(m_Root, "A\\B", Access::kAll, stale), kSuccess);
    ASSERT_EQ(DeleteKey(m_Root, "A\\B"), kSuccess);
    Key recreated;  // a new key of the same name is another key
    ASSERT_EQ(CreateKey(m_Root, "A\\B", Access::kAll, recreated), kSuccess);
    EXPECT_NE(recreated.Id(), stale.Id());

    std::string name;
    uint32_t length = 0;
    Key out;
    // Neither value "v" nor subkey "C" exists, so a result of kKeyDeleted also shows that the
    // deleted key is noticed before a missing item could give kFileNotFound.
    const std::vector<std::pair<const char*, std::function<Status()>>> operations = {
        {"QueryValue", [&] { return QueryValue(stale, "v", nullptr, {}, &length); }},
        {"SetValue", [&] { return SetDword(stale, "v", 1); }},
        {"DeleteValue", [&] { return DeleteValue(stale, "v"); }},
        {"EnumKey", [&] { return EnumKey(stale, 0, 80, name); }},
        {"EnumValue", [&] { return EnumValue(stale, 0, 80, name, nullptr); }},
        {"OpenKey", [&] { return OpenKey(stale, "", Access::kRead, out); }},
        {"CreateKey", [&] { return CreateKey(stale, "C", Access::kAll, out); }},
        {"DeleteKey", [&] { return DeleteKey(stale, "C"); }},
        {"FlushKey", [&] { return FlushKey(stale); }},
    };
    for (const auto& [what, operation] : operations) EXPECT_EQ(operation(), kKeyDeleted) << what;
    // Had CreateKey on the stale handle resolved by path, C would turn up here.
    EXPECT_TRUE(EnumKeys(recreated).empty());
}

// Rights belong to the handle: the same key is writable through one opened with kAll.
TEST_F(RegistryTest, ReadAccessKeyRefusesEveryWrite) {
    Key writable;
    ASSERT_EQ(CreateKey(m_Root, "K\\Sub", Access::kAll, writable), kSuccess);
    ASSERT_EQ(SetDword(writable, "v", 7), kSuccess);
    Key key;
    ASSERT_EQ(OpenKey(m_Root, "K", Access::kRead, key), kSuccess);
    Key out;
    EXPECT_EQ(SetDword(key, "v", 1), kAccessDenied);
    // K has no value "v", so the refusal must come before the lookup, which would otherwise give
    // kFileNotFound.
    EXPECT_EQ(DeleteValue(key, "v"), kAccessDenied);
    EXPECT_EQ(CreateKey(key, "New", Access::kAll, out), kAccessDenied);
    EXPECT_EQ(DeleteKey(key, "Sub"), kAccessDenied);
    EXPECT_EQ(CreateKey(key, "Sub", Access::kAll, out), kSuccess);  // opening what exists is fine
    uint32_t value = 0;
    // The 7 was stored through the first handle, so reading it here proves that CreateKey opened
    // the existing Sub and did not replace it.
    EXPECT_EQ(QueryDword(out, "v", value), kSuccess);
    EXPECT_EQ(value, 7u);
}

// Opening, reading and deleting share one status for a missing item, and opening a path does not
// create it.
TEST_F(RegistryTest, MissingThingsAreNotFound) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    Key out;
    uint32_t value = 0;
    EXPECT_EQ(OpenKey(m_Root, "K\\Nope", Access::kRead, out), kFileNotFound);
    EXPECT_EQ(QueryDword(key, "nope", value), kFileNotFound);
    EXPECT_EQ(DeleteValue(key, "nope"), kFileNotFound);
    EXPECT_EQ(DeleteKey(key, "nope"), kFileNotFound);
}

// A default-constructed Key is closed and gives kInvalidHandle, while a malformed name gives
// kInvalidParameter.
TEST_F(RegistryTest, BadHandlesAndNamesAreRefused) {
    Key closed;
    Key out;
    EXPECT_EQ(OpenKey(closed, "K", Access::kRead, out), kInvalidHandle);
    EXPECT_EQ(SetDword(closed, "v", 1), kInvalidHandle);
    // Empty components are refused in the middle, at the start and at the end of a path, as is a
    // component of 256 characters.
    for (const std::string& path :
         {std::string("A\\\\B"), std::string("\\A"), std::string("A\\"), std::string(256, 'k')})
        EXPECT_EQ(CreateKey(m_Root, path, Access::kAll, out), kInvalidParameter) << path;
    // The explicit length of 3 keeps the embedded zero; built from the literal alone, the string
    // would be just "a".
    EXPECT_EQ(SetDword(m_Root, std::string("a\0b", 3), 1), kInvalidParameter);
    // Nothing may remain of a refused path, not even the valid A at the start of the first one.
    EXPECT_TRUE(EnumKeys(m_Root).empty());
}

// Quotes, a semicolon and a comment marker must come back unchanged in both key and value names,
// which holds as long as names never become part of a statement's text.
TEST_F(RegistryTest, NamesAreDataNeverSql) {
    const std::string name = "x'); DROP TABLE keys; --\"";
    Key key;
    ASSERT_EQ(CreateKey(m_Root, name, Access::kAll, key), kSuccess);
    ASSERT_EQ(SetValue(key, name, kSz, Bytes("v")), kSuccess);
    EXPECT_EQ(EnumKeys(m_Root), std::vector<std::string>{name});
    EXPECT_EQ(EnumValues(key), std::vector<std::string>{name});
}

// Type and size both have to fit: "bin" has four bytes of the wrong type, while "long" and "short"
// have the right type with eight and two bytes.
TEST_F(RegistryTest, QueryDwordTakesOnlyFourByteDwords) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetDword(key, "d", 0x01020304), kSuccess);
    ASSERT_EQ(SetValue(key, "bin", kBinary, Bytes("\x01\0\0\0", 4)), kSuccess);
    ASSERT_EQ(SetValue(key, "long", kDword, Bytes("12345678")), kSuccess);
    ASSERT_EQ(SetValue(key, "short", kDword, Bytes("12")), kSuccess);
    uint32_t value = 0;
    ASSERT_EQ(QueryDword(key, "d", value), kSuccess);
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_EQ(Read(key, "d").data, Bytes("\x04\x03\x02\x01", 4));  // little-endian
    for (const char* name : {"bin", "long", "short"})
        EXPECT_EQ(QueryDword(key, name, value), kUnsupportedType) << name;
}

// The default value is an ordinary value whose name is empty, and a value without data reads as a
// success of length zero, distinct from a missing one. The kSz data stays one byte, as no
// terminator is added.
TEST_F(RegistryTest, EmptyValuesAndTheDefaultValueAreValues) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    ASSERT_EQ(SetValue(key, "", kSz, Bytes("d")), kSuccess);
    ASSERT_EQ(SetValue(key, "empty", kBinary, {}), kSuccess);
    EXPECT_EQ(Read(key, ""), (regtest::Stored{kSz, Bytes("d")}));
    EXPECT_EQ(Read(key, "empty"), (regtest::Stored{kBinary, {}}));
}

// Flushing needs no write access: K is created here through a handle that asks for kRead.
TEST_F(RegistryTest, FlushSucceedsOnOpenKeys) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kRead, key), kSuccess);
    EXPECT_EQ(FlushKey(key), kSuccess);
    EXPECT_EQ(FlushKey(m_Root), kSuccess);
}

// Writes made while a batch is open stand or fall together, new keys as well as values.
TEST_F(RegistryTest, BatchKeepsItsWritesOnlyWhenCommitted) {
    Key key;
    ASSERT_EQ(CreateKey(m_Root, "K", Access::kAll, key), kSuccess);
    {
        // This batch leaves its scope without Commit, and its destructor drops both writes. The
        // handle to K was opened earlier and stays usable.
        WriteBatch batch;
        ASSERT_EQ(SetDword(key, "dropped", 1), kSuccess);
        Key sub;
        ASSERT_EQ(CreateKey(key, "DroppedKey", Access::kAll, sub), kSuccess);
    }
    EXPECT_TRUE(EnumValues(key).empty());
    EXPECT_TRUE(EnumKeys(key).empty());
    {
        WriteBatch batch;
        ASSERT_EQ(SetDword(key, "kept", 1), kSuccess);
        {
            WriteBatch inner;  // joins the outer batch
            ASSERT_EQ(SetDword(key, "inner", 2), kSuccess);
            // Committing the inner batch is followed by the outer Commit, and after both the two
            // values are there in the order they were set.
            EXPECT_EQ(inner.Commit(), kSuccess);
        }
        EXPECT_EQ(batch.Commit(), kSuccess);
    }
    EXPECT_EQ(EnumValues(key), (std::vector<std::string>{"kept", "inner"}));
}

// Changes the environment of the whole process, so the earlier setting is put back at the end.
TEST(HivePathTest, ComesFromTheEnvironmentElseTheSystemPlace) {
    const char* saved = std::getenv("PMRPORT_REGISTRY");
    // Copied at once, because setenv and unsetenv may invalidate the pointer from getenv. Later
    // on, saved serves just to tell whether the variable was set.
    std::string keep = saved ? saved : "";
    setenv("PMRPORT_REGISTRY", "/some/where/hive.db", 1);
    EXPECT_EQ(DefaultHivePath(), "/some/where/hive.db");
    unsetenv("PMRPORT_REGISTRY");
    EXPECT_EQ(DefaultHivePath(), "/var/lib/pmrport/registry.db");
    // If the variable was not set before, the unsetenv above has already restored that state.
    if (saved) setenv("PMRPORT_REGISTRY", keep.c_str(), 1);
}

}  // namespace
