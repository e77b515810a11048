// SCSI as the program sends it and the simulator answers it: the operation
// codes, the CDBs, status and sense codes, the FC LUN, and the REPORT LUNS
// and standard INQUIRY data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scsi {

// Operation codes.
inline constexpr uint8_t kTestUnitReady = 0x00;
inline constexpr uint8_t kInquiry = 0x12;
inline constexpr uint8_t kReportLuns = 0xA0;

// Status bytes.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;

// Sense key and additional sense codes.
inline constexpr uint8_t kSenseIllegalRequest = 0x05;
inline constexpr uint8_t kAscInvalidOpcode = 0x20;
inline constexpr uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr uint8_t kAscLunNotSupported = 0x25;

// An FC LUN: eight bytes, byte 0 first. `high` holds bytes 0-3 and `low`
// bytes 4-7, each read most significant byte first.
struct FcLun {
    uint32_t high = 0;
    uint32_t low = 0;

    // The eight bytes as one number, byte 0 most significant.
    constexpr uint64_t Key() const { return (uint64_t{high} << 32) | low; }
    static constexpr FcLun FromKey(uint64_t key) { return {uint32_t(key >> 32), uint32_t(key)}; }
    // Single-level LUN `n` (0-255), peripheral device addressing.
    static constexpr FcLun SingleLevel(uint8_t n) { return {uint32_t{n} << 16, 0}; }

    friend bool operator==(const FcLun&, const FcLun&) = default;
};

// "%08x%08x": 16 lower-case hexadecimal digits, byte 0 first.
std::string FormatFcLun(FcLun lun);
// Exactly 16 hexadecimal digits, in either case; nothing for any other text.
std::optional<FcLun> ParseFcLun(std::string_view text);

using Cdb6 = std::array<uint8_t, 6>;
using Cdb12 = std::array<uint8_t, 12>;

// A standard INQUIRY (no vital product data page) for `allocation` bytes.
constexpr Cdb6 InquiryCdb(uint16_t allocation) {
    return {kInquiry, 0, 0, uint8_t(allocation >> 8), uint8_t(allocation), 0};
}

// REPORT LUNS, select report 0 (all LUNs), for `allocation` bytes.
constexpr Cdb12 ReportLunsCdb(uint32_t allocation) {
    return {kReportLuns,
            0,
            0,
            0,
            0,
            0,
            uint8_t(allocation >> 24),
            uint8_t(allocation >> 16),
            uint8_t(allocation >> 8),
            uint8_t(allocation),
            0,
            0};
}

// The fields of an INQUIRY CDB; nothing when it is shorter than six bytes.
struct InquiryRequest {
    bool evpd = false;
    uint8_t page = 0;
    uint16_t allocation = 0;
};
std::optional<InquiryRequest> ReadInquiryCdb(std::span<const std::byte> cdb);

// The fields of a REPORT LUNS CDB; nothing when it is shorter than twelve bytes.
struct ReportLunsRequest {
    uint8_t selectReport = 0;
    uint32_t allocation = 0;
};
std::optional<ReportLunsRequest> ReadReportLunsCdb(std::span<const std::byte> cdb);

// Fixed-format sense data (response code 0x70) of `senseKey` and `asc`.
inline constexpr size_t kFixedSenseBytes = 18;
std::array<std::byte, kFixedSenseBytes> FixedSense(uint8_t senseKey, uint8_t asc, uint8_t ascq = 0);

// REPORT LUNS data: an 8-byte header whose first four bytes give the list
// length in bytes, then eight bytes for each LUN.
inline constexpr size_t kReportLunsHeaderBytes = 8;
inline constexpr size_t kLunBytes = 8;

// The LUNs the list length announces that `data` holds whole.
std::vector<FcLun> DecodeReportLuns(std::span<const std::byte> data);

// Writes REPORT LUNS data into `out` and stops at its end, as a target stops
// at the allocation length: the last LUN may be cut part way.
class ReportLunsWriter {
  public:
    ReportLunsWriter(std::span<std::byte> out, uint32_t listLength);
    void Add(FcLun lun);
    size_t Written() const { return m_Written; }

  private:
    void Put(std::span<const std::byte> bytes);

    std::span<std::byte> m_Out;
    size_t m_Written = 0;
};

// Standard INQUIRY data: the peripheral byte and the identification texts.
inline constexpr size_t kStandardInquiryBytes = 36;
inline constexpr uint8_t kQualifierNoUnit = 3;
inline constexpr uint8_t kDeviceTypeUnknown = 0x1F;

// The texts are the ones to encode, or views into the data decoded.
struct StandardInquiry {
    uint8_t qualifier = 0;      // peripheral qualifier, 0-7
    uint8_t deviceType = 0;     // peripheral device type, 0-31
    std::string_view vendor;    // bytes 8-15
    std::string_view product;   // bytes 16-31
    std::string_view revision;  // bytes 32-35
};

// The 36 bytes of `inquiry`: each text cut or padded with spaces to its
// field, version 5, response data format 2, additional length 31.
std::array<std::byte, kStandardInquiryBytes> EncodeStandardInquiry(const StandardInquiry& inquiry);

// What `data` holds of standard INQUIRY data. The texts are the field bytes
// as sent (NULs included), cut where the data ends; empty data reads as no
// unit (qualifier 3, device type 0x1F).
StandardInquiry DecodeStandardInquiry(std::span<const std::byte> data);

// Bytes 8-35, vendor, product and revision in one, as far as `data` holds them.
std::span<const std::byte> InquiryIdentification(std::span<const std::byte> data);

}  // namespace scsi
