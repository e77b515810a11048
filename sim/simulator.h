// The pmrport driver simulator: a fabric (devices, nodes, LUNs, memory) and
// the answers a driver gives to every control request, with a journal of
// every request it received. Thread-safe: one lock around each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/records.h"
#include "platform/device/device.h"

namespace sim {

// ---------------------------------------------------------------------------
// The fabric: what the simulated driver sees. Built by ParseFabric / LoadFabric
// from JSON (sim/README.md), or directly in code.

struct Lun {
    uint64_t lun = 0;            // FC LUN, byte 0 most significant ("0001000000000000")
    uint8_t qualifier = 0;       // peripheral qualifier, 0-7
    uint8_t deviceType = 0;      // peripheral device type, 0-31
    std::string vendor;          // up to 8 characters, space padded in the answer
    std::string product;         // up to 16
    std::string revision;        // up to 4
    bool inquiryFails = false;   // INQUIRY ends with CHECK CONDITION
    uint32_t inquiryBytes = 36;  // bytes of INQUIRY data sent (0-36)
};

struct Node {
    uint64_t wwpn = 0;  // record bytes 0-7 (two u32 halves, upper first)
    uint64_t wwnn = 0;  // record bytes 8-15 (two u32 halves, upper first)
    uint32_t fcId = 0;  // 24 bits
    uint8_t scsiId = 0;
    bool mapped = false;
    bool claimed = false;
    uint32_t flags = driver::kNodeTarget | driver::kNodePresent;
    bool reportLuns = true;                    // REPORT LUNS answered
    std::optional<uint32_t> reportLunsLength;  // overrides the LUN list length field
    std::vector<Lun> luns;
};

struct Identity {
    uint32_t revision = 0;
    uint32_t hardwareId = 0;
    uint64_t portWwn = 0;
    uint64_t nodeWwn = 0;
    uint32_t adapterType = 0;
    uint32_t bytes = 28;  // bytes returned: 0 (request fails with 31), 1-28
};

struct MemoryRange {
    uint32_t offset = 0;  // byte offset of the first word, a multiple of 4
    std::vector<uint32_t> words;
};

struct Firmware {
    uint32_t error = 0;  // non-zero: the download fails with this code
    std::string text;    // success: empty = 0 bytes returned, else this text
};

enum class DeviceState { Present, Busy, Missing };

struct DeviceSpec {
    int number = 0;  // "\\.\pmrport_N:"
    DeviceState state = DeviceState::Present;
    uint32_t bus = 0;
    uint32_t slot = 0;
    Identity identity;
    std::optional<std::string> driverVersion = std::string("pmrport simulator 1.0");
    std::vector<Node> nodes;
    uint32_t nodeListBytes = 0;       // size the driver claims to need (0: just the records)
    uint32_t nodeListPad = 0;         // zero bytes answered after the records
    std::vector<MemoryRange> memory;  // other memory reads its own byte offset
    Firmware firmware;
    std::map<uint32_t, uint32_t> errors;  // request code -> forced error code
};

// All memory ranges of a fabric together hold at most this much.
inline constexpr uint64_t kMaxFabricMemoryBytes = uint64_t{64} << 20;

struct Fabric {
    std::vector<DeviceSpec> devices;
};

// Parses a fabric from JSON. `origin` names the text in messages (a path).
// On failure returns false and sets `error` to "ORIGIN:LINE:COLUMN: what" for
// syntax errors or "ORIGIN: /json/pointer: what" for bad contents.
bool ParseFabric(std::string_view json, std::string_view origin, Fabric& fabric,
                 std::string& error);
bool LoadFabric(const std::string& path, Fabric& fabric, std::string& error);

// ---------------------------------------------------------------------------
// The journal: every open, request and close the simulator received.

struct JournalEntry {
    enum class Kind { Open, Request, Close };
    Kind kind = Kind::Request;
    int device = 0;
    uint32_t code = 0;             // requests only
    std::vector<std::byte> input;  // requests only: the input bytes
    uint32_t outputCapacity = 0;   // requests only
    uint32_t dataCapacity = 0;     // requests only: the data buffer beside the record
    bool ok = false;               // opens and requests
    uint32_t bytesReturned = 0;    // requests only
    uint32_t error = 0;            // when !ok
    uint64_t sequence = 0;         // 1 for the simulator's first entry, one more for each
};

// A copy of the journal and how many older entries its limit dropped since it
// was last cleared.
struct JournalPage {
    std::vector<JournalEntry> entries;
    uint64_t dropped = 0;
};

// What the journal may hold before the oldest entries go.
struct JournalLimit {
    size_t entries = SIZE_MAX;
    size_t inputBytes = SIZE_MAX;  // the input bytes of every entry together
};

class Simulator {
  public:
    explicit Simulator(Fabric fabric);
    ~Simulator();

    // Opens device n: 0, or 2 (no such device / missing) or 170 (busy).
    uint32_t Open(int device);
    void Close(int device);
    // One control request on an open device. Output and data are written only
    // on success.
    dev::IoResult Control(int device, uint32_t code, std::span<const std::byte> in,
                          std::span<std::byte> out, std::span<std::byte> data);

    // Journal. Recording is on by default; benchmarks may turn it off.
    std::vector<JournalEntry> Journal() const;
    std::vector<JournalEntry> Requests() const;  // Kind::Request entries only
    size_t JournalSize() const;
    void ClearJournal();
    void SetJournaling(bool on);
    // Unlimited by default. The newest entry is kept even when it alone is
    // over the limit.
    void SetJournalLimit(JournalLimit limit);
    // The journal; with `clear` it is emptied in the same step, so nothing
    // recorded meanwhile is lost.
    JournalPage ReadJournal(bool clear);

    // Current state (BindTarget / UnbindTarget change nodes).
    std::vector<int> DeviceNumbers() const;  // every device in the fabric
    std::optional<DeviceSpec> Snapshot(int device) const;
    std::optional<DeviceState> StateOf(int device) const;
    std::optional<Node> FindNode(int device, uint64_t wwpn) const;  // first match
    int OpenCount(int device) const;                                // handles open now

  private:
    struct State;
    mutable std::mutex m_Mutex;
    std::unique_ptr<State> m_State;
};

// A device namespace whose devices are this simulator's (in process).
std::shared_ptr<dev::Provider> MakeInProcessProvider(std::shared_ptr<Simulator> simulator);
// The kind "sim:FILE", a simulator in process serving the fabric FILE, for
// dev::RegisterProviderKind.
dev::ProviderKind InProcessProviderKind();

}  // namespace sim
