/*
 * Answers one SCSI command for a node without changing the node. ExecuteCdb looks up the LUN and
 * picks a handler by the first CDB byte; the handler fills the data buffer and returns status,
 * byte count and sense code. A command that fails is still an outcome, with CHECK CONDITION as its
 * status, and the caller turns its code into sense data.
 */
#include "sim/scsi_target.h"

#include <algorithm>

#include "sim/copy_bytes.h"

namespace sim {
namespace {

ScsiOutcome Check(uint8_t asc) {
    return {scsi::kStatusCheckCondition, 0, asc};
}

ScsiOutcome ReportLuns(const Node& node, std::span<const std::byte> cdb,
                       std::span<std::byte> data) {
    const auto request = scsi::ReadReportLunsCdb(cdb);
    if (!node.reportLuns || !request) return Check(scsi::kAscInvalidOpcode);
    const size_t limit = std::min<size_t>(request->allocation, data.size());
    // A configured length replaces the true one, so the header can claim more or fewer LUNs than
    // the list holds.
    const uint32_t listLength =
        node.reportLunsLength.value_or(uint32_t(node.luns.size() * scsi::kLunBytes));
    scsi::ReportLunsWriter writer(data.first(limit), listLength);
    for (size_t i = 0; i < node.luns.size() && writer.Written() < limit; ++i)
        writer.Add(scsi::FcLun::FromKey(node.luns[i].lun));
    return {scsi::kStatusGood, uint32_t(writer.Written()), 0};
}

ScsiOutcome Inquiry(const Lun* lun, std::span<const std::byte> cdb, std::span<std::byte> data) {
    const auto request = scsi::ReadInquiryCdb(cdb);
    if (!request) return Check(scsi::kAscInvalidOpcode);
    // Only the standard data is served: vital product data pages, and a page code without the EVPD
    // bit, are refused.
    if (request->evpd || request->page != 0) return Check(scsi::kAscInvalidFieldInCdb);
    if (lun && lun->inquiryFails) return Check(scsi::kAscLunNotSupported);
    // No unit at an address without a LUN.
    const auto answer = scsi::EncodeStandardInquiry(
        lun ? scsi::StandardInquiry{lun->qualifier, lun->deviceType, lun->vendor, lun->product,
                                    lun->revision}
            : scsi::StandardInquiry{scsi::kQualifierNoUnit, scsi::kDeviceTypeUnknown, {}, {}, {}});
    const size_t length = lun ? lun->inquiryBytes : answer.size();
    const size_t n = std::min({length, size_t{request->allocation}, data.size()});
    CopyBytes(data.data(), answer.data(), n);
    return {scsi::kStatusGood, uint32_t(n), 0};
}

}  // namespace

ScsiOutcome ExecuteCdb(const Node& node, const LunIndex& index, uint64_t lun,
                       std::span<const std::byte> cdb, std::span<std::byte> data) {
    auto it = index.find(lun);
    const Lun* unit = it == index.end() ? nullptr : &node.luns[it->second];
    // The CDB must hold at least one byte; PassThrough refuses a length of 0 before it calls.
    switch (std::to_integer<uint8_t>(cdb[0])) {
        // REPORT LUNS does not look at the addressed LUN and INQUIRY accepts a null unit, so both
        // can answer at an address without a LUN, while TEST UNIT READY cannot.
        case scsi::kReportLuns:
            return ReportLuns(node, cdb, data);
        case scsi::kInquiry:
            return Inquiry(unit, cdb, data);
        case scsi::kTestUnitReady:
            return unit ? ScsiOutcome{} : Check(scsi::kAscLunNotSupported);
        default:
            return Check(scsi::kAscInvalidOpcode);
    }
}

}  // namespace sim
