// "Select World Wide Name" opening on an adapter whose 52,428 nodes (the
// largest node list) are all present, unmapped targets in no particular
// order: the dialog model alone (scripted) and its offscreen Qt window, each
// beside the floor of one read of the node list and one sort of the 52,428
// WWPNs as numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/beside_floor.h"
#include "driver/records.h"
#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/scripted_backend.h"
#include "platform/dialog/templates.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "sim/simulator.h"
#include "tests/support/temp_hive.h"
#include "ui/select_wwn.h"

namespace {

constexpr uint32_t kNodes = 52428;

// One attached adapter (Bus1Slot2) whose device lists kNodes nodes with WWPNs
// in the documentation block, shuffled.
struct SelectWwnFixture {
    SelectWwnFixture() {
        reg::Key service, key;
        reg::CreateKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
        reg::SetDword(service, "Start", 0);
        reg::CreateKey(service, AdapterKeyName(1, 2), reg::Access::kAll, key);
        reg::FlushKey(service);

        std::vector<uint32_t> order(kNodes);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        sim::DeviceSpec device;
        device.bus = 1;
        device.slot = 2;
        device.identity.revision = 0x03826101;
        for (uint32_t n : order) {
            sim::Node node;
            node.wwpn = 0x210000005E000000ull | (uint64_t{0x53} << 16) | n;
            node.fcId = 0x010000 + n;
            device.nodes.push_back(node);
        }
        sim::Fabric fabric;
        fabric.devices.push_back(std::move(device));
        simulator = std::make_shared<sim::Simulator>(std::move(fabric));
        simulator->SetJournaling(false);
        dev::UseProvider(sim::MakeInProcessProvider(simulator));
        InitGlobals(parameters);
        adapter = std::make_unique<Adapter>(parameters);
        adapter->Attach(0, 1, 2);
        dlg::UseTemplates(&dlg::Resources());
    }
    ~SelectWwnFixture() { dev::UseProvider(nullptr); }

    // Floor: one read of the node list and one sort of its WWPNs.
    std::vector<uint64_t> ReadAndSort() {
        adapter->Device().RefreshNodeList();
        std::vector<uint64_t> wwpns;
        wwpns.reserve(adapter->Device().Nodes().size());
        for (const driver::NodeRecord& node : adapter->Device().Nodes())
            wwpns.push_back(driver::NodeWwpn(node).Key());
        std::sort(wwpns.begin(), wwpns.end());
        return wwpns;
    }

    // Opens the dialog (the backend in use ends it once shown); the target
    // list is only read by OK.
    void Open() {
        SelectWwn select(false);
        select.SetAdapter(*adapter);
        select.DoModal();
    }

    TempHive hive;
    std::shared_ptr<sim::Simulator> simulator;
    ParameterSet parameters;
    std::unique_ptr<Adapter> adapter;
};

std::vector<std::string> Items(const dlg::Dialog& dialog) {
    std::vector<std::string> items;
    const auto* list = dialog.Item<dlg::ListBox>(IDC_NODE_LIST);
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetText(i));
    return items;
}

// Both sides must list the same nodes in the same order: the floor's WWPNs
// begin the dialog's rows.
bool SameWork(benchmark::State& state, const std::vector<std::string>& shown,
              const std::vector<uint64_t>& floor) {
    bool same = shown.size() == kNodes && floor.size() == kNodes;
    for (size_t i = 0; same && i < kNodes; ++i)
        same = shown[i].starts_with(
            driver::FormatWwn(driver::Wwn{uint32_t(floor[i] >> 32), uint32_t(floor[i])}));
    if (same) return true;
    state.SkipWithError("the dialog and its floor did not list the same nodes");
    return false;
}

void BM_SelectWwnModel(benchmark::State& state) {
    SelectWwnFixture fixture;
    dlg::ScriptedBackend script;
    dlg::BackendScope scope(script);
    std::vector<std::string> shown;
    auto answer = [&](bool keep) {
        script.OnDialog(IDD_SELECT_WWN, [&shown, keep](dlg::Dialog& d) {
            if (keep) shown = Items(d);
            d.EndDialog(dlg::IDCANCEL);
        });
    };
    answer(true);
    fixture.Open();
    if (!SameWork(state, shown, fixture.ReadAndSort())) return;
    bench::RunBesideFloors(
        state, [&] { fixture.Open(); },
        {{"read_sort", [&] { benchmark::DoNotOptimize(fixture.ReadAndSort().data()); }}},
        [&] { answer(false); });
    state.counters["nodes"] = double(shown.size());
}
BENCHMARK(BM_SelectWwnModel)->Apply(bench::Repeated);

void BM_SelectWwnQtView(benchmark::State& state) {
    SelectWwnFixture fixture;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dlg::qt::QtApplication application("bench_select_wwn");
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);
    std::vector<std::string> shown;
    backend.OnModalShown([&](dlg::Dialog& d) {
        if (shown.empty()) shown = Items(d);
        d.EndDialog(dlg::IDCANCEL);
    });
    fixture.Open();
    if (!SameWork(state, shown, fixture.ReadAndSort())) return;
    bench::RunBesideFloors(
        state, [&] { fixture.Open(); },
        {{"read_sort", [&] { benchmark::DoNotOptimize(fixture.ReadAndSort().data()); }}});
    state.counters["nodes"] = double(shown.size());
}
BENCHMARK(BM_SelectWwnQtView)->Apply(bench::Repeated);

}  // namespace
