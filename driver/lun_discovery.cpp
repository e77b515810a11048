#include "driver/lun_discovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "driver/reply_text.h"
#include "platform/bytes/byte_order.h"

namespace driver {

namespace {

constexpr size_t kDataSize = kReportLunsBytes;
constexpr size_t kInquirySize = kInquiryBytes;
constexpr size_t kListHeader = 8;
constexpr size_t kLunSize = 8;
constexpr size_t kInquiryTextAt = 8;
constexpr size_t kInquiryTextLength = 28;

bool Command(AdapterDevice& device, uint32_t fcId, uint32_t high, uint32_t low,
             std::span<std::byte> data, std::span<const uint8_t> cdb) {
    uint8_t status = 0xFF;
    return device.ScsiPassThrough(fcId, high, low, data, 1, cdb, &status) == 0 && status == 0;
}

// Sends INQUIRY into a cleared buffer, so a short answer reads as NULs.
bool Inquiry(AdapterDevice& device, uint32_t fcId, uint32_t high, uint32_t low,
             std::span<std::byte> data) {
    std::span<std::byte> answer = data.first(kInquirySize);
    std::memset(answer.data(), 0, answer.size());
    return Command(device, fcId, high, low, answer, kInquiryCdb);
}

// Bytes 8-35 of the INQUIRY data, up to a NUL.
std::string InquiryText(std::span<const std::byte> data) {
    return BoundedText(data.subspan(kInquiryTextAt, kInquiryTextLength));
}

}  // namespace

std::vector<DiscoveredLun> DiscoverLuns(AdapterDevice& device, uint32_t fcId, bool useReportLuns) {
    std::vector<DiscoveredLun> luns;
    std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[kDataSize]());
    if (!buffer) return luns;
    std::span<std::byte> data(buffer.get(), kDataSize);

    if (useReportLuns && Command(device, fcId, 0, 0, data, kReportLunsCdb)) {
        size_t listed = byte_order::LoadBe32(&data[0]) / kLunSize;
        size_t count = std::min<size_t>(listed, kMaxReportedLuns);
        luns.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const std::byte* lun = &data[kListHeader + i * kLunSize];
            luns.push_back(
                {byte_order::LoadBe32(lun), byte_order::LoadBe32(lun + 4), std::nullopt});
        }
        // The INQUIRY answers reuse the buffer: the LUNs were taken out first.
        for (DiscoveredLun& lun : luns)
            if (Inquiry(device, fcId, lun.high, lun.low, data)) lun.inquiry = InquiryText(data);
        return luns;
    }

    for (uint32_t n = 0; n < kProbedLuns; ++n) {
        uint32_t high = n << 16;
        if (!Inquiry(device, fcId, high, 0, data)) continue;
        unsigned qualifier = std::to_integer<unsigned>(data[0]) >> 5;
        if (qualifier > 1) continue;
        luns.push_back({high, 0, InquiryText(data)});
    }
    return luns;
}

}  // namespace driver
