// The simulator daemon's control socket (sim/README.md): one frame asks for
// the journal of every open, request and close the daemon served, the reply
// carries the entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device/wire.h"
#include "sim/simulator.h"

namespace sim::wire {

// The frames and the stream of the device sockets.
using namespace dev::wire;

inline constexpr uint32_t kOpReadJournal = 3;
inline constexpr uint32_t kAllDevices = 0xFFFFFFFF;
// Bytes of an entry before its input.
inline constexpr size_t kEntryHeaderBytes = 44;

// What a client asks for. Request: size 20, op 3, device, last, flags, 0.
struct JournalQuery {
    uint32_t device = kAllDevices;  // only this device's entries
    uint32_t last = 0;              // only the last `last` of those; 0 all
    bool clear = false;             // empty the whole journal once read
};

Header EncodeQuery(const JournalQuery& query);
// False when the header is not a journal request with a body of its own size.
bool DecodeQuery(const Header& header, JournalQuery& query);

// Reply: size, ok, error, entry count, dropped (low, high half); then the
// entries, each kEntryHeaderBytes of u32 fields and its input bytes.
// A whole reply, ready to send.
std::vector<std::byte> EncodeJournal(const JournalPage& page);
// The header of a reply of `count` entries holding `entryBytes` in all.
std::vector<std::byte> EncodeJournalHead(size_t count, size_t entryBytes, uint64_t dropped);
// Bytes one entry takes in a reply; one entry added to a reply, or only its
// u32 fields (its input bytes follow them).
size_t EntryBytes(const JournalEntry& entry);
void AppendEntry(std::vector<std::byte>& to, const JournalEntry& entry);
void AppendEntryFields(std::vector<std::byte>& to, const JournalEntry& entry);
// Reads one reply; false when the connection breaks or the reply does not
// add up. `error` is the daemon's refusal when ok is 0.
bool ReadJournal(Stream& stream, JournalPage& page, uint32_t& error);

}  // namespace sim::wire
