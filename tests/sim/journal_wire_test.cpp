// The journal reply as the client reads it: whole entries back, and a reply
// that does not add up refused without reading past what was sent.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "driver/records.h"
#include "sim/journal_wire.h"
#include "tests/support/case_name.h"

namespace {

namespace wire = sim::wire;

// Sends journal replies through a socket pair and checks what the client side decodes. Intact
// pages are encoded, read back and compared field by field; damaged ones are made by overwriting a
// single 32-bit field of an encoded reply and must be refused. The request entries carry different
// numbers in their fields, so two swapped fields would show. The query is checked without a
// socket, as an array of words.
sim::JournalEntry Request(uint64_t sequence, std::vector<std::byte> input) {
    sim::JournalEntry e;
    e.kind = sim::JournalEntry::Kind::Request;
    e.sequence = sequence;
    e.device = 7;
    e.code = driver::kReadMemory;
    e.input = std::move(input);
    e.outputCapacity = 12;
    e.dataCapacity = 3;
    e.ok = false;
    e.error = 122;
    return e;
}

// Sends `bytes` on one end of a socket pair, closes it, and reads a reply from the other.
bool ReadBack(const std::vector<std::byte>& bytes, sim::JournalPage& page, uint32_t& error) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // Writing from a second thread lets the reader drain the socket during the send, so a reply
    // larger than the socket buffer cannot block both. Closing the write end gives the reader an
    // end of stream; without it, a reply that claims more bytes than were sent would leave it
    // waiting.
    std::thread writer([&] {
        EXPECT_EQ(::send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        ::close(ends[1]);
    });
    wire::Stream stream(ends[0]);
    bool ok = wire::ReadJournal(stream, page, error);
    writer.join();
    return ok;
}

// Overwrites four bytes in place, lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F. Nothing
// checks the bounds, so at + 4 must not exceed the size.
void PutU32(std::vector<std::byte>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::byte(v >> (8 * i));
}

TEST(JournalWire, EntriesComeBackWhole) {
    sim::JournalPage sent;
    // A value above 32 bits with both halves non-zero reveals a field that is cut short or has its
    // halves swapped.
    sent.dropped = (uint64_t{1} << 32) + 5;
    sim::JournalEntry open;
    open.kind = sim::JournalEntry::Kind::Open;
    open.sequence = (uint64_t{3} << 32) + 1;
    open.ok = true;
    sent.entries = {open, Request(open.sequence + 1, {std::byte{1}, std::byte{2}}),
                    Request(open.sequence + 2, {})};
    sim::JournalPage got;
    // Starts non-zero so that the check for 0 proves ReadJournal wrote it.
    uint32_t error = 99;
    ASSERT_TRUE(ReadBack(wire::EncodeJournal(sent), got, error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(got.dropped, sent.dropped);
    ASSERT_EQ(got.entries.size(), sent.entries.size());
    for (size_t i = 0; i < sent.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &a = got.entries[i], &b = sent.entries[i];
        EXPECT_EQ(a.sequence, b.sequence);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.device, b.device);
        EXPECT_EQ(a.code, b.code);
        EXPECT_EQ(a.input, b.input);
        EXPECT_EQ(a.outputCapacity, b.outputCapacity);
        EXPECT_EQ(a.dataCapacity, b.dataCapacity);
        EXPECT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.bytesReturned, b.bytesReturned);
        EXPECT_EQ(a.error, b.error);
    }
}

struct GarbledCase {
    const char* name;
    size_t at;  // u32 field to overwrite in a reply of one 4-byte-input entry
    uint32_t value;
};

class GarbledReply : public ::testing::TestWithParam<GarbledCase> {};

TEST_P(GarbledReply, IsRefused) {
    sim::JournalPage page;
    page.entries = {Request(1, std::vector<std::byte>(4))};
    std::vector<std::byte> reply = wire::EncodeJournal(page);
    PutU32(reply, GetParam().at, GetParam().value);
    uint32_t error = 0;
    EXPECT_FALSE(ReadBack(reply, page, error));
}

// The size word counts what follows it: 20 bytes of header, 44 of entry and 4 of input make 68, so
// 64 is too short and 72 too long. The entry count is at 12 and the entry starts at 24, with its
// kind at 8 and its input length at 40 within it.
INSTANTIATE_TEST_SUITE_P(Cases, GarbledReply,
                         ::testing::Values(GarbledCase{"SizeShorterThanTheEntries", 0, 20 + 44},
                                           GarbledCase{"SizeLongerThanSent", 0, 20 + 44 + 8},
                                           GarbledCase{"MoreEntriesThanTheSizeHolds", 12, 1000000},
                                           GarbledCase{"UnknownKind", 24 + 8, 9},
                                           GarbledCase{"InputBeyondTheReply", 24 + 40, 0x7FFFFFFF}),
                         test_support::CaseName());

TEST(JournalWire, QueryRoundTripsAndStrayBitsAreRefused) {
    wire::JournalQuery query;
    ASSERT_TRUE(wire::DecodeQuery(wire::EncodeQuery({3, 10, true}), query));
    EXPECT_EQ(query.device, 3u);
    EXPECT_EQ(query.last, 10u);
    EXPECT_TRUE(query.clear);
    // The three arrays break one thing each: a stray bit in the fifth word, a size of 24 where the
    // five words after it make 20, and an operation code of 2.
    EXPECT_FALSE(wire::DecodeQuery({20, wire::kOpReadJournal, 0, 0, 2, 0}, query));
    EXPECT_FALSE(wire::DecodeQuery({24, wire::kOpReadJournal, 0, 0, 0, 0}, query));
    EXPECT_FALSE(wire::DecodeQuery({20, 2, 0, 0, 0, 0}, query));
}

}  // namespace
