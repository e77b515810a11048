// pmrport-sim end to end: a child process serving a fabric on real sockets.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/records.h"
#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/journal_client.h"
#include "tests/sim/daemon_fixture.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/sim_daemon.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using simtest::Bytes;

// One request of the comparison below, replayed in process and over the socket. The two sizes give
// the length of the output and data buffers that both sides get.
struct Call {
    const char* name;
    int device;
    uint32_t code;
    std::vector<std::byte> input;
    size_t outputCapacity;
    size_t dataSize;
};

// The in-process simulator is the reference. It and the daemon are built from the same fabric text
// but hold separate state, so they must be given the same calls in the same order to stay
// comparable.
TEST_F(Daemon, AnswersOverTheSocketAsInProcess) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto local = simtest::MakeSimulator(simtest::kFabric);
    auto provider = Provider();
    // 0x12 is SCSI INQUIRY, and its length byte 0xFF asks for 255 bytes, one less than the
    // 256-byte data buffer.
    auto inquiry = simtest::PassThroughRecord(0xEF, 0x00010000, 0, 256, {0x12, 0, 0, 0, 0xFF, 0});
    // 0xA0 is REPORT LUNS. Bytes 6 to 9 of the command hold the length, big-endian: 00 00 20 00 is
    // 0x2000, the 8192 bytes of the data buffer.
    auto reportLuns =
        simtest::PassThroughRecord(0xEF, 0, 0, 8192, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0});
    // The output sizes follow from the requests. The ReadMemory input is two little-endian words,
    // offset 0xFC and count 3, so it needs 3 * 4 = 12 bytes. The rows also cover a large input
    // (100000 bytes) and requests expected to fail, since errors have to match too.
    std::vector<Call> calls{
        {"GetLocation", 0, driver::kGetLocation, {}, 8, 0},
        {"GetIdentity", 0, driver::kGetIdentity, {}, 28, 0},
        {"GetNodeList", 0, driver::kGetNodeList, {}, 8192, 0},
        {"NodeListTooSmall", 0, driver::kGetNodeList, {}, 40, 0},
        {"Inquiry", 0, driver::kScsiPassThrough, inquiry, 76, 256},
        {"ReportLuns", 0, driver::kScsiPassThrough, reportLuns, 76, 8192},
        {"ReadMemory", 0, driver::kReadMemory, Bytes("FC000000 03000000"), 12, 0},
        {"Firmware", 0, driver::kDownloadFirmware, std::vector<std::byte>(100000), 80, 0},
        {"UnknownCode", 0, 0x230830, {}, 0, 0},
        {"ForcedError", 3, driver::kGetLocation, {}, 8, 0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        uint32_t error = 0;
        ASSERT_EQ(local->Open(c.device), 0u);
        auto channel = provider->Open(c.device, error);
        ASSERT_TRUE(channel) << error;
        // Both sides start from the same 0xEE filling, so a byte the request leaves alone can be
        // told from one it sets to zero.
        std::vector<std::byte> outLocal(c.outputCapacity, std::byte{0xEE}), out = outLocal;
        std::vector<std::byte> dataLocal(c.dataSize, std::byte{0xEE}), data = dataLocal;
        dev::IoResult expected = local->Control(c.device, c.code, c.input, outLocal, dataLocal);
        dev::IoResult got = channel->Control(c.code, c.input, out, data);
        EXPECT_EQ(got.ok, expected.ok);
        EXPECT_EQ(got.bytesReturned, expected.bytesReturned);
        EXPECT_EQ(got.error, expected.error);
        // The whole buffers are compared, not just the first bytesReturned bytes, so a write past
        // the reported count shows up as well.
        EXPECT_EQ(out, outLocal);
        EXPECT_EQ(data, dataLocal);
    }
}

// The three failed opens are answered by a running daemon, which is why they carry a device's
// error and not kNotReady.
TEST_F(Daemon, BusyAndMissingDevicesAndOwnerOnlySockets) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    EXPECT_FALSE(provider->Open(1, error));
    EXPECT_EQ(error, dev::kBusy);
    EXPECT_FALSE(provider->Open(2, error));
    EXPECT_EQ(error, dev::kFileNotFound);
    EXPECT_FALSE(provider->Open(4, error));
    EXPECT_EQ(error, dev::kFileNotFound);

    struct stat st {};
    ASSERT_EQ(::stat(m_Sockets.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner alone may enter the
    // directory, and below, the owner alone may connect to either socket.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string& path :
         {dev::DeviceSocketPath(m_Sockets), dev::ControlSocketPath(m_Sockets)}) {
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// Without a daemon the driver cannot be reached: 21, never "no such device".
TEST_F(Daemon, WithoutADaemonTheDriverIsNotReady) {
    uint32_t error = 0;
    EXPECT_FALSE(Provider()->Open(0, error));
    EXPECT_EQ(error, dev::kNotReady);
    // So far the path did not exist. Now it exists as a plain file, on which connect fails for
    // another reason, and the caller must get the same error.
    fs::create_directories(m_Sockets);
    std::ofstream(dev::DeviceSocketPath(m_Sockets)) << "not a socket";
    EXPECT_FALSE(Provider()->Open(0, error));
    EXPECT_EQ(error, dev::kNotReady);
}

// Two channels on the same device are driven from two threads, first for requests that overlap,
// then for state that both must see.
TEST_F(Daemon, ServesClientsAtOnceOnOneFabric) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto first = provider->Open(0, error);
    auto second = provider->Open(0, error);
    ASSERT_TRUE(first && second);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (auto* channel : {first.get(), second.get()}) {
        // The channel pointer is captured by value because the loop variable changes with the next
        // pass. The counter is shared by reference, hence atomic, and outlives the threads because
        // they are joined below.
        threads.emplace_back([channel, &failures] {
            std::vector<std::byte> out(8);
            for (int i = 0; i < 200; ++i)
                if (!channel->Control(driver::kGetLocation, {}, out, {}).ok) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // What one client binds, the other sees.
    auto record = Bytes("00000021 3D53005E 0000000000000000 E8000000 07 00 00 00");
    ASSERT_TRUE(first->Control(driver::kBindTarget, record, {}, {}).ok);
    std::vector<std::byte> list(8192);
    ASSERT_TRUE(second->Control(driver::kGetNodeList, {}, list, {}).ok);
    EXPECT_EQ(list[61], std::byte{1});
}

// Raw frames are little-endian u32 fields, and the first one gives the length without itself:
// seven fields are 28 bytes, so it says 24. In the reply, field 1 is the success flag and field 2
// the error.
TEST_F(Daemon, GarbledFramesGetAnErrorAndTheDaemonCarriesOn) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    // Opened before the garbage is sent, to show at the end that a channel in use at the time
    // still works.
    auto bystander = provider->Open(0, error);
    ASSERT_TRUE(bystander);

    int fd = Connect();
    // A request before the open.
    auto reply = Exchange(fd, {24, 2, driver::kRescan, 0, 0, 0, 0});
    EXPECT_EQ(reply[1], 0u);
    EXPECT_EQ(reply[2], dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {24, 1, 0, 0, 0, 0, 0})[1], 1u);  // the open
    // An unknown operation, then sizes that do not add up, then a device not
    // opened on this connection: answered, connection kept.
    EXPECT_EQ(Exchange(fd, {24, 9, 0, 0, 0, 0, 0})[2], dev::kInvalidParameter);
    // The length is right, 24 + 4 = 28, but the fifth field announces 8 bytes where 4 follow. The
    // daemon can still tell where the next frame begins, so the connection can go on.
    EXPECT_EQ(Exchange(fd, {28, 2, driver::kResetBus, 0, 8, 0, 0}, 4)[2], dev::kInvalidParameter);
    // An output capacity of 0x7FFFFFFF is refused. An error reply must be a bare header, or the
    // next Exchange would read leftover bytes as its header.
    EXPECT_EQ(Exchange(fd, {24, 2, driver::kGetLocation, 0x7FFFFFFF, 0, 0, 0})[2],
              dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {24, 2, driver::kGetLocation, 8, 0, 0, 3})[2], dev::kInvalidParameter);
    reply = Exchange(fd, {24, 2, driver::kGetLocation, 8, 0, 0, 0});
    EXPECT_EQ(reply[1], 1u);
    std::byte location[8];
    // Exchange reads just the header, so the 8 bytes of the answer have to be taken off the stream
    // before the next exchange.
    EXPECT_EQ(::recv(fd, location, sizeof location, MSG_WAITALL), 8);
    // An oversized frame: answered, then the connection is closed.
    EXPECT_EQ(Exchange(fd, {0x7FFFFFF0, 2, driver::kRescan, 0, 0, 0, 0})[2],
              dev::kInvalidParameter);
    char byte;
    // A return of 0 is the end of the stream: the daemon has closed its side.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);

    std::vector<std::byte> out(8);
    EXPECT_TRUE(bystander->Control(driver::kGetLocation, {}, out, {}).ok);
    auto again = provider->Open(0, error);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Control(driver::kGetLocation, {}, out, {}).ok);
}

using Kind = sim::JournalEntry::Kind;

// What a test expects of one journal entry.
struct Expected {
    Kind kind;
    int device;
    uint32_t code;
    std::vector<std::byte> input;
    // The room the caller offered, not what was filled: a node list refused for an 8-byte buffer
    // is still journaled with 8.
    uint32_t outputCapacity;
    uint32_t dataCapacity;
    bool ok;
    // Counts the output buffer alone. The pass-through below returns 76, the size of its record,
    // although it also has 36 bytes of data.
    uint32_t bytesReturned;
    uint32_t error;
};

// Entries must be numbered without gaps from firstSequence: with 5, two entries have to be 5 and
// 6. A failed ASSERT leaves this helper but not the calling test.
void ExpectEntries(const std::vector<sim::JournalEntry>& got, const std::vector<Expected>& expected,
                   uint64_t firstSequence) {
    // Guards the indexing below, which uses one index for both vectors.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(got[i].sequence, firstSequence + i);
        EXPECT_EQ(got[i].kind, e.kind);
        EXPECT_EQ(got[i].device, e.device);
        EXPECT_EQ(got[i].code, e.code);
        EXPECT_EQ(simtest::Hex(got[i].input), simtest::Hex(e.input));
        EXPECT_EQ(got[i].outputCapacity, e.outputCapacity);
        EXPECT_EQ(got[i].dataCapacity, e.dataCapacity);
        EXPECT_EQ(got[i].ok, e.ok);
        EXPECT_EQ(got[i].bytesReturned, e.bytesReturned);
        EXPECT_EQ(got[i].error, e.error);
    }
}

TEST_F(Daemon, JournalListsWhatTheDevicesReceivedInOrder) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    EXPECT_FALSE(provider->Open(1, error));  // busy
    auto channel = provider->Open(0, error);
    ASSERT_TRUE(channel);
    auto inquiry = simtest::PassThroughRecord(0xEF, 0, 0, 36, {0x12, 0, 0, 0, 36, 0});
    // The request uses `record` as input and output, so the answer may overwrite it. `inquiry`
    // keeps the bytes as sent, to compare with the journal.
    std::vector<std::byte> record = inquiry, data(36), location(8);
    // Little-endian offset 0x100 and count 1, which makes one 4-byte word.
    auto readMemory = Bytes("00010000 01000000");
    std::vector<std::byte> word(4);
    ASSERT_TRUE(channel->Control(driver::kScsiPassThrough, record, record, data).ok);
    ASSERT_TRUE(channel->Control(driver::kReadMemory, readMemory, word, {}).ok);
    EXPECT_EQ(channel->Control(driver::kGetNodeList, {}, location, {}).error,
              dev::kInsufficientBuffer);
    EXPECT_EQ(channel->Control(0x230830, Bytes("AB"), {}, {}).error, dev::kInvalidFunction);

    // Failures are journaled like successes, from the refused open to the unknown code with its
    // input byte.
    std::vector<Expected> expected{
        {Kind::Open, 1, 0, {}, 0, 0, false, 0, dev::kBusy},
        {Kind::Open, 0, 0, {}, 0, 0, true, 0, 0},
        {Kind::Request, 0, driver::kScsiPassThrough, inquiry, 76, 36, true, 76, 0},
        {Kind::Request, 0, driver::kReadMemory, readMemory, 4, 0, true, 4, 0},
        {Kind::Request, 0, driver::kGetNodeList, {}, 8, 0, false, 0, dev::kInsufficientBuffer},
        {Kind::Request, 0, 0x230830, Bytes("AB"), 0, 0, false, 0, dev::kInvalidFunction},
    };
    sim::JournalPage page = ReadJournal();
    EXPECT_EQ(page.dropped, 0u);
    ExpectEntries(page.entries, expected, 1);
    // Reading leaves the journal as it was; a query picks one device's last entries.
    ExpectEntries(ReadJournal({0, 2, false}).entries, {expected[4], expected[5]}, 5);
    // The query holds a device, how many of the last entries to return (0 for no limit) and
    // whether to clear. Entries keep the numbers they were given across devices: the last two of
    // device 0 are 5 and 6, the one of device 1 is 1.
    ExpectEntries(ReadJournal({1, 0, false}).entries, {expected[0]}, 1);

    // The close is journaled once the daemon sees the connection end.
    channel.reset();
    std::vector<sim::JournalEntry> entries;
    // Waits up to 500 * 10 ms, about 5 seconds, and stops as soon as a seventh entry shows up.
    for (int i = 0; i < 500 && entries.size() <= expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        entries = ReadJournal().entries;
    }
    ASSERT_EQ(entries.size(), expected.size() + 1);
    EXPECT_EQ(entries.back().kind, Kind::Close);
    EXPECT_EQ(entries.back().device, 0);
}

TEST_F(Daemon, JournalClearedOnceReadAndSequenceGoesOn) {
    ASSERT_TRUE(Start(simtest::kFabric));
    uint32_t error = 0;
    // The provider is a temporary, gone after this statement. The channel must go on working
    // without it.
    auto channel = Provider()->Open(0, error);
    ASSERT_TRUE(channel);
    ASSERT_TRUE(channel->Control(driver::kRescan, {}, {}, {}).ok);
    // The read that clears still returns what it removes: the open and the rescan.
    EXPECT_EQ(ReadJournal({sim::wire::kAllDevices, 0, true}).entries.size(), 2u);
    EXPECT_TRUE(ReadJournal().entries.empty());
    ASSERT_TRUE(channel->Control(driver::kResetBus, Bytes("00"), {}, {}).ok);
    // Clearing does not restart the numbering: the open was 1, the rescan 2, so this request is 3.
    ExpectEntries(ReadJournal().entries,
                  {{Kind::Request, 0, driver::kResetBus, Bytes("00"), 0, 0, true, 0, 0}}, 3);
}

TEST_F(Daemon, JournalKeepsTheNewestEntriesUpToItsLimit) {
    ASSERT_TRUE(Start(simtest::kFabric, {"--journal-limit", "3"}));
    uint32_t error = 0;
    auto channel = Provider()->Open(0, error);
    ASSERT_TRUE(channel);
    std::vector<std::byte> word(4);
    std::vector<Expected> expected;
    for (uint32_t offset = 0; offset < 5; ++offset) {
        // The offset is a little-endian word whose low byte is enough here, as it runs from 0 to
        // 16. The count is 1, and the empty braces are zero bytes.
        std::vector<std::byte> in{std::byte(offset * 4), {}, {}, {}, std::byte{1}, {}, {}, {}};
        ASSERT_TRUE(channel->Control(driver::kReadMemory, in, word, {}).ok);
        expected.push_back({Kind::Request, 0, driver::kReadMemory, in, 4, 0, true, 4, 0});
    }
    sim::JournalPage page = ReadJournal();
    EXPECT_EQ(page.dropped, 3u);  // the open and the first two reads
    // Six entries were made, the open as 1 and the reads as 2 to 6. With room for three, 4 to 6
    // remain, and 4 is the third read, expected[2].
    ExpectEntries(page.entries, {expected[2], expected[3], expected[4]}, 4);
}

TEST_F(Daemon, GarbledControlFramesGetAnErrorAndTheDaemonCarriesOn) {
    ASSERT_TRUE(Start(simtest::kFabric));
    int fd = Connect(kControl);
    // Not a journal request, a body the request does not have, unknown flags.
    EXPECT_EQ(Exchange(fd, {20, 9, 0, 0, 0, 0})[2], dev::kInvalidParameter);
    // The length 24 counts the 4 extra bytes correctly, so the body itself is what gets refused.
    EXPECT_EQ(Exchange(fd, {24, 3, 0xFFFFFFFF, 0, 0, 0}, 4)[2], dev::kInvalidParameter);
    EXPECT_EQ(Exchange(fd, {20, 3, 0xFFFFFFFF, 0, 6, 0})[2], dev::kInvalidParameter);
    // The same connection still reads the journal.
    auto reply = Exchange(fd, {20, 3, 0xFFFFFFFF, 0, 0, 0});
    // A length of 20 is the 24-byte header without its length field, so no entries follow: the
    // journal is still empty.
    EXPECT_EQ(reply[0], 20u);
    EXPECT_EQ(reply[1], 1u);
    EXPECT_EQ(reply[3], 0u);
    // An oversized frame: answered, then the connection is closed.
    EXPECT_EQ(Exchange(fd, {0x7FFFFFF0, 3, 0, 0, 0, 0})[2], dev::kInvalidParameter);
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
    // Half a frame, then gone.
    fd = Connect(kControl);
    // These are the first two bytes of the little-endian length 20. The connection ends before the
    // length is complete.
    EXPECT_EQ(::send(fd, "\x14\0", 2, MSG_NOSIGNAL), 2);
    ::close(fd);

    uint32_t error = 0;
    auto channel = Provider()->Open(0, error);
    ASSERT_TRUE(channel);
    std::vector<std::byte> out(8);
    EXPECT_TRUE(channel->Control(driver::kGetLocation, {}, out, {}).ok);
    // The open and the location request. The control frames above, garbled or not, have left no
    // entries.
    EXPECT_EQ(ReadJournal().entries.size(), 2u);
}

TEST_F(Daemon, JournalWithoutADaemonNamesTheDirectory) {
    sim::JournalPage page;
    std::string error;
    // Called directly because the fixture's ReadJournal would fail the test on the error expected
    // here.
    EXPECT_FALSE(sim::ReadDaemonJournal(m_Sockets, {}, page, error));
    EXPECT_NE(error.find("no pmrport-sim daemon serves " + m_Sockets), std::string::npos) << error;
}

TEST_F(Daemon, StopsOnSigtermAndRemovesItsSockets) {
    ASSERT_TRUE(Start(simtest::kFabric));
    auto provider = Provider();
    uint32_t error = 0;
    auto channel = provider->Open(0, error);  // a client still connected
    ASSERT_TRUE(channel);
    // The open channel must neither hold up the exit nor change its code.
    EXPECT_EQ(Stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(dev::DeviceSocketPath(m_Sockets)));
    EXPECT_FALSE(fs::exists(dev::ControlSocketPath(m_Sockets)));
    std::vector<std::byte> out(8);
    dev::IoResult r = channel->Control(driver::kGetLocation, {}, out, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dev::kNotReady);
    EXPECT_FALSE(provider->Open(0, error));
    EXPECT_EQ(error, dev::kNotReady);
}

TEST_F(Daemon, RefusesABadFabricWithPlaceAndReason) {
    EXPECT_FALSE(Start("{\"devices\": [{\"number\": 0, \"bus\": \"one\"}]}"));
    // Signal 0 delivers nothing, so this just collects the exit code of a daemon that gave up by
    // itself.
    EXPECT_EQ(Stop(0), 2);
    // Compared in full, so any further output would fail the test too. The place is the file
    // followed by the path inside the JSON.
    EXPECT_EQ(m_Daemon->Errors(), "pmrport-sim: " + m_Root +
                                      "/fabric.json: /devices/0/bus: expected a number or a "
                                      "\"0x...\" hexadecimal string\n");
}

TEST_F(Daemon, ReplacesADeadSocketButNotALiveDaemon) {
    fs::create_directories(m_Sockets);
    // A socket file nobody listens on, as a crashed daemon leaves it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, dev::DeviceSocketPath(m_Sockets).c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the file and close leaves it behind. With no listener a connect is refused,
    // which sets it apart from the socket of a live daemon.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(Start(simtest::kFabric));

    // A second daemon on the same directory refuses to start.
    std::unique_ptr<SimDaemon> first = std::move(m_Daemon);
    // Start replaces m_Daemon, so the first daemon had to be moved out beforehand, or it would be
    // destroyed before the second one could meet it.
    EXPECT_FALSE(Start(simtest::kFabric));
    EXPECT_EQ(Stop(0), 2);
    EXPECT_NE(m_Daemon->Errors().find("another daemon is serving this socket"), std::string::npos);
    m_Daemon = std::move(first);
    uint32_t error = 0;
    // The first daemon can still be reached, so the refused one did not take away its socket.
    EXPECT_TRUE(Provider()->Open(0, error));
}

// A directory another user could write in (or owns) is refused, as is
// anything in it left as it was.
TEST_F(Daemon, RefusesADirectoryOthersCanWrite) {
    struct Case {
        const char* name;
        // The sticky bit does not help on the sockets' directory itself, unlike on a folder above
        // it: 01777 is refused here.
        mode_t mode;
        // 0 leaves the directory with the user running the test. It does not stand for root.
        uid_t owner;
        const char* message;
    };
    const Case cases[] = {
        {"WorldWritable", 0777, 0, "others can write in it (mode 0777)"},
        {"GroupWritable", 0770, 0, "others can write in it (mode 0770)"},
        {"Sticky", 01777, 0, "others can write in it (mode 1777)"},
        {"OtherOwner", 0700, 65534, "owned by user 65534, not by this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Sockets);
        fs::create_directories(m_Sockets);
        // Set explicitly because the mode given at creation is cut by the umask, which chmod
        // ignores.
        ASSERT_EQ(::chmod(m_Sockets.c_str(), c.mode), 0);
        // Giving a directory away normally takes root. Without that right chown fails and the test
        // is skipped, but this case comes last, so the three modes have been checked by then. The
        // group -1 leaves the group as it is.
        if (c.owner != 0 && ::chown(m_Sockets.c_str(), geteuid() == 0 ? c.owner : geteuid() + 1,
                                    static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "cannot give the directory to another user";
        ASSERT_FALSE(Start(simtest::kFabric)) << "a daemon serves in " << c.name;
        EXPECT_EQ(Stop(0), 2);
        const std::string errors = m_Daemon->Errors();
        EXPECT_NE(errors.find("pmrport-sim: " + m_Sockets + ": " + c.message), std::string::npos)
            << errors;
        // The refusal has to come before the socket is created, or leave none behind.
        EXPECT_FALSE(fs::exists(dev::DeviceSocketPath(m_Sockets)));
    }
}

}  // namespace
