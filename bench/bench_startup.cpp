// Start-up to a shown main window (offscreen Qt) with 128 adapter keys, each
// with a present device and 1,000 nodes, beside the floor of the same Attach
// calls without windows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "model/adapter_table.h"
#include "model/init_globals.h"
#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/templates.h"
#include "platform/registry/registry.h"
#include "sim/simulator.h"
#include "tests/support/documentation_wwn.h"
#include "tests/support/temp_hive.h"
#include "ui/config_dialog.h"

namespace {

constexpr int kAdapters = 128;
constexpr int kNodesEach = 1000;

// A hive with the service key and 128 adapter keys, and their devices.
struct StartupFixture {
    StartupFixture() {
        reg::Key service;
        reg::CreateKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
        reg::SetDword(service, "Start", 1);
        reg::SetDword(service, "OEMCode", 1);
        sim::Fabric fabric;
        for (int n = 0; n < kAdapters; ++n) {
            reg::Key adapter;
            reg::CreateKey(service, AdapterKeyName(1, n), reg::Access::kAll, adapter);
            reg::SetDword(adapter, "EDTOV", 1000 + n);
            sim::DeviceSpec device;
            device.number = n;
            device.bus = 1;
            device.slot = uint32_t(n);
            device.identity.revision = 0x03826101;
            device.identity.adapterType = 1 + n % 4;
            for (int i = 0; i < kNodesEach; ++i) {
                sim::Node node;
                node.wwpn = test_support::DocumentationWwpn(uint32_t(n * kNodesEach + i));
                node.fcId = uint32_t(0x010000 + i);
                device.nodes.push_back(node);
            }
            fabric.devices.push_back(std::move(device));
        }
        reg::FlushKey(service);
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

// Floor: the adapter table's Attach calls (probe, identity, node lists) alone.
void BM_FloorAttachAll(benchmark::State& state) {
    StartupFixture fixture;
    for (auto _ : state) {
        AdapterTable table = LoadAdapterTable(fixture.parameters);
        benchmark::DoNotOptimize(table.adapters.data());
    }
}
BENCHMARK(BM_FloorAttachAll)->Unit(benchmark::kMillisecond);

// The main window made, filled, the first adapter loaded and shown.
void BM_StartupToShownMainWindow(benchmark::State& state) {
    StartupFixture fixture;
    int argc = 1;
    char name[] = "bench_startup";
    char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtApplication application(argc, argv);
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);
    backend.OnModalShown([](dlg::Dialog& dialog) { dialog.EndDialog(dlg::IDCANCEL); });
    for (auto _ : state) {
        ConfigDialog window(fixture.parameters);
        window.DoModal();
    }
}
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace
