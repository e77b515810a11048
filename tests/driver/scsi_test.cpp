// SCSI commands and data: the CDBs built and read back, REPORT LUNS lists and
// standard INQUIRY data written and decoded, FC LUN texts.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "driver/scsi.h"
#include "tests/support/case_name.h"

namespace scsi {

// Exercises the scsi helpers in both directions: CDBs are built and read back, and REPORT LUNS and
// INQUIRY data are encoded and decoded. Much of it concerns answers cut short at awkward places,
// where a decoder takes what is whole and a writer stops at its room. ReportLunsData and Lun
// describe the same entries as raw bytes and as decoded values, so the decoding and writing tables
// can share them. This printer is in the namespace of FcLun so that GoogleTest prints a LUN as
// text when a comparison fails.
void PrintTo(const FcLun& lun, std::ostream* os) {
    *os << FormatFcLun(lun);
}

}  // namespace scsi

namespace {

using scsi::FcLun;

// Values are meant to be 0 to 255. The conversion to a byte drops higher bits without complaint.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values) bytes.push_back(std::byte(v));
    return bytes;
}

// Lets a CDB of either length be compared with a list of byte values.
template <size_t N>
std::vector<std::byte> Bytes(const std::array<uint8_t, N>& cdb) {
    std::vector<std::byte> bytes;
    for (uint8_t v : cdb) bytes.push_back(std::byte(v));
    return bytes;
}

TEST(ScsiCdbTest, InquiryCarriesItsAllocationLength) {
    EXPECT_EQ(Bytes(scsi::InquiryCdb(255)), Bytes({0x12, 0, 0, 0, 0xFF, 0}));
    // The allocation length is stored high byte first in bytes 3 and 4, so 0x1234 becomes 0x12,
    // 0x34.
    EXPECT_EQ(Bytes(scsi::InquiryCdb(0x1234)), Bytes({0x12, 0, 0, 0x12, 0x34, 0}));

    const auto request = scsi::ReadInquiryCdb(Bytes(scsi::InquiryCdb(0x1234)));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->evpd);
    EXPECT_EQ(request->page, 0);
    EXPECT_EQ(request->allocation, 0x1234);

    // Bit 0 of byte 1 asks for a vital product data page, and byte 2 names the page.
    const auto vpd = scsi::ReadInquiryCdb(Bytes({0x12, 1, 0x80, 0, 0x40, 0}));
    ASSERT_TRUE(vpd);
    EXPECT_TRUE(vpd->evpd);
    EXPECT_EQ(vpd->page, 0x80);
    // Five bytes are one short of an INQUIRY CDB and give no request.
    EXPECT_FALSE(scsi::ReadInquiryCdb(Bytes({0x12, 0, 0, 0, 0xFF})));
}

TEST(ScsiCdbTest, ReportLunsCarriesItsAllocationLength) {
    EXPECT_EQ(Bytes(scsi::ReportLunsCdb(8192)), Bytes({0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0}));

    // Four different bytes are used so that a swapped byte order would show.
    const auto request = scsi::ReadReportLunsCdb(Bytes(scsi::ReportLunsCdb(0x01020304)));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->selectReport, 0);
    EXPECT_EQ(request->allocation, 0x01020304u);
    // Eleven bytes, one short of the 12 that the command needs.
    EXPECT_FALSE(scsi::ReadReportLunsCdb(Bytes({0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0})));
}

TEST(ScsiSenseTest, FixedFormatWithKeyAndCode) {
    const auto sense = scsi::FixedSense(scsi::kSenseIllegalRequest, scsi::kAscLunNotSupported);
    // The key is in byte 2 and the additional sense code in byte 12. Byte 7 counts the bytes after
    // it: 18 - 8 = 10.
    EXPECT_EQ(std::vector<std::byte>(sense.begin(), sense.end()),
              Bytes({0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x25, 0, 0, 0, 0, 0}));
}

// A REPORT LUNS answer: the list length, then `luns` LUNs 0001.., 0002.. and so on.
std::vector<std::byte> ReportLunsData(uint32_t listLength, int luns, size_t cutTo = SIZE_MAX) {
    // The length is written as given and need not agree with the number of LUNs that follow, which
    // lets cases claim more or less than they hold.
    std::vector<std::byte> data =
        Bytes({int(listLength >> 24), int(listLength >> 16 & 0xFF), int(listLength >> 8 & 0xFF),
               int(listLength & 0xFF), 0, 0, 0, 0});
    for (int i = 1; i <= luns; ++i) {
        // The index goes into the second byte and, with 0x30 added, into the last, so an entry
        // read with either half missing or misplaced does not match.
        const auto lun = Bytes({0, i, 0, 0, 0, 0, 0, 0x30 + i});
        data.insert(data.end(), lun.begin(), lun.end());
    }
    // A cut can shorten the data but never lengthen it, and the default leaves it whole.
    if (data.size() > cutTo) data.resize(cutTo);
    return data;
}

// The decoded form of entry n in ReportLunsData: Lun(1) is 0x00010000 and 0x31.
FcLun Lun(uint32_t n) {
    return {n << 16, 0x30 + n};
}

struct DecodeListCase {
    const char* name;
    std::vector<std::byte> data;
    std::vector<FcLun> luns;
};

class DecodeReportLunsTest : public testing::TestWithParam<DecodeListCase> {};

// The number of LUNs is bounded by both the claimed length and the bytes held, and a part of an
// entry counts for nothing.
TEST_P(DecodeReportLunsTest, TakesTheLunsListedAndHeldWhole) {
    EXPECT_EQ(scsi::DecodeReportLuns(GetParam().data), GetParam().luns);
}

// Cut to 28 bytes, the data hold the 8-byte header, two entries and 4 bytes of a third, so two
// LUNs are found. A list length of 15 covers one whole entry of 8, and the 7 bytes left over are
// ignored. Data shorter than the header give an empty list, whatever length was claimed.
INSTANTIATE_TEST_SUITE_P(
    Lists, DecodeReportLunsTest,
    testing::Values(
        DecodeListCase{"Whole", ReportLunsData(24, 3), {Lun(1), Lun(2), Lun(3)}},
        DecodeListCase{"Empty", ReportLunsData(0, 0), {}},
        DecodeListCase{"CutInsideTheThirdLun", ReportLunsData(24, 3, 28), {Lun(1), Lun(2)}},
        DecodeListCase{"ListLengthBeyondTheData", ReportLunsData(0xFFFFFFF8, 2), {Lun(1), Lun(2)}},
        DecodeListCase{"MoreDataThanListed", ReportLunsData(8, 3), {Lun(1)}},
        DecodeListCase{"ListLengthNotAMultipleOf8", ReportLunsData(15, 2), {Lun(1)}},
        DecodeListCase{"HeaderOnly", ReportLunsData(16, 0), {}},
        DecodeListCase{"ShorterThanTheHeader", ReportLunsData(16, 2, 7), {}},
        DecodeListCase{"Nothing", {}, {}}),
    test_support::CaseName());

struct WriteListCase {
    const char* name;
    size_t room;  // bytes the answer may take
    std::vector<std::byte> written;
};

class ReportLunsWriterTest : public testing::TestWithParam<WriteListCase> {};

TEST_P(ReportLunsWriterTest, StopsAtTheAllocationLength) {
    // The room is filled with a value that the writer does not produce here, so bytes it skipped
    // would show in the comparison.
    std::vector<std::byte> out(GetParam().room, std::byte{0xEE});
    // The list length, 3 * 8 = 24, is given up front, and the header carries it even when the
    // entries do not all fit.
    scsi::ReportLunsWriter writer(out, 24);
    for (uint32_t n = 1; n <= 3; ++n) writer.Add(Lun(n));

    // Written() counts the bytes that were stored, not those that a full answer would have taken.
    EXPECT_EQ(writer.Written(), GetParam().written.size());
    out.resize(writer.Written());
    EXPECT_EQ(out, GetParam().written);
}

// A room of 20 takes the header, the first LUN and half of the second. Unlike the decoder, the
// writer does cut inside an entry, and even inside the header.
INSTANTIATE_TEST_SUITE_P(
    Rooms, ReportLunsWriterTest,
    testing::Values(WriteListCase{"Whole", 64, ReportLunsData(24, 3)},
                    WriteListCase{"CutInsideALun", 20, ReportLunsData(24, 3, 20)},
                    WriteListCase{"CutInsideTheHeader", 3, ReportLunsData(24, 3, 3)},
                    WriteListCase{"NoRoom", 0, {}}),
    test_support::CaseName());

TEST(StandardInquiryTest, EncodesThe36BytesAndDecodesThemBack) {
    const scsi::StandardInquiry inquiry{0, 1, "PELMAR", "QX TAPE", "2.10"};
    const auto data = scsi::EncodeStandardInquiry(inquiry);

    // Byte 0 holds the qualifier in its upper three bits and the device type in the lower five.
    // Byte 4 counts the bytes after it: 36 - 5 = 31.
    EXPECT_EQ(std::vector<std::byte>(data.begin(), data.begin() + 8),
              Bytes({0x01, 0, 5, 2, 31, 0, 0, 0}));
    const auto decoded = scsi::DecodeStandardInquiry(data);
    EXPECT_EQ(decoded.qualifier, 0);
    EXPECT_EQ(decoded.deviceType, 1);
    // Decoding keeps the blanks that encoding added, so texts come back at their full width and
    // not as they were given.
    EXPECT_EQ(decoded.vendor, "PELMAR  ");
    EXPECT_EQ(decoded.product, "QX TAPE         ");
    EXPECT_EQ(decoded.revision, "2.10");
}

struct InquiryDataCase {
    const char* name;
    // Up to 36 it cuts the encoded answer, and above that it adds to it.
    size_t length;  // bytes of the encoded answer given to the decoder
    uint8_t qualifier;
    uint8_t deviceType;
    std::string vendor;
    std::string product;
    std::string revision;
};

class DecodeStandardInquiryTest : public testing::TestWithParam<InquiryDataCase> {};

TEST_P(DecodeStandardInquiryTest, ReadsWhatTheDataHolds) {
    const InquiryDataCase& c = GetParam();
    // Each text is longer than its field and is cut by the encoder to 8, 16 and 4 characters.
    const auto full = scsi::EncodeStandardInquiry(
        {3, 0x1F, "PELMAR-LONG-VENDOR", "QX ARRAY WITH A LONG NAME", "1.00.7"});
    std::vector<std::byte> data(full.begin(), full.end());
    data.resize(c.length);  // longer: NULs after the 36 bytes

    const auto decoded = scsi::DecodeStandardInquiry(data);
    EXPECT_EQ(decoded.qualifier, c.qualifier);
    EXPECT_EQ(decoded.deviceType, c.deviceType);
    EXPECT_EQ(decoded.vendor, c.vendor);
    EXPECT_EQ(decoded.product, c.product);
    EXPECT_EQ(decoded.revision, c.revision);
}

// The vendor starts at byte 8 and the revision at byte 32, so 11 bytes leave 3 characters of
// vendor and 34 leave 2 of revision. The empty case cannot read qualifier 3 and type 0x1F from the
// data, so the decoder has to supply them.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DecodeStandardInquiryTest,
    testing::Values(InquiryDataCase{"Whole", 36, 3, 0x1F, "PELMAR-L", "QX ARRAY WITH A ", "1.00"},
                    InquiryDataCase{"Longer", 96, 3, 0x1F, "PELMAR-L", "QX ARRAY WITH A ", "1.00"},
                    InquiryDataCase{"CutInTheVendor", 11, 3, 0x1F, "PEL", "", ""},
                    InquiryDataCase{"CutInTheRevision", 34, 3, 0x1F, "PELMAR-L", "QX ARRAY WITH A ",
                                    "1."},
                    InquiryDataCase{"PeripheralByteOnly", 1, 3, 0x1F, "", "", ""},
                    // Nothing sent reads as no unit.
                    InquiryDataCase{"Empty", 0, 3, 0x1F, "", "", ""}),
    test_support::CaseName());

TEST(StandardInquiryTest, NoUnitHasBlankTexts) {
    const auto data =
        scsi::EncodeStandardInquiry({scsi::kQualifierNoUnit, scsi::kDeviceTypeUnknown, {}, {}, {}});
    // Qualifier 3 in the upper three bits and type 0x1F below make 0x7F.
    EXPECT_EQ(data[0], std::byte{0x7F});
    // Bytes 8 to 35 hold the three texts, 8 + 16 + 4 = 28, and empty ones are filled with blanks
    // rather than NULs.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[8]), 28), std::string(28, ' '));
}

TEST(StandardInquiryTest, NulsInAFieldAreKept) {
    std::vector<std::byte> data(36, std::byte{0});
    data[8] = std::byte{'A'};
    // The explicit length of 8 is needed, as the literal would otherwise end at its first NUL.
    EXPECT_EQ(scsi::DecodeStandardInquiry(data).vendor, std::string("A\0\0\0\0\0\0\0", 8));
}

struct FcLunTextCase {
    const char* name;
    const char* text;
    std::optional<FcLun> lun;
};

class ParseFcLunTest : public testing::TestWithParam<FcLunTextCase> {};

TEST_P(ParseFcLunTest, ReadsExactly16HexDigits) {
    EXPECT_EQ(scsi::ParseFcLun(GetParam().text), GetParam().lun);
}

// The first eight digits become the high half and the last eight the low half. There is no
// leniency about length or blanks: the case with blanks has 16 characters and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFcLunTest,
    testing::Values(FcLunTextCase{"SingleLevel", "0001000000000000", FcLun{0x00010000, 0}},
                    FcLunTextCase{"MixedCase", "40FFabcdEF012345", FcLun{0x40FFABCD, 0xEF012345}},
                    FcLunTextCase{"FifteenDigits", "000100000000000", std::nullopt},
                    FcLunTextCase{"SeventeenDigits", "00010000000000000", std::nullopt},
                    FcLunTextCase{"Blanks", " 0010000 0000000", std::nullopt},
                    FcLunTextCase{"NotHex", "0001000000000g00", std::nullopt},
                    FcLunTextCase{"Empty", "", std::nullopt}),
    test_support::CaseName());

TEST(FcLunTest, FormatsAndNumbersByteZeroFirst) {
    const FcLun lun{0x40FFABCD, 0xEF012345};
    EXPECT_EQ(scsi::FormatFcLun(lun), "40ffabcdef012345");
    // The key puts the high half in the upper 32 bits, so its hex digits read in the same order as
    // the text.
    EXPECT_EQ(lun.Key(), 0x40FFABCDEF012345u);
    EXPECT_EQ(FcLun::FromKey(0x40FFABCDEF012345u), lun);
    // A single-level number goes into byte 1 of the LUN, so 255 gives 00FF followed by zeros.
    EXPECT_EQ(FcLun::SingleLevel(255), FcLun::FromKey(0x00FF000000000000u));
}

}  // namespace
