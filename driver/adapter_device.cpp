/*
 * Finds the device that serves one adapter, by bus and slot, and carries out the adapter's
 * requests through it. Attach comes first: it probes for the device, reads identity and driver
 * version, composes the description and loads the node list. The node methods then work on that
 * list through an index by WWPN; list, count and index are replaced together by RefreshNodeList,
 * so node pointers and spans handed out earlier do not survive a refresh. The remaining methods
 * pack their arguments into little-endian records and pass on the device's result.
 */
#include "driver/adapter_device.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "driver/description.h"
#include "driver/reply_text.h"
#include "driver/wwn.h"
#include "platform/bytes/byte_order.h"

namespace driver {

namespace {

constexpr int kDeviceNumbers = 128;
constexpr size_t kTextReply = 80;
constexpr size_t kNodeBytesSent = 24;  // the part of a node record that bind and unbind send
constexpr size_t kPassThroughSize = 76;
// The header and the kSenseLength bytes after it make up the record: 52 + 24 = 76.
constexpr size_t kPassThroughHeader = 52;
constexpr size_t kMaxCdb = 16;
constexpr size_t kSenseLength = 24;
constexpr uint32_t kPassThroughTimeout = 2;

// How many of the bytes a request reports are really in the buffer.
uint32_t Returned(const dev::IoResult& result, size_t capacity) {
    // A device reporting 100 bytes for an 80-byte buffer counts as 80, so callers can use the
    // result as a length without reading past the end.
    return static_cast<uint32_t>(std::min<size_t>(result.bytesReturned, capacity));
}

// `bytes` may be less than the array holds, since the allocation is rounded up to whole records.
std::span<std::byte> AsBytes(NodeRecord* nodes, size_t bytes) {
    return {reinterpret_cast<std::byte*>(nodes), bytes};
}

}  // namespace

void AdapterDevice::Attach(int index, int bus, int slot) {
    m_Index = index;
    m_Bus = bus;
    m_Slot = slot;
    // Cleared before the probe, so that when no device is found the test below sees 0 and composes
    // the description without an identity.
    m_Identity.revision = 0;
    m_ModelCode = -1;
    m_Variant = -1;
    m_Unopened = false;

    if (Probe()) ReadIdentity();
    // With a revision, reading the identity composed the description already.
    if (m_Identity.revision == 0)
        m_Description = DescribeWithoutIdentity(m_Index, m_Bus, m_Slot, Present());
    RefreshNodeList();
}

// Opens device numbers in order until one answers with this adapter's bus and
// slot. A busy device is passed over; any other open failure ends the search.
// A failure other than "no such device" leaves the adapter unreachable.
bool AdapterDevice::Probe() {
    for (int n = 0; n < kDeviceNumbers; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "\\\\.\\pmrport_%d:", n);
        uint32_t error = 0;
        dev::Device device = dev::Device::Open(path, error);
        if (!device.IsValid()) {
            // A busy device sets this flag too, before the search moves on to the next number.
            if (error != dev::kFileNotFound) m_Unopened = true;
            if (error == dev::kBusy) continue;
            return false;
        }
        std::array<std::byte, 8> location{};
        dev::IoResult result = device.Control(kGetLocation, {}, location);
        // A device that fails the request or returns fewer than 8 bytes has not told its full
        // location, so it cannot be matched and the search goes on.
        if (!result.ok || Returned(result, location.size()) < location.size()) continue;
        int deviceBus = static_cast<int>(byte_order::LoadLe32(&location[0]));
        int deviceSlot = static_cast<int>(byte_order::LoadLe32(&location[4]));
        if (deviceBus != m_Bus || deviceSlot != m_Slot) continue;  // closed on leaving scope
        // Moving the handle into the member keeps the matching device open; the others close at
        // the end of their pass.
        m_Device = std::move(device);
        return true;
    }
    return false;
}

void AdapterDevice::ReadIdentity() {
    std::array<std::byte, sizeof(IdentityRecord)> reply{};
    dev::IoResult result = m_Device.Control(kGetIdentity, {}, reply);
    uint32_t bytes = 0;
    // Cleared before the copy, so fields beyond a short reply read as zero and nothing remains of
    // an earlier adapter.
    m_Identity = {};
    if (result.ok) {
        bytes = Returned(result, reply.size());
        std::memcpy(&m_Identity, reply.data(), bytes);
    }

    // The names are formatted only if the reply went past its first 8 bytes: 8 bytes give "Not
    // Available", 9 give formatted text with the missing bytes as zeros.
    if (bytes > 8) {
        m_PortWwn = FormatWwn(m_Identity.portWwnHigh, m_Identity.portWwnLow);
        m_NodeWwn = FormatWwn(m_Identity.nodeWwnHigh, m_Identity.nodeWwnLow);
    } else {
        m_PortWwn = "Not Available";
        m_NodeWwn = "Not Available";
    }

    // Asked for even when the identity request failed; the two results are independent.
    std::array<std::byte, kTextReply> version{};
    result = m_Device.Control(kGetDriverVersion, {}, version);
    if (result.ok)
        m_DriverVersion = BoundedText(std::span(version).first(Returned(result, version.size())));
    else
        m_DriverVersion = "Driver Version Unavailable";

    if (m_Identity.revision != 0)
        m_Description = DescribeIdentity(m_Identity, bytes, m_Bus, m_Slot, m_ModelCode);
}

void AdapterDevice::RefreshNodeList() {
    if (!Present()) return;

    // The previous list stays until the new one has taken its mapped bytes.
    std::unique_ptr<NodeRecord[]> previous = std::move(m_Nodes);
    size_t previousCount = m_NodeCount;
    NodeIndex previousIndex = std::move(m_NodeIndex);
    // From here the adapter has an empty list, and the early return below leaves it so: a failed
    // refresh drops the old nodes instead of showing stale ones.
    m_NodeCount = 0;
    m_NodeIndex.Clear();

    std::unique_ptr<NodeRecord[]> nodes;
    size_t count = 0;
    // The size needed is not known in advance, so the buffer doubles for as long as the driver
    // calls it too small. Any other error ends the attempts, as does passing kNodeListMax.
    for (size_t size = kNodeListFirst; size <= kNodeListMax; size *= 2) {
        // Cleared first: only the bytes the driver returned are read, and
        // what a short answer leaves reads as zeros, never as old memory.
        nodes.reset(new (std::nothrow)
                        NodeRecord[(size + sizeof(NodeRecord) - 1) / sizeof(NodeRecord)]());
        if (!nodes) break;
        dev::IoResult result = m_Device.Control(kGetNodeList, {}, AsBytes(nodes.get(), size));
        if (result.ok) {
            // Division drops a partial record at the end of the reply.
            count = Returned(result, size) / sizeof(NodeRecord);
            break;
        }
        nodes.reset();
        if (result.error != dev::kInsufficientBuffer) break;
    }
    if (!nodes || count == 0) return;

    // Each record takes the mapped byte of the first earlier record with its WWPN.
    // Without duplicates in the earlier list, a record still in its place is that one.
    bool unique = !previousIndex.HasDuplicates();
    for (size_t i = 0; i < count && previousCount != 0; ++i) {
        Wwn wwpn = NodeWwpn(nodes[i]);
        // When the list comes back in the same order this avoids an index lookup per node. It
        // needs unique WWPNs: with A, B, A before, the third record must take the byte of the
        // first A, not of its own place.
        if (unique && i < previousCount && NodeWwpn(previous[i]) == wwpn) {
            nodes[i].mapped = previous[i].mapped;
            continue;
        }
        uint32_t before = previousIndex.Find(wwpn);
        // A node that was not listed before keeps the mapped byte the driver returned.
        if (before != NodeIndex::kNone) nodes[i].mapped = previous[before].mapped;
    }
    m_Nodes = std::move(nodes);
    m_NodeCount = count;
    // Must follow the two assignments above, because Nodes() reads both the array and the count.
    m_NodeIndex.Build(Nodes());
    m_AnyPathPresent.clear();
    // With one WWPN at records 3 and 7 and only 7 present, Find gives 3 for both, so entry 3 is
    // set and NodePresence reports the node as present. Without duplicates the vector stays empty
    // and the node's own flag is enough.
    if (m_NodeIndex.HasDuplicates()) {
        m_AnyPathPresent.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            if (m_Nodes[i].flags & kNodePresent)
                m_AnyPathPresent[m_NodeIndex.Find(NodeWwpn(m_Nodes[i]))] = 1;
        }
    }
}

std::span<const NodeRecord> AdapterDevice::Nodes() const {
    return {m_Nodes.get(), m_NodeCount};
}

// The pointer leads into the current list, or is null when the WWPN is not listed.
const NodeRecord* AdapterDevice::FindNode(Wwn wwpn) const {
    uint32_t i = m_NodeIndex.Find(wwpn);
    return i == NodeIndex::kNone ? nullptr : &m_Nodes[i];
}

// Text that does not parse as a WWN is treated like an unknown node and gives null.
const NodeRecord* AdapterDevice::FindNode(std::string_view wwpn) const {
    std::optional<Wwn> wwn = ParseWwn(wwpn);
    return wwn ? FindNode(*wwn) : nullptr;
}

NodeRecord* AdapterDevice::FindNode(std::string_view wwpn) {
    return const_cast<NodeRecord*>(std::as_const(*this).FindNode(wwpn));
}

// Returns 0 for an unknown node, so a caller cannot tell that from a node whose fcId is 0.
uint32_t AdapterDevice::FindNodeFcId(std::string_view wwpn) const {
    const NodeRecord* node = FindNode(wwpn);
    return node ? node->fcId : 0;
}

// Returns an empty string, never null, for an absent or unknown node.
const char* AdapterDevice::NodePresence(Wwn wwpn) const {
    uint32_t i = m_NodeIndex.Find(wwpn);
    if (i == NodeIndex::kNone) return "";
    const bool present =
        m_AnyPathPresent.empty() ? (m_Nodes[i].flags & kNodePresent) != 0 : m_AnyPathPresent[i];
    return present ? "(Present)" : "";
}

const char* AdapterDevice::NodePresence(std::string_view wwpn) const {
    std::optional<Wwn> wwn = ParseWwn(wwpn);
    return wwn ? NodePresence(*wwn) : "";
}

// An unknown WWPN is ignored. This changes only the list in memory and sends nothing to the
// driver; RefreshNodeList carries the mark over.
void AdapterDevice::SetNodeMapped(Wwn wwpn, bool mapped) {
    if (NodeRecord* node = const_cast<NodeRecord*>(FindNode(wwpn))) node->mapped = mapped ? 1 : 0;
}

void AdapterDevice::SetNodeMapped(std::string_view wwpn, bool mapped) {
    if (NodeRecord* node = FindNode(wwpn)) node->mapped = mapped ? 1 : 0;
}

void AdapterDevice::ClearNodeMarks() {
    for (size_t i = 0; i < m_NodeCount; ++i) m_Nodes[i].mapped = 0;
}

// Returns 0 on success, -1 if the WWPN is not listed, and otherwise the device's error code. The
// SCSI ID is stored in the list's own record and stays there even if the request fails.
int AdapterDevice::SendNode(uint32_t code, Wwn wwpn, int scsiId) {
    auto* node = const_cast<NodeRecord*>(FindNode(wwpn));
    if (!node) return -1;
    // Only the low byte is kept: 0x105 becomes 5. It is stored before the copy below so that the
    // bytes sent include it.
    node->scsiId = static_cast<uint8_t>(scsiId & 0xFF);
    std::array<std::byte, kNodeBytesSent> record;
    std::memcpy(record.data(), node, record.size());
    dev::IoResult result = m_Device.Control(code, record, {});
    return result.ok ? 0 : static_cast<int>(result.error);
}

// Leaves the node's mapped byte alone, as UnbindTarget does; SetNodeMapped changes that
// separately.
int AdapterDevice::BindTarget(Wwn wwpn, int scsiId) {
    return SendNode(kBindTarget, wwpn, scsiId);
}

int AdapterDevice::UnbindTarget(Wwn wwpn, int scsiId) {
    return SendNode(kUnbindTarget, wwpn, scsiId);
}

int AdapterDevice::ScsiPassThrough(uint32_t fcId, uint32_t lunHigh, uint32_t lunLow,
                                   std::span<std::byte> data, uint8_t dataIn,
                                   std::span<const uint8_t> cdb, uint8_t* scsiStatus,
                                   uint32_t* transferred) {
    // The command is copied to offset 36, and 36 + 16 = 52, so a longer one would run past the
    // header. The data length has to fit its 32-bit field.
    if (cdb.size() > kMaxCdb || data.size() > UINT32_MAX)
        return static_cast<int>(dev::kInvalidParameter);

    std::array<std::byte, kPassThroughSize> record{};
    byte_order::StoreLe16(&record[0], kPassThroughHeader);
    byte_order::StoreLe32(&record[4], fcId);
    byte_order::StoreLe32(&record[8], lunHigh);
    byte_order::StoreLe32(&record[12], lunLow);
    record[16] = std::byte(cdb.size());
    record[17] = std::byte(kSenseLength);
    record[18] = std::byte(dataIn);
    byte_order::StoreLe32(&record[20], static_cast<uint32_t>(data.size()));
    byte_order::StoreLe32(&record[24], kPassThroughTimeout);
    // Offset 28 would hold the data buffer's address; the buffer travels beside the record.
    byte_order::StoreLe32(&record[32], kPassThroughHeader);
    std::memcpy(&record[36], cdb.data(), cdb.size());

    // Starts as a copy of the request, so bytes the driver leaves unwritten keep defined values:
    // status 0 and the requested data length.
    std::array<std::byte, kPassThroughSize> reply = record;
    dev::IoResult result = m_Device.Control(kScsiPassThrough, record, reply, data);
    // Both outputs are filled in even when the request fails, so the return value must be checked
    // before they are relied on.
    if (scsiStatus) *scsiStatus = std::to_integer<uint8_t>(reply[2]);
    if (transferred) {
        // The driver updates the record's data length; never more than the buffer.
        *transferred = std::min<uint32_t>(byte_order::LoadLe32(&reply[20]),
                                          static_cast<uint32_t>(data.size()));
    }
    return result.ok ? 0 : static_cast<int>(result.error);
}

// Returns 0 on success and 1 for everything else, without the device's error. The buffer needs
// four bytes per word, so 16 words take 64; the sign is tested first because a negative count
// would turn into a huge size.
int AdapterDevice::ReadMemory(uint32_t offset, int words, std::span<std::byte> buffer) {
    if (words < 0 || buffer.size() < static_cast<size_t>(words) * 4 || !Present()) return 1;
    std::array<std::byte, 8> request;
    byte_order::StoreLe32(&request[0], offset);
    byte_order::StoreLe32(&request[4], static_cast<uint32_t>(words));
    return m_Device.Control(kReadMemory, request, buffer).ok ? 0 : 1;
}

dev::IoResult AdapterDevice::ResetBus() {
    // With no device there is nothing to reset, and this counts as success.
    if (!Present()) return {.ok = true};
    std::array<std::byte, 1> request{std::byte{0}};  // PathId 0
    return m_Device.Control(kResetBus, request, {});
}

dev::IoResult AdapterDevice::UnmapLun(uint32_t lunHigh, uint32_t lunLow, uint8_t scsiId,
                                      uint8_t ntLun) {
    // Zero-filled, so the two bytes after the IDs are sent as zeros.
    std::array<std::byte, 12> request{};
    byte_order::StoreLe32(&request[0], lunHigh);
    byte_order::StoreLe32(&request[4], lunLow);
    request[8] = std::byte(scsiId);
    request[9] = std::byte(ntLun);
    return m_Device.Control(kUnmapLun, request, {});
}

dev::IoResult AdapterDevice::Rescan() {
    return m_Device.Control(kRescan, {}, {});
}

// The image goes out as given and the reply is left raw; the caller reads the byte count and error
// from the result.
dev::IoResult AdapterDevice::DownloadFirmware(std::span<const std::byte> image,
                                              std::span<std::byte> reply) {
    return m_Device.Control(kDownloadFirmware, image, reply);
}

}  // namespace driver
