#include "sim/scsi_target.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/byte_order.h"
#include "sim/copy_bytes.h"

namespace sim {
namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReportLuns = 0xA0;

constexpr uint8_t kAscInvalidOpcode = 0x20;
constexpr uint8_t kAscInvalidField = 0x24;
constexpr uint8_t kAscLunNotSupported = 0x25;

ScsiOutcome Check(uint8_t asc) {
    return {kStatusCheckCondition, 0, asc};
}

void PutPadded(std::byte* p, const std::string& text, size_t width) {
    std::memset(p, ' ', width);
    CopyBytes(p, text.data(), std::min(text.size(), width));
}

ScsiOutcome ReportLuns(const Node& node, std::span<const std::byte> cdb,
                       std::span<std::byte> data) {
    if (!node.reportLuns || cdb.size() < 12) return Check(kAscInvalidOpcode);
    uint32_t allocation = byte_order::LoadBe(&cdb[6], 4);
    size_t limit = std::min<size_t>(allocation, data.size());
    uint32_t listLength = node.reportLunsLength.value_or(uint32_t(node.luns.size() * 8));
    std::byte header[8] = {};
    byte_order::StoreBe32(header, listLength);
    size_t n = std::min<size_t>(limit, 8);
    CopyBytes(data.data(), header, n);
    size_t count = std::min(node.luns.size(), limit >= 8 ? (limit - 8) / 8 : 0);
    std::byte* p = data.data() + n;
    for (size_t i = 0; i < count; ++i, p += 8) byte_order::StoreBe64(p, node.luns[i].lun);
    // A final LUN cut by the allocation length.
    size_t written = n + count * 8;
    if (count < node.luns.size() && written < limit) {
        std::byte last[8];
        byte_order::StoreBe64(last, node.luns[count].lun);
        CopyBytes(p, last, limit - written);
        written = limit;
    }
    return {kStatusGood, uint32_t(written), 0};
}

ScsiOutcome Inquiry(const Lun* lun, std::span<const std::byte> cdb, std::span<std::byte> data) {
    if (cdb.size() < 6) return Check(kAscInvalidOpcode);
    bool evpd = (std::to_integer<uint8_t>(cdb[1]) & 1) != 0;
    if (evpd || cdb[2] != std::byte{0}) return Check(kAscInvalidField);
    if (lun && lun->inquiryFails) return Check(kAscLunNotSupported);
    std::byte answer[36] = {};
    uint32_t length = 36;
    if (lun) {
        answer[0] = std::byte((lun->qualifier << 5) | lun->deviceType);
        length = lun->inquiryBytes;
    } else {
        answer[0] = std::byte{0x7F};  // qualifier 3, type 0x1F: no unit here
    }
    answer[2] = std::byte{5};
    answer[3] = std::byte{2};
    answer[4] = std::byte{31};
    PutPadded(answer + 8, lun ? lun->vendor : std::string(), 8);
    PutPadded(answer + 16, lun ? lun->product : std::string(), 16);
    PutPadded(answer + 32, lun ? lun->revision : std::string(), 4);
    size_t allocation = byte_order::LoadBe(&cdb[3], 2);
    size_t n = std::min({size_t(length), allocation, data.size()});
    CopyBytes(data.data(), answer, n);
    return {kStatusGood, uint32_t(n), 0};
}

}  // namespace

ScsiOutcome ExecuteCdb(const Node& node, const LunIndex& index, uint64_t lun,
                       std::span<const std::byte> cdb, std::span<std::byte> data) {
    auto it = index.find(lun);
    const Lun* unit = it == index.end() ? nullptr : &node.luns[it->second];
    switch (std::to_integer<uint8_t>(cdb[0])) {
        case kReportLuns:
            return ReportLuns(node, cdb, data);
        case kInquiry:
            return Inquiry(unit, cdb, data);
        case kTestUnitReady:
            return unit ? ScsiOutcome{} : Check(kAscLunNotSupported);
        default:
            return Check(kAscInvalidOpcode);
    }
}

}  // namespace sim
