// "Select World Wide Name" opening on an adapter whose 52,428 nodes (the
// largest node list) are all present, unmapped targets in no particular
// order: the dialog model alone (scripted) and its offscreen Qt window, each
// beside the floor of one walk of NextMappableNode and one sort of the texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/beside_floor.h"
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

    // Floor: the walk the dialog makes and one sort of what it found.
    std::vector<std::string> WalkAndSort() {
        std::vector<std::string> texts;
        std::string text;
        for (int index = 0; adapter->NextMappableNode(false, index, text); ++index) {
            texts.push_back(text);
        }
        std::sort(texts.begin(), texts.end());
        return texts;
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

// Both sides must list the same nodes in the same order.
bool SameWork(benchmark::State& state, const std::vector<std::string>& shown,
              const std::vector<std::string>& floor) {
    if (shown.size() == kNodes && shown == floor) return true;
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
    if (!SameWork(state, shown, fixture.WalkAndSort())) return;
    bench::RunBesideFloors(
        state, [&] { fixture.Open(); },
        {{"walk_sort", [&] { benchmark::DoNotOptimize(fixture.WalkAndSort().data()); }}},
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
    if (!SameWork(state, shown, fixture.WalkAndSort())) return;
    bench::RunBesideFloors(
        state, [&] { fixture.Open(); },
        {{"walk_sort", [&] { benchmark::DoNotOptimize(fixture.WalkAndSort().data()); }}});
    state.counters["nodes"] = double(shown.size());
}
BENCHMARK(BM_SelectWwnQtView)->Apply(bench::Repeated);

}  // namespace
