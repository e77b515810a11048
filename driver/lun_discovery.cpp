/*
 * Finds a target's LUNs either from the list the target reports or by probing LUN numbers in turn.
 * Both ways go through one command helper and share a single buffer, so each answer must be
 * decoded or copied to text before the next command is sent. Without memory for that buffer the
 * result is empty.
 */
#include "driver/lun_discovery.h"

#include <cstring>
#include <memory>
#include <new>

#include "driver/reply_text.h"

namespace driver {

namespace {

bool Command(AdapterDevice& device, uint32_t fcId, scsi::FcLun lun, std::span<std::byte> data,
             std::span<const uint8_t> cdb) {
    // Starts at a value other than good, so a request that succeeds without setting a status does
    // not count.
    uint8_t status = 0xFF;
    return device.ScsiPassThrough(fcId, lun.high, lun.low, data, 1, cdb, &status) == 0 &&
           status == scsi::kStatusGood;
}

// Sends INQUIRY into a cleared buffer, so a short answer reads as NULs.
std::optional<std::span<const std::byte>> Inquiry(AdapterDevice& device, uint32_t fcId,
                                                  scsi::FcLun lun, std::span<std::byte> data) {
    // The returned span points into the caller's buffer and holds only until the next command.
    std::span<std::byte> answer = data.first(kInquiryBytes);
    std::memset(answer.data(), 0, answer.size());
    if (!Command(device, fcId, lun, answer, kInquiryCdb)) return std::nullopt;
    return answer;
}

// The vendor, product and revision together, up to a NUL.
std::string InquiryText(std::span<const std::byte> answer) {
    return BoundedText(scsi::InquiryIdentification(answer));
}

}  // namespace

std::vector<DiscoveredLun> DiscoverLuns(AdapterDevice& device, uint32_t fcId, bool useReportLuns) {
    std::vector<DiscoveredLun> luns;
    std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[kReportLunsBytes]());
    if (!buffer) return luns;
    std::span<std::byte> data(buffer.get(), kReportLunsBytes);

    // A successful list is final, even an empty one; only a failed command leads on to probing.
    if (useReportLuns && Command(device, fcId, {}, data, kReportLunsCdb)) {
        const std::vector<scsi::FcLun> reported = scsi::DecodeReportLuns(data);
        luns.reserve(reported.size());
        for (scsi::FcLun lun : reported) luns.push_back({lun, std::nullopt});
        // The INQUIRY answers reuse the buffer: the LUNs were taken out first.
        for (DiscoveredLun& lun : luns)
            if (const auto answer = Inquiry(device, fcId, lun, data))
                lun.inquiry = InquiryText(*answer);
        return luns;
    }

    for (unsigned n = 0; n < kProbedLuns; ++n) {
        const scsi::FcLun lun = scsi::FcLun::SingleLevel(uint8_t(n));
        const auto answer = Inquiry(device, fcId, lun, data);
        // A target may answer INQUIRY for a LUN it does not have, so the qualifier decides: 1 is
        // kept, 3 is skipped.
        if (!answer || scsi::DecodeStandardInquiry(*answer).qualifier > 1) continue;
        luns.push_back({lun, InquiryText(*answer)});
    }
    return luns;
}

}  // namespace driver
