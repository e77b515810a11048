// Start-up to a shown main window (offscreen Qt) with 128 adapter keys, each
// with a present device and 1,000 nodes, beside the floor of the same Attach
// calls without windows, run in turn in every iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "bench/fleet_hive.h"
#include "driver/records.h"
#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "sim/simulator.h"
#include "tests/support/temp_hive.h"
#include "ui/config_dialog.h"

namespace {

constexpr int kAdapters = 128;
constexpr int kNodesEach = 1000;

// A hive with the service key and 128 adapter keys, and their devices.
struct StartupFixture {
    StartupFixture() {
        bench::FillFleetHive(kAdapters);
        sim::Fabric fabric;
        std::string error;
        sim::ParseFabric(bench::FleetJson(kAdapters, kNodesEach), "bench", fabric, error);
        simulator = std::make_shared<sim::Simulator>(std::move(fabric));
        simulator->SetJournaling(false);
        dev::UseProvider(sim::MakeInProcessProvider(simulator));
        InitGlobals(parameters);
    }
    ~StartupFixture() { dev::UseProvider(nullptr); }

    TempHive hive;
    std::shared_ptr<sim::Simulator> simulator;
    ParameterSet parameters;
};

// What the simulator received while `run` ran: opens, requests, and the
// devices whose identity was read (each attached adapter's once).
struct Traffic {
    size_t opens = 0;
    size_t requests = 0;
    std::set<int> identified;
};

Traffic Measure(sim::Simulator& simulator, const std::function<void()>& run) {
    simulator.ClearJournal();
    simulator.SetJournaling(true);
    run();
    simulator.SetJournaling(false);
    Traffic traffic;
    for (const sim::JournalEntry& entry : simulator.Journal()) {
        if (entry.kind == sim::JournalEntry::Kind::Open) ++traffic.opens;
        if (entry.kind != sim::JournalEntry::Kind::Request) continue;
        ++traffic.requests;
        if (entry.code == driver::kGetIdentity && entry.ok) {
            traffic.identified.insert(entry.device);
        }
    }
    simulator.ClearJournal();
    return traffic;
}

// Offscreen Qt windows whose modal dialogs close as soon as they are shown.
struct OffscreenWindows {
    OffscreenWindows() {
        dlg::UseTemplates(&dlg::Resources());
        backend.OnModalShown([](dlg::Dialog& dialog) { dialog.EndDialog(dlg::IDCANCEL); });
    }
    bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;  // before the application
    dlg::qt::QtApplication application{"bench_startup"};
    dlg::qt::QtBackend backend{&dlg::Resources()};
    dlg::BackendScope scope{backend};
};

// Start-up to the shown main window, with the floor of the same adapter
// table loaded without windows in each iteration beside it. Before timing,
// one run of each is checked to attach the same 128 adapters with the same
// opens and requests: the difference is the windows.
void BM_StartupToShownMainWindow(benchmark::State& state) {
    StartupFixture fixture;
    OffscreenWindows qt;

    int shown = 0;
    size_t loaded = 0;
    const auto withWindows = [&] {
        ConfigDialog window(fixture.parameters);
        window.DoModal();
        shown = window.m_AdapterCount;
    };
    const auto floor = [&] {
        AdapterTable table = LoadAdapterTable(fixture.parameters);
        loaded = table.adapters.size();
        benchmark::DoNotOptimize(table.adapters.data());
    };

    const Traffic windows = Measure(*fixture.simulator, withWindows);
    const Traffic bare = Measure(*fixture.simulator, floor);
    if (shown != kAdapters || loaded != size_t(kAdapters) ||
        windows.identified.size() != size_t(kAdapters) || bare.identified != windows.identified ||
        windows.opens != bare.opens) {
        state.SkipWithError("the two paths do not attach the same adapters");
        return;
    }
    bench::RunBesideFloors(state, withWindows, {{"attach_floor", floor}});
    state.counters["adapters"] = double(shown);
    state.counters["opens"] = double(windows.opens);
    state.counters["requests"] = double(windows.requests);
    state.counters["floor_requests"] = double(bare.requests);
}
BENCHMARK(BM_StartupToShownMainWindow)->Apply(bench::Repeated)->Unit(benchmark::kMillisecond);

// The same start-up with the devices served by the daemon over its socket,
// beside the start-up in process, in turn in every iteration; both show
// every adapter present.
void BM_StartupOverTheDaemonBesideInProcess(benchmark::State& state) {
    StartupFixture fixture;
    bench::Transport daemon(bench::FleetJson(kAdapters, kNodesEach), true);
    if (!daemon.Error().empty()) {
        state.SkipWithError(daemon.Error().c_str());
        return;
    }
    const auto inProcess = sim::MakeInProcessProvider(fixture.simulator);
    OffscreenWindows qt;

    // Adapters shown present by the last start-up.
    size_t present = 0;
    const auto startup = [&] {
        ConfigDialog window(fixture.parameters);
        window.DoModal();
        present = 0;
        for (int i = 0; i < window.m_AdapterCount; ++i)
            present += window.m_Adapters[size_t(i)]->Present() ? 1 : 0;
    };
    const auto overDaemon = [&] {
        daemon.Use();
        startup();
    };
    const auto besideInProcess = [&] {
        dev::UseProvider(inProcess);
        startup();
    };
    overDaemon();
    const size_t presentOverDaemon = present;
    besideInProcess();
    if (presentOverDaemon != size_t(kAdapters) || present != size_t(kAdapters)) {
        state.SkipWithError("not every adapter is present on both transports");
        return;
    }
    bench::RunBesideFloors(state, overDaemon, {{"in_process", besideInProcess}});
    state.counters["adapters"] = double(present);
    dev::UseProvider(nullptr);
}
BENCHMARK(BM_StartupOverTheDaemonBesideInProcess)
    ->Apply(bench::Repeated)
    ->Unit(benchmark::kMillisecond);

}  // namespace
