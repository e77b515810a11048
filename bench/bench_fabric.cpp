/*
 * Builds fabric descriptions as JSON text and serves them through a Transport, which either parses
 * the text into a simulator in this process or hands it to a child daemon in a temporary
 * directory. The node functions number nodes the same way for the JSON and for the benchmarks, so
 * a benchmark can address a node by its index. A transport that does not come up keeps its error
 * text, which UseTransport turns into a skipped benchmark. Devices open through a transport only
 * after its Use() has been called.
 */
#include "bench/bench_fabric.h"

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/device/socket_provider.h"
#include "sim/simulator.h"
#include "tests/support/documentation_wwn.h"

namespace bench {

uint64_t NodeWwpn(uint32_t node) {
    return test_support::DocumentationWwpn(node);
}

uint32_t NodeFcId(uint32_t node) {
    // The last node, 52,427 (0xCCCB), gets 0x01CCCB, which still fits the 24 bits of an FC ID.
    return 0x010000 + node;
}

std::string NodeWwpnText(uint32_t node) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(NodeWwpn(node)));
    return text;
}

std::string FabricJson() {
    std::string json = R"({"devices": [{"number": 0, "bus": 1, "slot": 2,)"
                       R"( "identity": {"revision": "0x03826101", "adapter_type": 1},)"
                       R"( "nodes": [)";
    char text[160];
    // Adds a "luns" member to the node object still open in json, so it must be called before that
    // node's closing brace is written.
    auto luns = [&](int count, uint32_t step) {
        json += R"(, "luns": [)";
        for (int l = 0; l < count; ++l) {
            std::snprintf(text, sizeof text,
                          R"(%s{"lun": "%04X000000000000", "vendor": "PELMAR",)"
                          R"( "product": "QX DISK", "revision": "1.00"})",
                          l ? "," : "", unsigned(l * step));
            json += text;
        }
        json += "]";
    };
    for (uint32_t n = 0; n < kLargestList; ++n) {
        std::snprintf(text, sizeof text, R"(%s{"wwpn": "%s", "fc_id": %u)", n ? "," : "",
                      NodeWwpnText(n).c_str(), NodeFcId(n));
        json += text;
        if (n == kLunTarget) luns(kReportedLuns, 1);
        if (n == kProbeTarget) {
            json += R"(, "report_luns": false)";
            luns(kProbeTargetLuns, 1);
        }
        json += "}";
    }
    return json + "]}]}";
}

std::string FleetJson(int adapters, int nodesEach) {
    std::string json = R"({"devices": [)";
    char text[160];
    for (int n = 0; n < adapters; ++n) {
        // The adapter type cycles through 1 to 4: devices 0 to 4 get 1, 2, 3, 4, 1.
        std::snprintf(text, sizeof text,
                      R"(%s{"number": %d, "bus": 1, "slot": %d, "identity": )"
                      R"({"revision": "0x03826101", "adapter_type": %d}, "nodes": [)",
                      n ? "," : "", n, n, 1 + n % 4);
        json += text;
        for (int i = 0; i < nodesEach; ++i) {
            // The WWPN index runs on across the fleet while the FC IDs start again for each
            // adapter. With three nodes each, node 1 of device 2 gets index 2 * 3 + 1 = 7 and the
            // FC ID 0x010001.
            std::snprintf(text, sizeof text, R"(%s{"wwpn": "%016llX", "fc_id": %d})", i ? "," : "",
                          static_cast<unsigned long long>(
                              test_support::DocumentationWwpn(uint32_t(n * nodesEach + i))),
                          0x010000 + i);
            json += text;
        }
        json += "]}";
    }
    return json + "]}";
}

namespace {

// Keeps the daemon on the CPU of the calling thread, and the calling thread
// there too. Each request is then a hand-over between two processes of one
// CPU; otherwise its cost depends on whether the scheduler happened to put
// the daemon on the other CPU, which on a virtual machine means waking an
// idle virtual CPU (tens of microseconds) and differs from run to run.
void ShareOneCpu(pid_t daemon) {
    // A negative result means the CPU is unknown, and both processes then stay unpinned. Otherwise
    // the calling thread remains pinned after the return, so in-process benchmarks it runs later
    // are held to that CPU too.
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    ::sched_setaffinity(daemon, sizeof set, &set);
}

}  // namespace

Transport::Transport(const std::string& fabricJson, bool socket) {
    if (socket) {
        StartDaemon(fabricJson);
        return;
    }
    sim::Fabric fabric;
    // A fabric that does not parse leaves m_Provider null, so callers look at Error() before they
    // call Use().
    if (!sim::ParseFabric(fabricJson, "bench", fabric, m_Error)) return;
    auto simulator = std::make_shared<sim::Simulator>(std::move(fabric));
    simulator->SetJournaling(false);
    m_Provider = sim::MakeInProcessProvider(simulator);
}

// Starts pmrport-sim and waits for its line saying every socket listens.
bool Transport::StartDaemon(const std::string& fabricJson) {
    // The directory belongs to m_Dir and lasts as long as the transport, since the daemon's
    // sockets live in it.
    const std::string& dir = m_Dir.emplace("bench").Dir();
    const std::string fabric = dir + "/fabric.json", sockets = dir + "/s";
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before the daemon starts.
    std::ofstream(fabric) << fabricJson;
    if (!m_Daemon.Start(PMRPORT_SIM_EXE, fabric, sockets)) {
        m_Error = std::string(PMRPORT_SIM_EXE) + " did not come up";
        return false;
    }
    ShareOneCpu(m_Daemon.Pid());
    m_Sockets = sockets;
    m_Provider = dev::MakeSocketProvider(sockets);
    return true;
}

Transport::~Transport() {
    // The destructor body runs before the members are destroyed, so the daemon is stopped while
    // its directory still exists.
    m_Daemon.Stop(SIGTERM);
}

bool UseTransport(benchmark::State& state) {
    const Transport& transport = FabricTransport(state.range(0) != 0);
    // Checked before Use(), so a transport that failed never becomes the current one.
    if (!transport.Error().empty()) {
        state.SkipWithError(transport.Error().c_str());
        return false;
    }
    transport.Use();
    return true;
}

const Transport& FabricTransport(bool socket) {
    static const std::string json = FabricJson();
    // The first call builds both transports, whichever is asked for. UseTransport makes that call
    // before the measured work begins, so the start-up is not timed.
    static Transport inProcess(json, false);
    static Transport overSocket(json, true);
    return socket ? overSocket : inProcess;
}

}  // namespace bench
