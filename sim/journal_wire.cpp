/*
 * Turns journal queries into request headers and journal entries into little-endian 32-bit fields,
 * and back. The writing side builds a head from the entry count and the total bytes, then appends
 * the entries; EncodeJournal does both in one buffer. ReadJournal mirrors it, taking the same
 * fields in the same order from a stream and checking sizes as it goes. A change to the field
 * order, kind codes or size rule on one side needs the same change on the other.
 */
#include "sim/journal_wire.h"

#include <cstring>

#include "platform/bytes/byte_order.h"
namespace sim::wire {
namespace {

constexpr uint32_t kClearFlag = 1;

void Put(std::vector<std::byte>& to, uint32_t v) {
    to.resize(to.size() + 4);
    byte_order::StoreLe32(to.data() + to.size() - 4, v);
}

uint32_t Get(const std::byte* p) {
    return byte_order::LoadLe32(p);
}

// The numbers are wire values that ReadJournal maps back, so they are spelled out here and do not
// depend on the order of the enum.
uint32_t KindCode(sim::JournalEntry::Kind kind) {
    switch (kind) {
        case sim::JournalEntry::Kind::Open:
            return 1;
        case sim::JournalEntry::Kind::Request:
            return 2;
        case sim::JournalEntry::Kind::Close:
            return 3;
    }
    return 0;
}

}  // namespace

Header EncodeQuery(const JournalQuery& query) {
    return {kHeaderBody, kOpReadJournal, query.device, query.last, query.clear ? kClearFlag : 0, 0};
}

bool DecodeQuery(const Header& header, JournalQuery& query) {
    auto [size, op, device, last, flags, reserved] = header;
    // Unknown flag bits or a non-zero last field fail the request instead of being ignored: flags
    // 1 passes, flags 3 does not. The query is left untouched then.
    if (size != kHeaderBody || op != kOpReadJournal || (flags & ~kClearFlag) || reserved)
        return false;
    query = {device, last, (flags & kClearFlag) != 0};
    return true;
}

std::vector<std::byte> EncodeJournalHead(size_t count, size_t entryBytes, uint64_t dropped) {
    std::vector<std::byte> head;
    head.reserve(kHeaderBytes);
    // The size field leaves out its own four bytes. Two entries with 0 and 8 input bytes take 44 +
    // 52 = 96, so after a 24-byte header the size is 20 + 96 = 116.
    for (uint32_t v : {uint32_t(kHeaderBytes - 4 + entryBytes), 1u, 0u, uint32_t(count),
                       uint32_t(dropped), uint32_t(dropped >> 32)})
        Put(head, v);
    return head;
}

size_t EntryBytes(const JournalEntry& entry) {
    return kEntryHeaderBytes + entry.input.size();
}

void AppendEntryFields(std::vector<std::byte>& to, const JournalEntry& e) {
    // Eleven fields of four bytes make up the 44 of kEntryHeaderBytes. The input length comes
    // last, right before the bytes it counts.
    for (uint32_t v : {uint32_t(e.sequence), uint32_t(e.sequence >> 32), KindCode(e.kind),
                       uint32_t(e.device), e.code, e.outputCapacity, e.dataCapacity, e.ok ? 1u : 0u,
                       e.bytesReturned, e.error, uint32_t(e.input.size())})
        Put(to, v);
}

void AppendEntry(std::vector<std::byte>& to, const JournalEntry& e) {
    AppendEntryFields(to, e);
    to.insert(to.end(), e.input.begin(), e.input.end());
}

std::vector<std::byte> EncodeJournal(const sim::JournalPage& page) {
    size_t bytes = 0;
    for (const auto& e : page.entries) bytes += EntryBytes(e);
    std::vector<std::byte> reply = EncodeJournalHead(page.entries.size(), bytes, page.dropped);
    reply.reserve(kHeaderBytes + bytes);
    for (const auto& e : page.entries) AppendEntry(reply, e);
    return reply;
}

bool ReadJournal(Stream& stream, sim::JournalPage& page, uint32_t& error) {
    std::byte header[kHeaderBytes];
    if (!stream.Read(header)) return false;
    auto [size, ok, refusal, count, droppedLow, droppedHigh] = Decode(header);
    page = {};
    error = 0;
    if (!ok) {
        error = refusal;
        return size == kHeaderBody;
    }
    // Entries are read one by one, so a reply that claims more than it holds
    // costs no more memory than it sends.
    if (size < kHeaderBody) return false;
    uint64_t left = size - kHeaderBody;
    // An entry takes at least 44 bytes, so a body of 100 can hold two at most and a count of 3
    // fails before anything is read.
    if (count > left / kEntryHeaderBytes) return false;
    page.dropped = uint64_t(droppedHigh) << 32 | droppedLow;
    for (uint32_t i = 0; i < count; ++i) {
        std::byte fields[kEntryHeaderBytes];
        if (!stream.Read(fields)) return false;
        left -= kEntryHeaderBytes;
        uint32_t v[kEntryHeaderBytes / 4];
        for (size_t f = 0; f < std::size(v); ++f) v[f] = Get(fields + 4 * f);
        // Checked before the resize below, so a length over the payload limit allocates nothing.
        if (v[2] < 1 || v[2] > 3 || v[10] > left || v[10] > kMaxPayload) return false;
        sim::JournalEntry e;
        e.sequence = uint64_t(v[1]) << 32 | v[0];
        e.kind = v[2] == 1   ? sim::JournalEntry::Kind::Open
                 : v[2] == 2 ? sim::JournalEntry::Kind::Request
                             : sim::JournalEntry::Kind::Close;
        e.device = int(v[3]);
        e.code = v[4];
        e.outputCapacity = v[5];
        e.dataCapacity = v[6];
        e.ok = v[7] != 0;
        e.bytesReturned = v[8];
        e.error = v[9];
        e.input.resize(v[10]);
        if (!stream.Read(e.input)) return false;
        left -= v[10];
        page.entries.push_back(std::move(e));
    }
    // Bytes left over mean that the size and the entries disagree, which fails the whole reply.
    return left == 0;
}

}  // namespace sim::wire
