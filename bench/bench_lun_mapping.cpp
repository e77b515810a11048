// The LUN mapping dialogs: "Lun Mapping" opened on a target with 1,023 LUNs
// over the daemon's socket, beside the same 1,024 pass-through requests sent
// bare on that socket; "MAP LUN" opened in add mode on those 1,023 LUNs, as
// a model and as an offscreen Qt window, beside filling its rows into a list
// view that no window shows.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "bench/pass_through_floor.h"
#include "driver/records.h"
#include "model/adapter.h"
#include "model/init_globals.h"
#include "model/lun_map.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"
#include "platform/device/device.h"
#include "platform/dialog/backend.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/list_view.h"
#include "platform/dialog/qt/dialog_view.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/scripted_backend.h"
#include "platform/dialog/templates.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "tests/support/temp_hive.h"
#include "ui/lun_mapping.h"
#include "ui/select_lun.h"

namespace {

// Times a dialog from construction to the return of DoModal, beside a floor that does the core of
// the same work without it. A backend callback runs while the dialog is shown, notes how many rows
// it holds and ends it, so the run never waits for input. The counts are local variables captured
// by reference and are compared once RunBesideFloors has returned. A mismatch turns the result
// into an error, since the two times could not be set against each other.
constexpr int kScsiId = 3;
constexpr int kStoredEntries = 16;

// A hive with the adapter key of the benchmarks' device, the LUN target bound
// at SCSI ID 3 and a stored map of 16 of its LUNs.
struct LunHive {
    LunHive() {
        reg::Key service;
        reg::CreateKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service);
        reg::SetDword(service, "Start", 1);
        reg::Key scsiMap;
        reg::CreateKey(reg::Key::LocalMachine(),
                       AdapterKeyPath(bench::kBus, bench::kSlot) + "\\ScsiMap", reg::Access::kAll,
                       scsiMap);
        const std::string wwn = bench::NodeWwpnText(bench::kLunTarget);
        // The binding is a value named by the target's WWPN text with the SCSI ID as its data. The
        // LUN map is stored under the same text behind "LunMapping", so both must use one
        // spelling.
        reg::SetDword(scsiMap, wwn, kScsiId);
        std::vector<LunMapEntry> map;
        // Entry n pairs the LUN word n << 16 with the byte n: entry 5 holds 0x00050000 and 5. The
        // byte cast keeps kStoredEntries to at most 256 distinct values.
        for (int n = 0; n < kStoredEntries; ++n)
            map.push_back({0, uint32_t(n) << 16, uint8_t(n), 0, 0});
        reg::SetValue(scsiMap, "LunMapping" + wwn, reg::kBinary, EncodeLunMap(map));
        reg::FlushKey(service);
        // Comes last because it reads the service key written above.
        InitGlobals(parameters);
    }

    TempHive hive;
    ParameterSet parameters;
};

void BM_OpenLunMapping(benchmark::State& state) {
    if (!bench::UseTransport(state)) return;
    LunHive fixture;
    Adapter adapter(fixture.parameters);
    adapter.Attach(0, bench::kBus, bench::kSlot);
    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    dlg::UseTemplates(&dlg::Resources());
    dlg::ScriptedBackend script;
    // Declared after script, so the scope ends before the backend it refers to is destroyed.
    dlg::BackendScope scope(script);

    const uint32_t fcId = bench::NodeFcId(bench::kLunTarget);
    // A REPORT LUNS reply has an 8-byte header and 8 bytes for each LUN, so 1,023 LUNs fill 8 +
    // 1,023 * 8 = 8,192 bytes exactly. More LUNs would need a larger size here and in data.
    const auto report = bench::PassThroughRecord(fcId, bench::kReportLuns, 8192);
    auto inquiry = bench::PassThroughRecord(fcId, bench::kInquiry, 256);
    std::array<std::byte, 76> reply;
    std::vector<std::byte> data(8192);
    size_t discovered = 0;
    size_t entries = 0;
    size_t sent = 0;
    bench::RunBesideFloors(
        state,
        [&] {
            LunMapping dialog(true, true);
            dialog.SetAdapter(adapter);
            dialog.SetTarget(kScsiId, bench::NodeWwpnText(bench::kLunTarget), fcId);
            dialog.DoModal();
        },
        {{"bytes",
          [&] {
              // Reset on each run, so the check below sees the requests of one run and not a
              // running sum.
              sent = 0;
              if (device.Control(driver::kScsiPassThrough, report, reply, data).ok) ++sent;
              for (int lun = 0; lun < bench::kReportedLuns; ++lun) {
                  // One INQUIRY record serves the whole loop; just the LUN word at byte 8 is
                  // rewritten. LUN 5 becomes 0x00050000, stored little-endian as 00 00 05 00.
                  byte_order::StoreLe32(&inquiry[8], uint32_t(lun) << 16);
                  if (device
                          .Control(driver::kScsiPassThrough, inquiry, reply,
                                   std::span(data).first(256))
                          .ok) {
                      ++sent;
                  }
              }
              benchmark::DoNotOptimize(data.data());
          }}},
        [&] {
            // The handler is registered in the preparation step, outside the timed lambda. Its
            // cast relies on IDD_LUN_MAPPING being opened here by LunMapping alone.
            script.OnDialog(IDD_LUN_MAPPING, [&](dlg::Dialog& d) {
                // The discovered LUNs are let go when the window is destroyed.
                discovered = static_cast<LunMapping&>(d).Luns().size();
                // This list holds the stored map, so 16 rows are expected here and not 1,023.
                entries = size_t(d.Item<dlg::ListBox>(IDC_LUN_LIST)->GetCount());
                d.EndDialog(dlg::IDOK);
            });
        });
    // The one extra request is the REPORT LUNS: 1,023 inquiries + 1 = 1,024. Failed requests are
    // not counted, so they show up here too.
    if (discovered != size_t(bench::kReportedLuns) || sent != discovered + 1 ||
        entries != size_t(kStoredEntries)) {
        state.SkipWithError("the dialog and the floor did not do the same work");
    }
    state.counters["luns"] = double(discovered);
    state.counters["requests"] = double(sent);
}
BENCHMARK(BM_OpenLunMapping)->ArgName("socket")->Arg(1)->Apply(bench::Repeated);

// The 1,023 LUNs as discovery leaves them, none mapped.
LunTable ReportedLuns() {
    LunTable luns;
    for (int n = 0; n < bench::kReportedLuns; ++n)
        luns.push_back({uint32_t(n) << 16, 0, "PELMAR  QX DISK         1.00", false});
    return luns;
}

// Floor: the same rows filled into a list view that no window shows.
int FillRowsWithoutView(const LunTable& luns) {
    dlg::ControlTemplate tmpl;
    tmpl.id = IDC_LUN_LIST;
    tmpl.kind = dlg::ControlKind::kListView;
    // Built from a bare template with no owning dialog; id and kind are the fields set.
    dlg::ListView rows(nullptr, tmpl);
    rows.InsertColumn(0, "Fibre Channel Lun", dlg::LVCFMT_LEFT, 160);
    rows.InsertColumn(1, "Inquiry Data", dlg::LVCFMT_LEFT, 200);
    int row = 0;
    for (const LunInfo& lun : luns) {
        rows.InsertItem(row, LunText(lun.high, lun.low));
        // A LUN without inquiry data still gets a row, with an empty second cell.
        rows.SetItemText(row, 1, lun.inquiry.value_or(""));
        ++row;
    }
    return rows.GetItemCount();
}

// One SelectLun in add mode, ended by the backend as soon as it is shown.
void OpenSelectLun(const LunTable& luns) {
    // Both start empty for each dialog and are declared before it, so they outlive it. What the
    // dialog leaves in result is dropped.
    UsedNtLuns used;
    SelectLunResult result;
    SelectLun dialog(luns);
    dialog.Prepare(std::nullopt, -1, used, result);
    dialog.DoModal();
}

// shownRows must stay a reference: the caller's callback writes it during the run, and a copy
// would still hold 0 at the check. prepare may be empty, as the Qt benchmark passes it.
void SelectLunBesideFloor(benchmark::State& state, const std::function<void()>& prepare,
                          const int& shownRows) {
    // Built once outside the timed code and shared by the dialog and the floor.
    const LunTable luns = ReportedLuns();
    int floorRows = 0;
    bench::RunBesideFloors(
        state, [&] { OpenSelectLun(luns); },
        {{"rows", [&] { floorRows = FillRowsWithoutView(luns); }}}, prepare);
    if (shownRows != bench::kReportedLuns || floorRows != shownRows) {
        state.SkipWithError("the dialog and the floor did not fill the same rows");
    }
    state.counters["luns"] = shownRows;
}

int ListViewRows(const dlg::Dialog& d) {
    return d.Item<dlg::ListView>(IDC_LUN_LIST)->GetItemCount();
}

void BM_SelectLunAddModeModel(benchmark::State& state) {
    dlg::UseTemplates(&dlg::Resources());
    dlg::ScriptedBackend script;
    dlg::BackendScope scope(script);
    int shown = 0;
    SelectLunBesideFloor(
        state,
        [&] {
            script.OnDialog(IDD_SELECT_LUN, [&](dlg::Dialog& d) {
                shown = ListViewRows(d);
                d.EndDialog(dlg::IDCANCEL);
            });
        },
        shown);
}
BENCHMARK(BM_SelectLunAddModeModel)->Apply(bench::Repeated);

void BM_SelectLunAddModeQt(benchmark::State& state) {
    // Must precede the application object, because Qt picks its platform plugin when that is
    // constructed. The final 1 overrides a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because the benchmark library can call this function several times, while Qt allows a
    // single application object at a time.
    static dlg::qt::QtApplication application("bench_lun_mapping");
    dlg::UseTemplates(&dlg::Resources());
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);
    int shown = 0;
    // Set once for the whole benchmark, which is why no preparation step is passed below.
    backend.OnModalShown([&](dlg::Dialog& d) {
        // Counts rows in the widget's own model, so the check covers what reached the Qt view and
        // not just the dialog's list. A missing widget or one of another class casts to null and
        // gives 0, which fails the comparison.
        auto* rows =
            qobject_cast<QAbstractItemView*>(dlg::qt::FindView(d)->WidgetFor(IDC_LUN_LIST));
        shown = rows != nullptr ? rows->model()->rowCount() : 0;
        d.EndDialog(dlg::IDCANCEL);
    });
    SelectLunBesideFloor(state, {}, shown);
}
BENCHMARK(BM_SelectLunAddModeQt)->Apply(bench::Repeated);

}  // namespace
