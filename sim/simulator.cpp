/*
 * Plays the driver for the devices of a fabric and keeps a journal of what was asked. Open and
 * Close count the users of a device; Control journals the request, lets State::Answer work out the
 * reply from the device's configuration, then writes the result into the journal entry.
 * DeviceRuntime holds lookup tables and a ready node list built once from the configuration. State
 * has no locking of its own: the Simulator methods take m_Mutex before they touch it. Trimming the
 * journal drops the oldest entries first.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "driver/records.h"
#include "driver/scsi.h"
#include "platform/bytes/byte_order.h"
#include "sim/copy_bytes.h"
#include "sim/scsi_target.h"

namespace sim {
namespace {

constexpr uint32_t kGenFailure = dev::kGenFailure;
constexpr size_t kNodeBytes = 40;
constexpr size_t kRecordBytes = 76;
// Device numbers run from 0 to 1023. The limit also keeps positions in State::index within
// int16_t.
constexpr int kMaxDevices = 1024;

dev::IoResult Ok(uint32_t bytes) {
    return {true, bytes, 0};
}
dev::IoResult Fail(uint32_t error) {
    return {false, 0, error};
}

// All 40 bytes are cleared first, so those not stored below read as zero. A 64-bit name goes out
// high word first with each word little-endian: 0x2100000011223344 becomes 00 00 00 21 44 33 22
// 11.
void PutNode(std::byte* p, const Node& n) {
    std::memset(p, 0, kNodeBytes);
    byte_order::StoreLe32(p + 0, uint32_t(n.wwpn >> 32));
    byte_order::StoreLe32(p + 4, uint32_t(n.wwpn));
    byte_order::StoreLe32(p + 8, uint32_t(n.wwnn >> 32));
    byte_order::StoreLe32(p + 12, uint32_t(n.wwnn));
    byte_order::StoreLe32(p + 16, n.fcId);
    p[20] = std::byte(n.scsiId);
    p[21] = std::byte(n.mapped ? 1 : 0);
    p[22] = std::byte(n.claimed ? 1 : 0);
    byte_order::StoreLe32(p + 28, n.flags);
}

// A text answer: the text, NUL-terminated when the buffer has room for it.
dev::IoResult AnswerText(const std::string& text, std::span<std::byte> out) {
    if (out.size() < text.size()) return Fail(dev::kInsufficientBuffer);
    CopyBytes(out.data(), text.data(), text.size());
    size_t n = text.size();
    // The returned count includes the NUL if it was written. A text of 3 bytes fails with a buffer
    // of 2, returns 3 with a buffer of 3 and returns 4 with anything larger.
    if (out.size() > n) out[n++] = std::byte{0};
    return Ok(uint32_t(n));
}

// Fixed-format sense data: ILLEGAL REQUEST with the given additional sense code.
void PutSense(std::byte* record, uint8_t asc) {
    const auto sense = scsi::FixedSense(scsi::kSenseIllegalRequest, asc);
    // Byte 17 is the sense room the caller offers, capped at the 24 bytes between offset 52 and
    // the end of the record: 18 stays 18, 255 becomes 24, and 0 copies nothing.
    size_t room = std::min<size_t>(std::to_integer<size_t>(record[17]), kRecordBytes - 52);
    CopyBytes(record + 52, sense.data(), std::min(room, sense.size()));
}

}  // namespace

// One device of the fabric with what makes its answers quick.
struct DeviceRuntime {
    // Bind changes nodes in here; the tables below hold positions in its vectors, so nodes and
    // LUNs must not be added, removed or reordered after construction.
    DeviceSpec config;
    // Holds a second copy of the node data, so a change to a node must be written here with
    // PutNode as well.
    std::vector<std::byte> nodeImage;               // the GetNodeList answer
    std::unordered_map<uint64_t, uint32_t> byWwpn;  // first node per WWPN
    std::unordered_map<uint32_t, uint32_t> byFcId;  // first node per FC ID
    std::vector<LunIndex> luns;                     // per node
    // Opens not yet closed, over all users of the device. Control refuses requests while it is 0.
    int openCount = 0;

    explicit DeviceRuntime(DeviceSpec s) : config(std::move(s)) {
        // Bound to the member and not to the parameter, which has been moved from by now.
        const auto& nodes = config.nodes;
        // Two nodes and a pad of 8 give 2 * 40 + 8 = 88 bytes, the pad staying zero behind the
        // last node.
        nodeImage.assign(nodes.size() * kNodeBytes + config.nodeListPad, std::byte{0});
        luns.resize(nodes.size());
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            PutNode(&nodeImage[i * kNodeBytes], nodes[i]);
            // emplace leaves an existing key alone, which is what makes the first node win. A
            // later duplicate still shows in nodeImage but cannot be reached through these tables.
            byWwpn.emplace(nodes[i].wwpn, i);
            byFcId.emplace(nodes[i].fcId, i);
            for (uint32_t j = 0; j < nodes[i].luns.size(); ++j)
                luns[i].emplace(nodes[i].luns[j].lun, j);
        }
    }

    // Finds the last range that starts at or below the offset, which needs config.memory sorted by
    // offset. An address outside the ranges reads as its own offset. With two words at 0x100,
    // offset 0x104 gives the second word, while 0x108 has index 2 and gives 0x108.
    uint32_t MemoryWord(uint32_t offset) const {
        const auto& ranges = config.memory;
        auto it = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                   [](uint32_t o, const MemoryRange& r) { return o < r.offset; });
        if (it != ranges.begin()) {
            --it;
            uint64_t index = (uint64_t(offset) - it->offset) / 4;
            if (index < it->words.size()) return it->words[index];
        }
        return offset;
    }

    // Picks a byte out of the aligned word in little-endian order: if the word at 0x104 is
    // 0xAABBCCDD, address 0x105 shifts by 8 and gives 0xCC.
    uint8_t MemoryByte(uint64_t address) const {
        uint32_t word = MemoryWord(uint32_t(address & ~uint64_t(3)));
        return uint8_t(word >> (8 * (address & 3)));
    }
};

struct Simulator::State {
    // Filled by the constructor only, so the pointers Find returns stay valid for the simulator's
    // life.
    std::vector<DeviceRuntime> devices;
    std::array<int16_t, kMaxDevices> index;  // device number -> position, -1 none

    // A journal entry; its input is journalBytes[inputAt - bytesBase, + inputSize).
    struct Record {
        JournalEntry::Kind kind;
        int device;
        uint32_t code;
        // An offset into all input ever journaled, not into the current buffer, so trimming the
        // buffer need not touch the records.
        uint64_t inputAt;
        size_t inputSize;
        uint32_t outputCapacity, dataCapacity;
        bool ok;
        uint32_t bytesReturned, error;
    };
    bool journaling = true;
    JournalLimit limit;
    std::deque<Record> journal;
    // The inputs, one after another. Bytes before bytesFront belong to dropped
    // entries and are let go once they are half of the buffer.
    std::vector<std::byte> journalBytes;
    uint64_t bytesBase = 0;  // input offset of journalBytes[0]
    size_t bytesFront = 0;
    // Records do not store their number. It follows from this counter and the journal's length,
    // which works because entries are added only at the back and removed only from the front.
    uint64_t nextSequence = 1;
    uint64_t dropped = 0;

    // The caller works out r.inputAt before the call, while journalBytes still ends where the new
    // input will begin.
    void Append(const Record& r, std::span<const std::byte> in) {
        journalBytes.insert(journalBytes.end(), in.begin(), in.end());
        journal.push_back(r);
        ++nextSequence;
        // The newest entry stays even if its input alone is over the byte limit; Control relies on
        // that when it fills in the result through journal.back().
        while (journal.size() > 1 && (journal.size() > limit.entries ||
                                      journalBytes.size() - bytesFront > limit.inputBytes)) {
            bytesFront += journal.front().inputSize;
            journal.pop_front();
            ++dropped;
        }
        // Waiting for half the buffer avoids shifting the remaining bytes on each drop. With 100
        // bytes, a front of 40 stays and a front of 50 is erased. bytesBase then grows by 50, so
        // an input at offset 60 is found at 10.
        if (bytesFront > 0 && bytesFront >= journalBytes.size() / 2) {
            journalBytes.erase(journalBytes.begin(),
                               journalBytes.begin() + std::ptrdiff_t(bytesFront));
            bytesBase += bytesFront;
            bytesFront = 0;
        }
    }

    void Note(JournalEntry::Kind kind, int device, bool ok, uint32_t error) {
        if (journaling) Append({kind, device, 0, 0, 0, 0, 0, ok, 0, error}, {});
    }

    // The base moves past the discarded bytes so that offsets go on rising. nextSequence is kept
    // too, so numbers are not reused after a clear, while the dropped count starts again at 0.
    void Clear() {
        bytesBase += journalBytes.size();
        journalBytes.clear();
        bytesFront = 0;
        journal.clear();
        dropped = 0;
    }

    std::vector<JournalEntry> Entries() const;

    DeviceRuntime* Find(int n) {
        // The range test must come first, since it guards the array access.
        if (n < 0 || n >= kMaxDevices || index[n] < 0) return nullptr;
        return &devices[index[n]];
    }

    dev::IoResult Answer(DeviceRuntime& d, uint32_t code, std::span<const std::byte> in,
                         std::span<std::byte> out, std::span<std::byte> data);
    dev::IoResult PassThrough(DeviceRuntime& d, std::span<const std::byte> in,
                              std::span<std::byte> out, std::span<std::byte> data);
    dev::IoResult Bind(DeviceRuntime& d, std::span<const std::byte> in, bool bind);
};

Simulator::Simulator(Fabric fabric) : m_State(std::make_unique<State>()) {
    // Position 0 is a real device, so empty slots need -1 before the loop tests them.
    m_State->index.fill(-1);
    for (auto& config : fabric.devices) {
        // A number out of range or already taken is skipped without an error: of two devices
        // numbered 3, the first is served.
        if (config.number < 0 || config.number >= kMaxDevices || m_State->index[config.number] >= 0)
            continue;
        // Taken before emplace_back, when the size equals the position the new device will get.
        m_State->index[config.number] = int16_t(m_State->devices.size());
        m_State->devices.emplace_back(std::move(config));
    }
}

// Defined here because State is complete only in this file, and destroying the unique_ptr needs
// the complete type.
Simulator::~Simulator() = default;

uint32_t Simulator::Open(int device) {
    std::lock_guard lock(m_Mutex);
    DeviceRuntime* d = m_State->Find(device);
    uint32_t error = 0;
    // An unknown number and a device configured as missing look the same to the caller. Only the
    // successful branch counts the open, yet failed opens are journaled too.
    if (!d || d->config.state == DeviceState::Missing) {
        error = dev::kFileNotFound;
    } else if (d->config.state == DeviceState::Busy) {
        error = dev::kBusy;
    } else {
        ++d->openCount;
    }
    m_State->Note(JournalEntry::Kind::Open, device, error == 0, error);
    return error;
}

void Simulator::Close(int device) {
    std::lock_guard lock(m_Mutex);
    // The count never goes below 0, so a surplus Close has no effect on it, though it is still
    // journaled.
    if (DeviceRuntime* d = m_State->Find(device); d && d->openCount > 0) --d->openCount;
    m_State->Note(JournalEntry::Kind::Close, device, true, 0);
}

dev::IoResult Simulator::Control(int device, uint32_t code, std::span<const std::byte> in,
                                 std::span<std::byte> out, std::span<std::byte> data) {
    // Held for the whole request: requests run one at a time across all devices, and no other
    // entry can slip in between Append and the update of journal.back().
    std::lock_guard lock(m_Mutex);
    State& s = *m_State;
    if (s.journaling) {
        // The input is kept before answering: the output may overwrite it.
        s.Append({JournalEntry::Kind::Request, device, code, s.bytesBase + s.journalBytes.size(),
                  in.size(), uint32_t(out.size()), uint32_t(data.size()), false, 0, 0},
                 in);
    }
    DeviceRuntime* d = s.Find(device);
    // The test is on the device's count, not on a particular channel. A refused request keeps its
    // journal entry, with kInvalidHandle as the error.
    dev::IoResult result =
        d && d->openCount > 0 ? s.Answer(*d, code, in, out, data) : Fail(dev::kInvalidHandle);
    if (s.journaling) {
        // The entry went in with a failed result as a placeholder. Journaling cannot have been
        // switched since, as SetJournaling needs the same lock.
        auto& r = s.journal.back();
        r.ok = result.ok;
        r.bytesReturned = result.bytesReturned;
        r.error = result.error;
    }
    return result;
}

dev::IoResult Simulator::State::Answer(DeviceRuntime& d, uint32_t code,
                                       std::span<const std::byte> in, std::span<std::byte> out,
                                       std::span<std::byte> data) {
    // Unknown codes are turned away before the configured errors are looked at, so an error
    // configured for such a code has no effect.
    if (driver::RequestName(code).empty()) return Fail(dev::kInvalidFunction);
    // A configured error wins over the size checks below and leaves the device unchanged; a
    // failing BindTarget binds nothing.
    if (auto it = d.config.errors.find(code); it != d.config.errors.end()) return Fail(it->second);
    const DeviceSpec& config = d.config;
    switch (code) {
        case driver::kGetLocation: {
            if (out.size() < 8) return Fail(dev::kInsufficientBuffer);
            byte_order::StoreLe32(out.data(), config.bus);
            byte_order::StoreLe32(out.data() + 4, config.slot);
            return Ok(8);
        }
        case driver::kReadMemory: {
            if (in.size() < 8) return Fail(dev::kInvalidParameter);
            uint32_t offset = byte_order::LoadLe32(in.data());
            // Widened before multiplying, because a count of 0x40000000 words is 0x100000000 bytes
            // and would wrap to 0 in 32 bits.
            uint64_t bytes = uint64_t(byte_order::LoadLe32(in.data() + 4)) * 4;
            // A read may end exactly at the top of the 32-bit space: offset 0xFFFFFFFC passes with
            // one word and fails with two. The casts of offset + i below depend on this.
            if (offset + bytes > 0x100000000ull) return Fail(dev::kInvalidParameter);
            if (out.size() < bytes) return Fail(dev::kInsufficientBuffer);
            if (offset % 4 == 0) {
                for (uint64_t i = 0; i < bytes; i += 4)
                    byte_order::StoreLe32(out.data() + i, d.MemoryWord(uint32_t(offset + i)));
            } else {
                // An unaligned read is put together byte by byte, since its words straddle the
                // stored ones.
                for (uint64_t i = 0; i < bytes; ++i) out[i] = std::byte(d.MemoryByte(offset + i));
            }
            return Ok(uint32_t(bytes));
        }
        case driver::kDownloadFirmware:
            if (config.firmware.error) return Fail(config.firmware.error);
            // Empty text is answered with no bytes at all; AnswerText would add a NUL and return 1
            // when the buffer has room.
            return config.firmware.text.empty() ? Ok(0) : AnswerText(config.firmware.text, out);
        case driver::kGetIdentity: {
            const Identity& id = config.identity;
            if (id.bytes == 0) return Fail(kGenFailure);
            if (out.size() < id.bytes) return Fail(dev::kInsufficientBuffer);
            std::byte record[28];
            byte_order::StoreLe32(record + 0, id.revision);
            byte_order::StoreLe32(record + 4, id.hardwareId);
            byte_order::StoreLe32(record + 8, uint32_t(id.portWwn >> 32));
            byte_order::StoreLe32(record + 12, uint32_t(id.portWwn));
            byte_order::StoreLe32(record + 16, uint32_t(id.nodeWwn >> 32));
            byte_order::StoreLe32(record + 20, uint32_t(id.nodeWwn));
            byte_order::StoreLe32(record + 24, id.adapterType);
            // The configured size can cut the record short: 24 leaves out the adapter type. A size
            // over 28 still demands that much buffer, but only 28 bytes are written and reported.
            CopyBytes(out.data(), record, std::min<size_t>(id.bytes, sizeof record));
            return Ok(std::min<uint32_t>(id.bytes, sizeof record));
        }
        case driver::kBindTarget:
        case driver::kUnbindTarget:
            return Bind(d, in, code == driver::kBindTarget);
        case driver::kGetNodeList: {
            // The configured size can demand more room than the answer fills. With 4096 configured
            // and two unpadded nodes, a buffer of 4095 fails and one of 4096 gets 80 bytes.
            size_t needed = std::max<size_t>(config.nodeListBytes, d.nodeImage.size());
            if (out.size() < needed) return Fail(dev::kInsufficientBuffer);
            CopyBytes(out.data(), d.nodeImage.data(), d.nodeImage.size());
            return Ok(uint32_t(d.nodeImage.size()));
        }
        case driver::kScsiPassThrough:
            return PassThrough(d, in, out, data);
        case driver::kGetDriverVersion:
            if (!config.driverVersion) return Fail(kGenFailure);
            return AnswerText(*config.driverVersion, out);
        case driver::kUnmapLun:
            // Only the input size is checked here; the node's LUNs stay as they are.
            return in.size() < 12 ? Fail(dev::kInvalidParameter) : Ok(0);
        case driver::kRescan:
            return Ok(0);
        case driver::kResetBus:
            return in.empty() ? Fail(dev::kInvalidParameter) : Ok(0);
    }
    // Reached by a code that RequestName knows but the switch does not handle.
    return Fail(dev::kInvalidFunction);
}

// Serves both bind and unbind. The input names the node by WWPN, high word first, and carries the
// SCSI id in byte 20; an unknown WWPN is an invalid parameter.
dev::IoResult Simulator::State::Bind(DeviceRuntime& d, std::span<const std::byte> in, bool bind) {
    if (in.size() < 24) return Fail(dev::kInvalidParameter);
    uint64_t wwpn =
        uint64_t(byte_order::LoadLe32(in.data())) << 32 | byte_order::LoadLe32(in.data() + 4);
    auto it = d.byWwpn.find(wwpn);
    if (it == d.byWwpn.end()) return Fail(dev::kInvalidParameter);
    Node& node = d.config.nodes[it->second];
    node.scsiId = std::to_integer<uint8_t>(in[20]);
    node.mapped = bind;
    // Without this the next GetNodeList would still show the old id and mapping, while Snapshot
    // and FindNode, which read config, would show the new ones.
    PutNode(&d.nodeImage[it->second * kNodeBytes], node);
    return Ok(0);
}

dev::IoResult Simulator::State::PassThrough(DeviceRuntime& d, std::span<const std::byte> in,
                                            std::span<std::byte> out, std::span<std::byte> data) {
    if (in.size() < kRecordBytes) return Fail(dev::kInvalidParameter);
    if (out.size() < kRecordBytes) return Fail(dev::kInsufficientBuffer);
    std::byte record[kRecordBytes];
    CopyBytes(record, in.data(), kRecordBytes);  // in and out may be the same block
    uint32_t target = byte_order::LoadLe32(record + 4);
    uint64_t lun =
        uint64_t(byte_order::LoadLe32(record + 8)) << 32 | byte_order::LoadLe32(record + 12);
    size_t cdbLength = std::to_integer<size_t>(record[16]);
    // The CDB sits at offset 36, so 16 bytes end at 52, where the sense data begins. Zero is
    // refused because ExecuteCdb reads the first byte.
    if (cdbLength == 0 || cdbLength > 16) return Fail(dev::kInvalidParameter);
    auto it = d.byFcId.find(target);
    if (it == d.byFcId.end()) return Fail(kGenFailure);
    const Node& node = d.config.nodes[it->second];
    // An absent node fails the request itself, as an unknown FC ID does, so no SCSI status is
    // returned.
    if (!(node.flags & driver::kNodePresent)) return Fail(kGenFailure);

    // The length asked for is clipped to the real buffer: 4096 asked with 512 available gives 512.
    size_t dataLength = std::min<size_t>(byte_order::LoadLe32(record + 20), data.size());
    ScsiOutcome outcome =
        ExecuteCdb(node, d.luns[it->second], lun,
                   std::span<const std::byte>(record + 36, cdbLength), data.first(dataLength));
    record[2] = std::byte(outcome.status);
    // The field that carried the requested length now returns the bytes written. A CHECK CONDITION
    // is still a successful request at this level; the caller finds it in byte 2 of the record.
    byte_order::StoreLe32(record + 20, outcome.dataBytes);
    if (outcome.status == scsi::kStatusCheckCondition) PutSense(record, outcome.asc);
    CopyBytes(out.data(), record, kRecordBytes);
    return Ok(kRecordBytes);
}

std::vector<JournalEntry> Simulator::State::Entries() const {
    std::vector<JournalEntry> entries;
    entries.reserve(journal.size());
    // The number of the oldest entry kept: with nextSequence at 8 and three entries, they are 5, 6
    // and 7.
    uint64_t sequence = nextSequence - journal.size();
    for (const auto& r : journal) {
        JournalEntry e;
        e.kind = r.kind;
        e.device = r.device;
        e.code = r.code;
        auto first = journalBytes.begin() + std::ptrdiff_t(r.inputAt - bytesBase);
        e.input.assign(first, first + std::ptrdiff_t(r.inputSize));
        e.outputCapacity = r.outputCapacity;
        e.dataCapacity = r.dataCapacity;
        e.ok = r.ok;
        e.bytesReturned = r.bytesReturned;
        e.error = r.error;
        e.sequence = sequence++;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<JournalEntry> Simulator::Journal() const {
    std::lock_guard lock(m_Mutex);
    return m_State->Entries();
}

JournalPage Simulator::ReadJournal(bool clear) {
    std::lock_guard lock(m_Mutex);
    // Copied before the clear and under the same lock, so no entry is lost between the two and the
    // dropped count belongs to this page.
    JournalPage page{m_State->Entries(), m_State->dropped};
    if (clear) m_State->Clear();
    return page;
}

std::vector<JournalEntry> Simulator::Requests() const {
    // Journal takes the lock itself, and the filter works on its copy. The requests keep their
    // sequence numbers, so gaps show where opens and closes stood.
    std::vector<JournalEntry> all = Journal();
    std::erase_if(all, [](const JournalEntry& e) { return e.kind != JournalEntry::Kind::Request; });
    return all;
}

size_t Simulator::JournalSize() const {
    std::lock_guard lock(m_Mutex);
    return m_State->journal.size();
}

void Simulator::ClearJournal() {
    std::lock_guard lock(m_Mutex);
    m_State->Clear();
}

void Simulator::SetJournaling(bool on) {
    std::lock_guard lock(m_Mutex);
    // Entries already kept stay readable; only new ones are left out while this is off.
    m_State->journaling = on;
}

void Simulator::SetJournalLimit(JournalLimit limit) {
    std::lock_guard lock(m_Mutex);
    // Nothing is trimmed here: a smaller limit takes effect at the next Append.
    m_State->limit = limit;
}

std::vector<int> Simulator::DeviceNumbers() const {
    std::lock_guard lock(m_Mutex);
    std::vector<int> numbers;
    // The order is that of the fabric, without the devices the constructor skipped.
    for (const auto& d : m_State->devices) numbers.push_back(d.config.number);
    return numbers;
}

std::optional<DeviceSpec> Simulator::Snapshot(int device) const {
    std::lock_guard lock(m_Mutex);
    const DeviceRuntime* d = m_State->Find(device);
    if (!d) return std::nullopt;
    // A copy, including the ids and mappings that Bind has changed since the start.
    return d->config;
}

std::optional<DeviceState> Simulator::StateOf(int device) const {
    std::lock_guard lock(m_Mutex);
    const DeviceRuntime* d = m_State->Find(device);
    if (!d) return std::nullopt;
    // Spares the caller the copy of the whole configuration that Snapshot makes.
    return d->config.state;
}

std::optional<Node> Simulator::FindNode(int device, uint64_t wwpn) const {
    std::lock_guard lock(m_Mutex);
    const DeviceRuntime* d = m_State->Find(device);
    if (!d) return std::nullopt;
    auto it = d->byWwpn.find(wwpn);
    if (it == d->byWwpn.end()) return std::nullopt;
    return d->config.nodes[it->second];
}

int Simulator::OpenCount(int device) const {
    std::lock_guard lock(m_Mutex);
    const DeviceRuntime* d = m_State->Find(device);
    // An unknown device gives 0, the same as a known one that nobody has open.
    return d ? d->openCount : 0;
}

}  // namespace sim
