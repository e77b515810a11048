// Start-up over the daemon's socket: the adapter table of 128 adapters with
// 1,000 nodes each (every Attach with its probe), beside the floor of the
// same opens, requests and closes sent bare as round trips on one
// connection, and beside the same start-up with the simulator in process.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "bench/fleet_hive.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/journal_client.h"
#include "tests/support/temp_hive.h"

namespace {

namespace wire = dev::wire;

constexpr int kAdapters = 128;
constexpr int kNodesEach = 1000;

// The frames that make the journal's entries again: opens, requests (their
// input, and a data buffer of the size they had) and closes.
struct Frame {
    // The encoded request header, followed for a request by its input and then its data buffer.
    std::vector<std::byte> bytes;
    // Whether Send must wait for a reply; false for closes. A wrong value would leave a reply
    // unread or wait for one that is not expected.
    bool answered;
};

std::vector<Frame> FramesOf(const std::vector<sim::JournalEntry>& entries) {
    std::vector<Frame> frames;
    for (const sim::JournalEntry& e : entries) {
        const uint32_t device = uint32_t(e.device);
        Frame frame{std::vector<std::byte>(wire::kRequestBytes), true};
        if (e.kind == sim::JournalEntry::Kind::Request) {
            // For 8 bytes of input and a data capacity of 255 the payload is 263. The length field
            // then holds kRequestBody + 263, while the frame itself takes kRequestBytes + 263.
            const size_t payload = e.input.size() + e.dataCapacity;
            // Encoded before the payload is appended, since growing the vector may move its bytes
            // and invalidate this pointer.
            wire::EncodeRequest(
                {uint32_t(wire::kRequestBody + payload), wire::kOpControl, e.code, e.outputCapacity,
                 uint32_t(e.input.size()), e.dataCapacity, device},
                frame.bytes.data());
            frame.bytes.insert(frame.bytes.end(), e.input.begin(), e.input.end());
            // Adds the data buffer after the input as zeros: its size is reproduced, not its
            // contents.
            frame.bytes.resize(wire::kRequestBytes + payload);
        } else {
            const bool open = e.kind == sim::JournalEntry::Kind::Open;
            wire::EncodeRequest(
                {wire::kRequestBody, open ? wire::kOpOpen : wire::kOpClose, 0, 0, 0, 0, device},
                frame.bytes.data());
            frame.answered = open;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// One connection to the daemon that sends frames and reads their replies,
// one round trip each.
class BareConnection {
  public:
    // A failed connection, given five seconds, leaves m_Stream null, and Send then returns false
    // without sending.
    explicit BareConnection(const std::string& sockets) {
        uint32_t error = 0;
        int fd = dev::ConnectSocket(dev::DeviceSocketPath(sockets),
                                    wire::Clock::now() + std::chrono::seconds(5), error);
        if (fd >= 0) m_Stream = std::make_unique<wire::Stream>(fd);
    }
    // Sends strictly in order and reads each reply before the next frame goes out, so the cost is
    // one round trip per answered frame. The first failure stops it and leaves the remaining
    // frames unsent.
    bool Send(const std::vector<Frame>& frames) {
        if (!m_Stream) return false;
        std::byte header[wire::kHeaderBytes];
        for (const Frame& frame : frames) {
            // iovec has only a non-const pointer, even for output, hence the cast.
            iovec piece{const_cast<std::byte*>(frame.bytes.data()), frame.bytes.size()};
            if (!m_Stream->Write(std::span(&piece, 1))) return false;
            if (!frame.answered) continue;
            if (!m_Stream->Read(header)) return false;
            // The first header word counts the rest of the header as well as the payload, so
            // taking off kHeaderBody leaves the payload size. The buffer is a member so that its
            // capacity is reused between replies.
            m_Reply.resize(wire::Decode(header)[0] - wire::kHeaderBody);
            if (!m_Stream->Read(m_Reply)) return false;
        }
        return true;
    }

  private:
    std::unique_ptr<wire::Stream> m_Stream;
    std::vector<std::byte> m_Reply;
};

// What the daemon received since the last read, as comparable entries.
std::vector<sim::JournalEntry> Received(const std::string& sockets) {
    sim::JournalPage page;
    std::string error;
    sim::wire::JournalQuery query;
    // Reading also empties the journal, so each call returns only what came after the one before.
    // A failed read gives an empty list.
    query.clear = true;
    if (!sim::ReadDaemonJournal(sockets, query, page, error)) return {};
    for (auto& e : page.entries) e.sequence = 0;
    return page.entries;
}

// Compares entry by entry in order, including the outcome (ok, bytes returned, error), so a floor
// whose requests failed where the start-up's succeeded does not pass. Sequence numbers are left
// out, as they differ between runs.
bool SameWork(const std::vector<sim::JournalEntry>& a, const std::vector<sim::JournalEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.kind != y.kind || x.device != y.device || x.code != y.code || x.input != y.input ||
            x.outputCapacity != y.outputCapacity || x.dataCapacity != y.dataCapacity ||
            x.ok != y.ok || x.bytesReturned != y.bytesReturned || x.error != y.error)
            return false;
    }
    return true;
}

void BM_StartupOverTheDaemon(benchmark::State& state) {
    TempHive hive;
    bench::FillFleetHive(kAdapters);
    ParameterSet parameters;
    InitGlobals(parameters);
    const std::string json = bench::FleetJson(kAdapters, kNodesEach);
    bench::Transport daemon(json, true);
    bench::Transport inProcess(json, false);
    if (!daemon.Error().empty() || !inProcess.Error().empty()) {
        state.SkipWithError("a transport did not come up");
        return;
    }
    size_t present = 0;
    const auto startup = [&] {
        AdapterTable table = LoadAdapterTable(parameters);
        present = 0;
        for (const auto& adapter : table.adapters) present += adapter->Present() ? 1 : 0;
    };
    const auto overDaemon = [&] {
        // The provider is chosen again on every run, because the daemon and in-process start-ups
        // alternate within each iteration.
        daemon.Use();
        startup();
    };
    const auto inProcessStartup = [&] {
        inProcess.Use();
        startup();
    };

    // One start-up, recorded: the floor sends what it received.
    Received(daemon.Sockets());
    overDaemon();
    // This read also clears the journal, so the one after the bare send holds the floor's entries
    // alone.
    const std::vector<sim::JournalEntry> work = Received(daemon.Sockets());
    const std::vector<Frame> frames = FramesOf(work);
    BareConnection bare(daemon.Sockets());
    bool sent = bare.Send(frames);
    const std::vector<sim::JournalEntry> floorWork = Received(daemon.Sockets());
    if (present != size_t(kAdapters) || !sent || !SameWork(work, floorWork)) {
        state.SkipWithError("the start-up and its floor do not do the same work");
        return;
    }
    size_t opens = 0;
    for (const auto& e : work) opens += e.kind == sim::JournalEntry::Kind::Open ? 1 : 0;

    // The last argument empties the daemon's journal, untimed, before each start-up, so entries do
    // not pile up over the iterations. In the round-trip floor Send stands before `&& sent`, so
    // the frames still go out after an earlier failure, and that failure is remembered.
    bench::RunBesideFloors(state, overDaemon,
                           {{"round_trips", [&] { sent = bare.Send(frames) && sent; }},
                            {"in_process", inProcessStartup}},
                           [&] { Received(daemon.Sockets()); });
    // `present` comes from the latest start-up, which is the in-process one, as it runs last in an
    // iteration.
    if (!sent || present != size_t(kAdapters)) state.SkipWithError("a run failed");
    state.counters["adapters"] = double(present);
    state.counters["opens"] = double(opens);
    state.counters["round_trip_frames"] = double(frames.size());
    dev::UseProvider(nullptr);
}
// Manual time is required: RunBesideFloors reports the operation's seconds itself, and wall time
// would include the floors.
BENCHMARK(BM_StartupOverTheDaemon)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
