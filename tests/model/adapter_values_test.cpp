/*
 * Checks how an adapter's parameters travel between its registry key and memory, with the service
 * key supplying the values it falls back on. A test imports registry text and lets InitGlobals
 * fill the parameter set, then attaches an adapter built from that set, reads, edits and writes,
 * and finally looks at the key itself. The order matters, since the adapter is compared with the
 * set on saving: a value equal to the service value is removed from the key and a differing one is
 * stored. The last tests cover adapters whose key is missing or has been removed, and removal that
 * is blocked by a nested subkey.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/parameter_catalogue.h"
#include "tests/support/case_name.h"
#include "tests/support/model_fixture.h"

namespace {

// A WWN or FC LUN given as its 16 digits.
driver::Wwn WwnOf(std::string_view digits) {
    // A text that does not parse becomes a default Wwn instead of failing the test, so the digits
    // passed in must be well formed.
    return driver::ParseWwn(digits).value_or(driver::Wwn{});
}

class AdapterValuesTest : public ModelTest {
  protected:
    // A service key with `serviceValues` and an adapter key Bus1Slot2 with `adapterValues`.
    void Configure(const std::string& serviceValues, const std::string& adapterValues) {
        Import(RegKey() + "\"Start\"=dword:00000000\n" + serviceValues + "\n" +
               RegKey("\\Bus1Slot2") + adapterValues + "\n");
        // The import has to come first, as this call fills m_Set from the service values. A failed
        // ASSERT leaves only Configure, not the calling test.
        ASSERT_EQ(InitGlobals(m_Set), 0);
    }

    Adapter& Attached() {
        // A second call would destroy the first adapter, and with it the reference handed out
        // earlier. Configure must have run by then.
        m_Adapter = std::make_unique<Adapter>(m_Set);
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(m_Adapter->Attach(0, 1, 2));
        return *m_Adapter;
    }

    // Declared before m_Adapter and so destroyed after it, which keeps the set alive as long as
    // the adapter built from it.
    ParameterSet m_Set;
    std::unique_ptr<Adapter> m_Adapter;
};

TEST_F(AdapterValuesTest, EmptyKeyLoadsServiceValuesAndSavesNothing) {
    // The single stored "MapLuns" feeds two fields: 2 loads as MapLuns 1 and AutoMapLuns 0. 0xbb8
    // is 3000.
    Configure("\"EDTOV\"=dword:00000bb8\n\"MapLuns\"=dword:00000002", "");
    Adapter& adapter = Attached();
    ASSERT_EQ(adapter.ReadValues(), 0);
    // The casts limit the comparison to the Parameters base that both types share.
    EXPECT_EQ(static_cast<const Parameters&>(adapter), static_cast<const Parameters&>(m_Set));
    EXPECT_EQ(adapter.EDTOV, 3000u);
    EXPECT_EQ(adapter.MapLuns, 1u);
    EXPECT_EQ(adapter.AutoMapLuns, 0u);

    ASSERT_EQ(adapter.WriteValues(), 0);
    EXPECT_EQ(ValueNames(kAdapterKey), std::vector<std::string>{});
}

TEST_F(AdapterValuesTest, OnlyDifferencesAreStored) {
    // 0x3e8 is 1000. The save then shows three outcomes: EDTOV is set back and its value deleted,
    // ALTOV is untouched and stays, and RATOV is new and gets added.
    Configure("", "\"EDTOV\"=dword:000003e8\n\"ALTOV\"=dword:00000063");
    Adapter& adapter = Attached();
    adapter.ReadValues();
    EXPECT_EQ(adapter.EDTOV, 1000u);
    adapter.EDTOV = m_Set.EDTOV;  // back to the service value
    adapter.RATOV = 9;
    adapter.WriteValues();

    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), std::nullopt);
    EXPECT_EQ(Dword(kAdapterKey, "ALTOV"), 0x63u);
    EXPECT_EQ(Dword(kAdapterKey, "RATOV"), 9u);
}

TEST_F(AdapterValuesTest, FlagIsStoredBackNormalised) {
    // Any nonzero flag loads as 1, and the save replaces the stored 5 with 1 although the test
    // never assigns the field.
    Configure("", "\"ForceSli1\"=dword:00000005");
    Adapter& adapter = Attached();
    adapter.ReadValues();
    EXPECT_EQ(adapter.ForceSli1, 1u);
    adapter.WriteValues();
    EXPECT_EQ(Dword(kAdapterKey, "ForceSli1"), 1u);
}

TEST_F(AdapterValuesTest, AutoMapIsStoredAsAutomapAndDeletedAsAutoMap) {
    Configure("", "");
    Adapter& adapter = Attached();
    adapter.ReadValues();
    adapter.AutoMap = 0;
    adapter.WriteValues();
    EXPECT_EQ(ValueNames(kAdapterKey), std::vector<std::string>{"Automap"});
    // The lookup succeeds under another spelling because value names are matched without regard to
    // case; ValueNames above shows the spelling really stored.
    EXPECT_EQ(Dword(kAdapterKey, "AutoMap"), 0u);

    adapter.AutoMap = 1;
    adapter.WriteValues();
    EXPECT_EQ(ValueNames(kAdapterKey), std::vector<std::string>{});
}

struct MapLunsCase {
    const char* name;
    uint32_t mapLuns;
    uint32_t autoMapLuns;
    // nullopt means that the key must hold no "MapLuns" after the save.
    std::optional<uint32_t> stored;
};

class MapLunsSaveTest : public AdapterValuesTest,
                        public ::testing::WithParamInterface<MapLunsCase> {};

TEST_P(MapLunsSaveTest, BothFlagsDecideTheStoredValue) {
    // The key starts with 1, so "Neither" passes only if the save deletes the value, and
    // "AutoOnly" only if it overwrites it with 0.
    Configure("", "\"MapLuns\"=dword:00000001");  // no service-level "MapLuns"
    Adapter& adapter = Attached();
    adapter.ReadValues();
    adapter.MapLuns = GetParam().mapLuns;
    adapter.AutoMapLuns = GetParam().autoMapLuns;
    adapter.WriteValues();
    EXPECT_EQ(Dword(kAdapterKey, "MapLuns"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapLunsSaveTest,
                         ::testing::Values(MapLunsCase{"MapOnly", 1, 0, 2u},
                                           MapLunsCase{"Both", 1, 1, 1u},
                                           MapLunsCase{"Neither", 0, 0, std::nullopt},
                                           MapLunsCase{"AutoOnly", 0, 1, 0u}),
                         test_support::CaseName());

TEST_F(AdapterValuesTest, EveryDifferenceIsWrittenInSaveOrder) {
    Configure("", "");
    Adapter& adapter = Attached();
    adapter.ReadValues();
    // Each flag gets the opposite of its service value and each number 12345, so that the save has
    // a difference to write for every catalogue entry.
    for (const ParameterInfo& info : ParameterCatalogue()) {
        adapter.*info.field =
            info.kind == ParameterKind::kNumber ? 12345 : (m_Set.*info.field ? 0 : 1);
    }
    // These assignments must follow the loop, which would overwrite them. With AutoMapLuns at 0
    // only mapping is on, the combination stored as 2.
    adapter.InitLinkFlags = 2;
    adapter.AutoMapLuns = 0;
    adapter.WriteValues();

    std::vector<std::string> expected;
    for (const ParameterInfo& info : ParameterCatalogue()) expected.emplace_back(info.storeName);
    EXPECT_EQ(ValueNames(kAdapterKey), expected);
    EXPECT_EQ(Dword(kAdapterKey, "InitLinkFlags"), 2u);
    EXPECT_EQ(Dword(kAdapterKey, "MapLuns"), 2u);

    // A second adapter reads the key afresh, which shows that what was written loads back to the
    // same parameters.
    Adapter reloaded(m_Set);
    ASSERT_TRUE(reloaded.Attach(0, 1, 2));
    reloaded.ReadValues();
    EXPECT_EQ(static_cast<const Parameters&>(reloaded), static_cast<const Parameters&>(adapter));
}

TEST_F(AdapterValuesTest, UnopenedKeyIsNeitherReadNorWritten) {
    Configure("", "\"EDTOV\"=dword:00000001");
    Adapter adapter(m_Set);
    EXPECT_FALSE(adapter.Attach(0, 7, 7));  // no key Bus7Slot7
    // Queues a change so that the check after ReadValues has something to see dropped.
    adapter.SetAddMapping(WwnOf("200000005E005311"), 3);
    EXPECT_EQ(adapter.ReadValues(), 1);
    EXPECT_FALSE(adapter.HasChanges());  // a load drops queued changes even so
    adapter.EDTOV = 5;
    EXPECT_EQ(adapter.WriteValues(), 1);
    EXPECT_FALSE(KeyExists(AdapterKeyPath(7, 7)));
    EXPECT_EQ(Dword(kAdapterKey, "EDTOV"), 1u);
}

TEST_F(AdapterValuesTest, RemoveKeyDeletesSubkeysThenTheKey) {
    Configure("", "\"EDTOV\"=dword:00000001\n" + RegKey("\\Bus1Slot2\\ScsiMap") +
                      "\"200000005E005311\"=dword:00000003\n" + RegKey("\\Bus1Slot2\\Extra"));
    Import(RegKey("\\Bus3Slot4"));
    Adapter& adapter = Attached();
    // Afterwards the adapter behaves as if its key had never been opened: reading and writing both
    // return 1. The neighbouring Bus3Slot4 key must survive.
    adapter.RemoveKey();
    EXPECT_FALSE(adapter.KeyOpen());
    EXPECT_FALSE(KeyExists(kAdapterKey));
    EXPECT_TRUE(KeyExists(AdapterKeyPath(3, 4)));
    EXPECT_EQ(adapter.ReadValues(), 1);
    EXPECT_EQ(adapter.WriteValues(), 1);
}

TEST_F(AdapterValuesTest, RemoveKeyStopsAtASubkeyThatCannotBeDeleted) {
    Configure("", "");
    // The extra level keeps ScsiMap from being deleted, and the adapter key stays in turn because
    // it still holds ScsiMap.
    Import(RegKey("\\Bus1Slot2\\ScsiMap\\Deeper"));
    Adapter& adapter = Attached();
    adapter.RemoveKey();
    EXPECT_TRUE(KeyExists(kScsiMap));  // it still has a subkey
    EXPECT_TRUE(KeyExists(kAdapterKey));
}

}  // namespace
