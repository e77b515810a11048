// Finding an adapter's device and describing the adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/adapter_device.h"
#include "tests/driver/fabric_fixture.h"
#include "tests/support/case_name.h"

namespace {

using driver::AdapterDevice;
using driver_test::ServeFabric;

// Which device numbers the probe opened, in order (successful or not).
std::vector<int> OpenedDevices(const sim::Simulator& simulator) {
    std::vector<int> opened;
    for (const sim::JournalEntry& entry : simulator.Journal())
        if (entry.kind == sim::JournalEntry::Kind::Open) opened.push_back(entry.device);
    return opened;
}

// One search over a simulated fabric. The opened list is compared whole, so it fixes both the
// order of the tries and the device at which the search stops.
struct ProbeCase {
    const char* name;
    const char* devices;      // the "devices" array of the fabric
    std::vector<int> opened;  // device numbers tried, in order
    int found;                // the device kept open, -1 for none
};

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, OpensInOrderAndKeepsTheAdaptersDevice) {
    const ProbeCase& c = GetParam();
    // The devices text goes into the JSON unquoted, so each row must hold a complete array. The
    // fabric has to be served before Attach, because only devices opened after this call reach it.
    auto simulator = ServeFabric(std::string(R"({"devices": )") + c.devices + "}");

    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    EXPECT_EQ(OpenedDevices(*simulator), c.opened);
    EXPECT_EQ(adapter.Present(), c.found >= 0);
    // Devices that were opened and turned down must be closed again: in the first row devices 0
    // and 1 end with a count of 0 and device 2 with 1. The adapter is still in scope here, so the
    // count of the kept device has not dropped yet.
    for (int n : simulator->DeviceNumbers())
        EXPECT_EQ(simulator->OpenCount(n), n == c.found ? 1 : 0) << "device " << n;
}

// A device is kept only when bus and slot both match. In the first row device 0 shares just the
// bus and device 1 just the slot, and device 3 would match too but is never tried. A busy device
// or a failed location moves the search on, while a missing number ends it, even with a matching
// device 2 behind it. With no devices, number 0 is still tried once.
INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeTest,
    testing::Values(
        ProbeCase{"ThirdDeviceIsTheAdapters",
                  R"([{"number": 0, "bus": 1, "slot": 0}, {"number": 1, "bus": 0, "slot": 2},
                      {"number": 2, "bus": 1, "slot": 2}, {"number": 3, "bus": 1, "slot": 2}])",
                  {0, 1, 2},
                  2},
        ProbeCase{"BusyDeviceIsPassedOver",
                  R"([{"number": 0, "state": "busy"}, {"number": 1, "bus": 1, "slot": 2}])",
                  {0, 1},
                  1},
        ProbeCase{"MissingDeviceEndsTheSearch",
                  R"([{"number": 0, "bus": 1, "slot": 3}, {"number": 1, "state": "missing"},
                      {"number": 2, "bus": 1, "slot": 2}])",
                  {0, 1},
                  -1},
        ProbeCase{"FailedLocationIsPassedOver",
                  R"([{"number": 0, "bus": 1, "slot": 2, "errors": {"GetLocation": 31}},
                      {"number": 1, "bus": 1, "slot": 2}])",
                  {0, 1},
                  1},
        ProbeCase{"NoDevicesAtAll", "[]", {0}, -1}),
    test_support::CaseName());

// The parameterized suite is registered as Probe/ProbeTest, so this plain test can share the name.
TEST(ProbeTest, GivesUpAfter128Numbers) {
    std::string devices;
    // The fabric has 130 busy devices, two more than the limit. No number is missing up to 129, so
    // a search that stops after 127 was stopped by the limit and not by a gap.
    for (int n = 0; n < 130; ++n)
        devices += (n ? "," : "") + std::string(R"({"number": )") + std::to_string(n) +
                   R"(, "state": "busy"})";
    auto simulator = ServeFabric(R"({"devices": [)" + devices + "]}");

    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    std::vector<int> opened = OpenedDevices(*simulator);
    ASSERT_EQ(opened.size(), 128u);
    EXPECT_EQ(opened.back(), 127);
    EXPECT_FALSE(adapter.Present());
}

// One adapter's identity and the texts expected from it. The model code is an int so that it can
// hold a letter or -1 for an unknown model.
struct IdentityCase {
    const char* name;
    std::string device;  // fields after number, bus and slot
    std::string description;
    int modelCode;
    std::string portWwn;
    std::string nodeWwn;
};

class IdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, DescribesTheAdapter) {
    const IdentityCase& c = GetParam();
    // The device text follows a comma inside the device object, so a row must supply at least one
    // field and close its own braces.
    ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, )" + c.device + "}]}");

    AdapterDevice adapter;
    // The first argument is 3 so that it can be told from the bus and slot in the text. It shows
    // up as "Adapter 3" only in the rows without a usable revision.
    adapter.Attach(3, 1, 2);

    // The revision is read byte by byte: 0x03826101 gives 3, 82, the character 0x61 which is "a",
    // and 1, hence "3.82a1". The numbers are hexadecimal, so 0x0A00621F gives "a.00b1f". A letter
    // byte of 0x20 prints as a space and drops the last number, so 0x03822005 gives "3.82" and two
    // spaces.
    EXPECT_EQ(adapter.Description(), c.description);
    // With 8 or 24 bytes of identity the model comes from the hardware id: the 24-byte row has
    // type 1, which alone would mean A, yet expects B. With the full identity the type decides,
    // and types 3 and 4 share the code C though their descriptions differ. A revision of zero
    // leaves the code at -1 even with type 1.
    EXPECT_EQ(adapter.ModelCode(), c.modelCode);
    // "Not Available" stands for WWNs that the identity was too short to hold (0 or 8 bytes). An
    // identity of 24 bytes or more that holds none gives sixteen zeros instead.
    EXPECT_EQ(adapter.PortWwn(), c.portWwn);
    EXPECT_EQ(adapter.NodeWwn(), c.nodeWwn);
    EXPECT_EQ(adapter.Variant(), -1);
}

// These are fields for the inside of the identity object, so the row adds the closing brace. The
// node WWN is in lower case here and expected in upper case, which checks that the text is
// formatted anew.
constexpr const char* kWwns = R"("port_wwn": "200000005E0053C3", "node_wwn": "100000005e0053c4")";

INSTANTIATE_TEST_SUITE_P(
    Identity, IdentityTest,
    testing::Values(
        IdentityCase{"EightBytesTakeTheModelFromTheHardwareId",
                     R"("identity": {"revision": "0x03826101", "hardware_id": "0x01ACC123",
                                     "bytes": 8})",
                     "Pelmar QX-A000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)", 'A',
                     "Not Available", "Not Available"},
        IdentityCase{"TwentyFourBytesHaveWwnsButNoType",
                     std::string(R"("identity": {"revision": "0x03826101",
                                 "hardware_id": "0x00020FFF", "adapter_type": 1, "bytes": 24, )") +
                         kWwns + "}",
                     "Pelmar QX-B000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)", 'B',
                     "200000005E0053C3", "100000005E0053C4"},
        IdentityCase{"OtherHardwareIdIsModelC",
                     R"("identity": {"revision": "0x03826101", "hardware_id": "0x12345678",
                                     "bytes": 24})",
                     "Pelmar QX-C000 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)", 'C',
                     "0000000000000000", "0000000000000000"},
        IdentityCase{"TypeFourIsC50",
                     std::string(R"("identity": {"revision": "0x03826101", "adapter_type": 4, )") +
                         kWwns + "}",
                     "Pelmar QX-C50 Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)", 'C',
                     "200000005E0053C3", "100000005E0053C4"},
        IdentityCase{"UnknownTypeIsX",
                     R"("identity": {"revision": "0x03826101", "adapter_type": 7})",
                     "Pelmar QX-xxxx Adapter, Bus 1 Slot 2 Rev 3.82a1 (Present)", 'x',
                     "0000000000000000", "0000000000000000"},
        IdentityCase{"BlankLetterLeavesTwoSpaces",
                     R"("identity": {"revision": "0x03822005", "adapter_type": 2})",
                     "Pelmar QX-B000 Adapter, Bus 1 Slot 2 Rev 3.82  (Present)", 'B',
                     "0000000000000000", "0000000000000000"},
        IdentityCase{"HexadecimalMajorAndSuffix",
                     R"("identity": {"revision": "0x0A00621F", "adapter_type": 3})",
                     "Pelmar QX-C000 Adapter, Bus 1 Slot 2 Rev a.00b1f (Present)", 'C',
                     "0000000000000000", "0000000000000000"},
        IdentityCase{"SubRevisionZero",
                     R"("identity": {"revision": "0x01026100", "adapter_type": 1})",
                     "Pelmar QX-A000 Adapter, Bus 1 Slot 2 Rev 1.02a0 (Present)", 'A',
                     "0000000000000000", "0000000000000000"},
        IdentityCase{"FailedIdentityIsPresentWithoutRevision",
                     R"("identity": {"revision": "0x03826101", "hardware_id": "0x01ACC123",
                                     "bytes": 0})",
                     "Pelmar QX-A/B/C000 Adapter 3, Bus 1 Slot 2 (Present)", -1, "Not Available",
                     "Not Available"},
        IdentityCase{
            "RevisionZeroIsPresentWithoutRevision",
            std::string(R"("identity": {"revision": 0, "adapter_type": 1, )") + kWwns + "}",
            "Pelmar QX-A/B/C000 Adapter 3, Bus 1 Slot 2 (Present)", -1, "200000005E0053C3",
            "100000005E0053C4"}),
    test_support::CaseName());

// The only device sits at bus 7, slot 7, so the search for bus 1, slot 2 finds nothing.
TEST(AttachTest, AdapterWithoutDeviceHasEmptyTexts) {
    auto simulator = ServeFabric(R"({"devices": [{"number": 0, "bus": 7, "slot": 7}]})");

    AdapterDevice adapter;
    adapter.Attach(5, 1, 2);

    EXPECT_FALSE(adapter.Present());
    // The description is built from the arguments of Attach alone. The space before the absent
    // "(Present)" remains at its end.
    EXPECT_EQ(adapter.Description(), "Pelmar QX-A/B/C000 Adapter 5, Bus 1 Slot 2 ");
    EXPECT_EQ(adapter.ModelCode(), -1);
    // Without a device the texts are empty, unlike the "Not Available" of a device whose identity
    // is too short.
    EXPECT_EQ(adapter.PortWwn(), "");
    EXPECT_EQ(adapter.NodeWwn(), "");
    EXPECT_EQ(adapter.DriverVersion(), "");
    EXPECT_TRUE(adapter.Nodes().empty());
    // The empty node list must come without a request having been sent.
    EXPECT_TRUE(driver_test::RequestsWith(*simulator, driver::kGetNodeList).empty());
}

TEST(AttachTest, DescriptionIsCutTo79Characters) {
    // Bus and slot 0x80000000 read back as the most negative int.
    constexpr const char* kDevice = R"({"devices": [{"number": 0, "bus": "0x80000000",
                                         "slot": "0x80000000", "identity": )";
    // The smallest int prints as 11 characters, the longest an int can be, which brings the
    // descriptions to the limit.
    constexpr int kMin = INT32_MIN;

    // This description is exactly 79 characters long and must keep its closing parenthesis.
    ServeFabric(std::string(kDevice) + R"({"revision": "0xFFFF61FF", "adapter_type": 7}}]})");
    AdapterDevice longest;
    longest.Attach(0, kMin, kMin);
    EXPECT_EQ(longest.Description(),
              "Pelmar QX-xxxx Adapter, Bus -2147483648 Slot -2147483648 Rev ff.ffaff (Present)");

    // Serving again replaces the first fabric, so the next Attach meets the device with revision
    // zero. Its text would have 82 characters, and the last three, "nt)", are cut off.
    ServeFabric(std::string(kDevice) + R"({"revision": 0}}]})");
    AdapterDevice cut;
    cut.Attach(kMin, kMin, kMin);
    EXPECT_EQ(cut.Description(),
              "Pelmar QX-A/B/C000 Adapter -2147483648, Bus -2147483648 Slot -2147483648 (Prese");
}

// The version is raw JSON, quotes included, so that a row can also give null for a failed request.
struct VersionCase {
    const char* name;
    std::string driverVersion;  // JSON value
    std::string shown;
};

class DriverVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(DriverVersionTest, ShowsTheDriversText) {
    ServeFabric(R"({"devices": [{"number": 0, "bus": 1, "slot": 2, "driver_version": )" +
                GetParam().driverVersion + "}]}");

    AdapterDevice adapter;
    adapter.Attach(0, 1, 2);

    EXPECT_EQ(adapter.DriverVersion(), GetParam().shown);
}

// Eighty characters fill an 80-byte field and leave no room for a terminating zero. The text must
// still come back whole, with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Version, DriverVersionTest,
    testing::Values(VersionCase{"Text", R"("pmrport 3.82a1")", "pmrport 3.82a1"},
                    VersionCase{"Failure", "null", "Driver Version Unavailable"},
                    VersionCase{"UnterminatedWithin80Bytes", '"' + std::string(80, 'v') + '"',
                                std::string(80, 'v')}),
    test_support::CaseName());

}  // namespace
