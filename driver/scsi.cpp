/*
 * Packs and unpacks big-endian SCSI structures; only the REPORT LUNS writer keeps state between
 * calls. Readers check the length first or clip each field to the bytes present, so short data
 * gives no result, fewer LUNs or shorter texts. Decoded INQUIRY texts and the identification span
 * point into the caller's buffer, which must outlive them.
 */
#include "driver/scsi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bytes/byte_order.h"

namespace scsi {

namespace {

constexpr size_t kFcLunDigits = 16;

// Offsets in standard INQUIRY data.
constexpr size_t kVendorAt = 8;
constexpr size_t kVendorBytes = 8;
constexpr size_t kProductAt = 16;
constexpr size_t kProductBytes = 16;
constexpr size_t kRevisionAt = 32;
constexpr size_t kRevisionBytes = 4;
constexpr uint8_t kVersionSpc3 = 5;
constexpr uint8_t kResponseFormat = 2;

uint8_t Byte(std::span<const std::byte> bytes, size_t at) {
    return std::to_integer<uint8_t>(bytes[at]);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects digits that IsHexDigit has accepted, and at most eight of them: a ninth would shift the
// first out of the 32 bits.
uint32_t HexValue(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) {
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'C' and 'c' both give
        // 12.
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | uint32_t(d);
    }
    return value;
}

void PutPadded(std::span<std::byte> field, std::string_view text) {
    // The spaces go in first, so whatever the copy leaves uncovered is already padded: "ABC" in an
    // 8-byte field is followed by five spaces.
    std::memset(field.data(), ' ', field.size());
    const size_t n = std::min(text.size(), field.size());
    if (n != 0) std::memcpy(field.data(), text.data(), n);  // an empty text may have no data
}

// The bytes of a field that `data` holds.
std::span<const std::byte> Held(std::span<const std::byte> data, size_t at, size_t length) {
    // Leaving here keeps data.size() - at from wrapping below. With 20 bytes of data, the product
    // field at 16 gives its first 4 bytes.
    if (at >= data.size()) return {};
    return data.subspan(at, std::min(length, data.size() - at));
}

std::string_view Field(std::span<const std::byte> data, size_t at, size_t length) {
    const auto bytes = Held(data, at, length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string FormatFcLun(FcLun lun) {
    char text[kFcLunDigits + 1];
    std::snprintf(text, sizeof text, "%08x%08x", lun.high, lun.low);
    return text;
}

std::optional<FcLun> ParseFcLun(std::string_view text) {
    if (text.size() != kFcLunDigits || !std::all_of(text.begin(), text.end(), IsHexDigit))
        return std::nullopt;
    return FcLun{HexValue(text.substr(0, 8)), HexValue(text.substr(8))};
}

std::optional<InquiryRequest> ReadInquiryCdb(std::span<const std::byte> cdb) {
    if (cdb.size() < 6) return std::nullopt;
    // EVPD is bit 0 of byte 1. The allocation length is bytes 3-4, high byte first, so 01 00 asks
    // for 256 bytes.
    return InquiryRequest{(Byte(cdb, 1) & 1) != 0, Byte(cdb, 2),
                          uint16_t(byte_order::LoadBe(&cdb[3], 2))};
}

std::optional<ReportLunsRequest> ReadReportLunsCdb(std::span<const std::byte> cdb) {
    if (cdb.size() < 12) return std::nullopt;
    return ReportLunsRequest{Byte(cdb, 2), byte_order::LoadBe32(&cdb[6])};
}

std::array<std::byte, kFixedSenseBytes> FixedSense(uint8_t senseKey, uint8_t asc, uint8_t ascq) {
    std::array<std::byte, kFixedSenseBytes> sense{};
    sense[0] = std::byte{0x70};
    sense[2] = std::byte(senseKey & 0x0F);
    // The additional length counts the bytes that follow byte 7: 18 - 8 = 10.
    sense[7] = std::byte(kFixedSenseBytes - 8);
    sense[12] = std::byte(asc);
    sense[13] = std::byte(ascq);
    return sense;
}

std::vector<FcLun> DecodeReportLuns(std::span<const std::byte> data) {
    std::vector<FcLun> luns;
    if (data.size() < kReportLunsHeaderBytes) return luns;
    // Both counts round down to whole LUNs. If 30 bytes arrive with an announced length of 24,
    // listed is 3 but held is 22 / 8 = 2, so two LUNs are returned.
    const size_t listed = byte_order::LoadBe32(data.data()) / kLunBytes;
    const size_t held = (data.size() - kReportLunsHeaderBytes) / kLunBytes;
    const size_t count = std::min(listed, held);
    luns.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::byte* lun = &data[kReportLunsHeaderBytes + i * kLunBytes];
        luns.push_back({byte_order::LoadBe32(lun), byte_order::LoadBe32(lun + 4)});
    }
    return luns;
}

// The list length is written as given, before any LUN is added, and is not corrected later. The
// header goes through Put too, so an `out` shorter than eight bytes gets only its beginning.
ReportLunsWriter::ReportLunsWriter(std::span<std::byte> out, uint32_t listLength) : m_Out(out) {
    std::byte header[kReportLunsHeaderBytes] = {};
    byte_order::StoreBe32(header, listLength);
    Put(header);
}

void ReportLunsWriter::Add(FcLun lun) {
    std::byte bytes[kLunBytes];
    byte_order::StoreBe64(bytes, lun.Key());
    Put(bytes);
}

void ReportLunsWriter::Put(std::span<const std::byte> bytes) {
    // m_Written never passes m_Out.size(), so the subtraction cannot wrap, and once `out` is full
    // further LUNs add nothing. With 20 bytes, the header and first LUN take 16 and the second LUN
    // is cut to 4.
    const size_t n = std::min(bytes.size(), m_Out.size() - m_Written);
    if (n != 0) std::memcpy(m_Out.data() + m_Written, bytes.data(), n);
    m_Written += n;
}

std::array<std::byte, kStandardInquiryBytes> EncodeStandardInquiry(const StandardInquiry& inquiry) {
    std::array<std::byte, kStandardInquiryBytes> data{};
    // The qualifier takes the top three bits and the type the low five: qualifier 3 with type 0x1F
    // gives 0x7F.
    data[0] = std::byte((inquiry.qualifier << 5) | (inquiry.deviceType & 0x1F));
    data[2] = std::byte{kVersionSpc3};
    data[3] = std::byte{kResponseFormat};
    data[4] = std::byte(kStandardInquiryBytes - 5);
    const std::span<std::byte> all(data);
    PutPadded(all.subspan(kVendorAt, kVendorBytes), inquiry.vendor);
    PutPadded(all.subspan(kProductAt, kProductBytes), inquiry.product);
    PutPadded(all.subspan(kRevisionAt, kRevisionBytes), inquiry.revision);
    return data;
}

StandardInquiry DecodeStandardInquiry(std::span<const std::byte> data) {
    StandardInquiry inquiry;
    const uint8_t peripheral =
        data.empty() ? uint8_t((kQualifierNoUnit << 5) | kDeviceTypeUnknown) : Byte(data, 0);
    inquiry.qualifier = peripheral >> 5;
    inquiry.deviceType = peripheral & 0x1F;
    inquiry.vendor = Field(data, kVendorAt, kVendorBytes);
    inquiry.product = Field(data, kProductAt, kProductBytes);
    inquiry.revision = Field(data, kRevisionAt, kRevisionBytes);
    return inquiry;
}

std::span<const std::byte> InquiryIdentification(std::span<const std::byte> data) {
    // The span runs from byte 8 for 32 + 4 - 8 = 28 bytes; data of eight bytes or fewer gives an
    // empty one.
    return Held(data, kVendorAt, kRevisionAt + kRevisionBytes - kVendorAt);
}

}  // namespace scsi
