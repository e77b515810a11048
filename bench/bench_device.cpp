// The device transports: a request's cost beside the floor of an empty request
// on the same transport, in process and over the daemon's socket.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "sim/request_names.h"
#include "sim/simulator.h"

extern char** environ;

namespace {

constexpr int kNodes = 52428;  // 2 MiB of node records
constexpr int kLuns = 1023;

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

// One transport: the in-process simulator, or the daemon on a temporary directory.
struct Transport {
    std::shared_ptr<dev::Provider> provider;
    std::unique_ptr<dev::Channel> channel;
    pid_t daemon = -1;
    std::string dir;

    explicit Transport(bool socket) {
        std::string json = FabricJson();
        if (!socket) {
            sim::Fabric fabric;
            std::string error;
            sim::ParseFabric(json, "bench", fabric, error);
            auto simulator = std::make_shared<sim::Simulator>(std::move(fabric));
            simulator->SetJournaling(false);
            provider = sim::MakeInProcessProvider(simulator);
        } else {
            char pattern[] = "/tmp/pmrbench-XXXXXX";
            dir = ::mkdtemp(pattern);
            std::ofstream(dir + "/fabric.json") << json;
            std::string exe = PMRPORT_SIM_EXE, fabric = dir + "/fabric.json", sockets = dir + "/s";
            std::vector<char*> argv{exe.data(),     const_cast<char*>("--fabric"),
                                    fabric.data(),  const_cast<char*>("--dir"),
                                    sockets.data(), nullptr};
            ::posix_spawn(&daemon, exe.c_str(), nullptr, nullptr, argv.data(), environ);
            provider = dev::MakeSocketProvider(sockets);
        }
        uint32_t error = 0;
        for (int i = 0; i < 500 && !channel; ++i) {
            channel = provider->Open(0, error);
            if (!channel) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Transport() {
        channel.reset();
        if (daemon > 0) {
            ::kill(daemon, SIGTERM);
            ::waitpid(daemon, nullptr, 0);
            std::filesystem::remove_all(dir);
        }
    }
};

Transport& Get(bool socket) {
    static Transport inProcess(false);
    static Transport overSocket(true);
    return socket ? overSocket : inProcess;
}

void EmptyRequest(benchmark::State& state) {
    auto& t = Get(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(t.channel->Control(sim::kRescan, {}, {}, {}));
}

void Inquiry(benchmark::State& state) {
    auto& t = Get(state.range(0));
    std::vector<std::byte> record(76), data(256);
    for (auto _ : state) {
        record.assign(76, std::byte{0});
        record[0] = std::byte{52};
        record[4] = std::byte{1};
        record[8 + 2] = std::byte{7};  // LUN 7
        record[16] = std::byte{6};
        record[17] = std::byte{24};
        record[18] = std::byte{1};
        record[20] = std::byte{0};
        record[21] = std::byte{1};  // 256 bytes
        record[36] = std::byte{0x12};
        record[40] = std::byte{0xFF};
        benchmark::DoNotOptimize(t.channel->Control(sim::kScsiPassThrough, record, record, data));
    }
}

void NodeList2MiB(benchmark::State& state) {
    auto& t = Get(state.range(0));
    std::vector<std::byte> out(2 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.channel->Control(sim::kGetNodeList, {}, out, {}));
}

}  // namespace

BENCHMARK(EmptyRequest)->ArgName("socket")->Arg(0)->Arg(1);
BENCHMARK(Inquiry)->ArgName("socket")->Arg(0)->Arg(1);
BENCHMARK(NodeList2MiB)->ArgName("socket")->Arg(0)->Arg(1);
