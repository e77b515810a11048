// The device transports: a request's cost beside the floor of an empty request
// on the same transport, in process and over the daemon's socket.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "driver/records.h"
#include "platform/device/device.h"
#include "sim/simulator.h"

namespace {

// 2 MiB is 2,097,152 bytes, which over 52,428 records comes to 40 bytes each with 32 left over.
constexpr int kNodes = 52428;  // 2 MiB of node records
constexpr int kLuns = 1023;

// Writes the fabric as text piece by piece, with a comma before each element but the first. Only
// node 0 gets LUNs, and node i has the FC ID i + 1, so the requests below that address FC ID 1
// reach the node with LUNs.
std::string FabricJson() {
    std::string json = R"({"devices": [{"number": 0, "nodes": [)";
    char text[160];
    for (int i = 0; i < kNodes; ++i) {
        std::snprintf(text, sizeof text, R"(%s{"wwpn": "%016X", "fc_id": %d)", i ? "," : "",
                      0x21000000 + i, i + 1);
        json += text;
        if (i == 0) {
            json += R"(, "luns": [)";
            for (int l = 0; l < kLuns; ++l) {
                // The LUN number fills the first four hex digits: l = 7 gives "0007000000000000".
                std::snprintf(text, sizeof text,
                              R"(%s{"lun": "%04X000000000000", "vendor": "PELMAR",)"
                              R"( "product": "QX DISK", "revision": "1.00"})",
                              l ? "," : "", l);
                json += text;
            }
            json += "]";
        }
        json += "}";
    }
    return json + "]}]}";
}

// The device of the fabric above on one transport, opened once per process.
dev::Device& Get(bool socket) {
    static const std::string json = FabricJson();
    // Both transports are built on the first call, whichever is asked for, so the daemon starts
    // even for an in-process run.
    static bench::Transport inProcess(json, false), overSocket(json, true);
    static dev::Device devices[2];
    dev::Device& device = devices[socket];
    // Use() matters only for the open that follows; later calls return the device already open on
    // its own transport.
    if (!device.IsValid()) {
        (socket ? overSocket : inProcess).Use();
        uint32_t error = 0;
        device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    }
    return device;
}

void EmptyRequest(benchmark::State& state) {
    dev::Device& device = Get(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(device.Control(driver::kRescan, {}, {}));
}

void Inquiry(benchmark::State& state) {
    dev::Device& device = Get(state.range(0));
    std::vector<std::byte> record(76), data(256);
    for (auto _ : state) {
        // The record is also the output buffer, so the reply may overwrite it and it is filled in
        // afresh for each request.
        record.assign(76, std::byte{0});
        record[0] = std::byte{52};
        record[4] = std::byte{1};
        record[8 + 2] = std::byte{7};  // LUN 7
        record[16] = std::byte{6};
        record[17] = std::byte{24};
        record[18] = std::byte{1};
        record[20] = std::byte{0};
        // Low byte first: 0 + 1 * 256 = 256, the size of the data buffer.
        record[21] = std::byte{1};  // 256 bytes
        // 0x12 is the SCSI INQUIRY opcode. Byte 40 lies four bytes further on, the low byte of the
        // command's allocation length, and holds 255 because 256 does not fit in one byte.
        record[36] = std::byte{0x12};
        record[40] = std::byte{0xFF};
        benchmark::DoNotOptimize(device.Control(driver::kScsiPassThrough, record, record, data));
    }
}

void NodeList2MiB(benchmark::State& state) {
    dev::Device& device = Get(state.range(0));
    // Full size from the start, so one request fetches the list without growing the buffer.
    std::vector<std::byte> out(2 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(device.Control(driver::kGetNodeList, {}, out));
}

}  // namespace

// The argument picks the transport in Get: 0 is in process, 1 is the socket.
BENCHMARK(EmptyRequest)->ArgName("socket")->Arg(0)->Arg(1);
BENCHMARK(Inquiry)->ArgName("socket")->Arg(0)->Arg(1);
BENCHMARK(NodeList2MiB)->ArgName("socket")->Arg(0)->Arg(1);
