// The fabric the driver and model benchmarks run on, served in process or by
// the simulator daemon over its sockets.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/device.h"
#include "tests/support/sim_daemon.h"
#include "tests/support/temp_dir.h"

namespace bench {

// One adapter, device 0 at bus 1, slot 2, with the largest node list the
// driver is asked for: 52,428 records fill 2 MiB.
inline constexpr int kBus = 1;
inline constexpr int kSlot = 2;
inline constexpr uint32_t kLargestList = 52428;
// Node 0 lists 1,023 LUNs with REPORT LUNS; node 1 answers probing only;
// nodes 2-129 are the targets a save keeps bound.
inline constexpr int kReportedLuns = 1023;
inline constexpr int kProbeTargetLuns = 8;
inline constexpr uint32_t kLunTarget = 0;
inline constexpr uint32_t kProbeTarget = 1;
inline constexpr uint32_t kFirstBound = 2;
inline constexpr int kBoundTargets = 128;

uint64_t NodeWwpn(uint32_t node);
uint32_t NodeFcId(uint32_t node);
// "%08X%08X" of a node's WWPN.
std::string NodeWwpnText(uint32_t node);

// The fabric above as a fabric file.
std::string FabricJson();

// A fleet as a fabric file: `adapters` devices, device n at bus 1, slot n,
// each with `nodesEach` nodes (WWPNs numbered across the fleet, FC IDs
// 0x010000 on).
std::string FleetJson(int adapters, int nodesEach);

// A device namespace serving a fabric: the simulator in this process, or the
// daemon started as a child process on a temporary directory.
class Transport {
  public:
    Transport(const std::string& fabricJson, bool socket);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Empty when the transport came up; else what went wrong.
    const std::string& Error() const { return m_Error; }
    // Makes this transport the namespace "\\.\pmrport_N:" opens through.
    void Use() const { dev::UseProvider(m_Provider); }
    // The daemon's directory of sockets; empty in process.
    const std::string& Sockets() const { return m_Sockets; }

  private:
    bool StartDaemon(const std::string& fabricJson);

    std::shared_ptr<dev::Provider> m_Provider;
    std::string m_Error;
    std::string m_Sockets;
    std::optional<test_support::TempDir> m_Dir;
    SimDaemon m_Daemon;
};

// The transport for the fabric above, made once per process: in process
// (socket false) or over the daemon's socket.
const Transport& FabricTransport(bool socket);

// Makes the transport of `state.range(0)` (1: socket) current; false, and the
// benchmark skipped, when it did not come up.
bool UseTransport(benchmark::State& state);

}  // namespace bench
