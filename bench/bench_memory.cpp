// The Memory Dump window: Dump to File of a model 'C' adapter over the
// daemon's socket, and Reload of 0x10000 bytes into the list (the model
// alone and under the offscreen Qt view), each beside its floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_fabric.h"
#include "bench/beside_floor.h"
#include "driver/memory_lines.h"
#include "driver/memory_regions.h"
#include "driver/records.h"
#include "model/adapter.h"
#include "model/registry_paths.h"
#include "platform/device/device.h"
#include "platform/dialog/list_box.h"
#include "platform/dialog/qt/qt_application.h"
#include "platform/dialog/qt/qt_backend.h"
#include "platform/dialog/scripted_backend.h"
#include "platform/dialog/templates.h"
#include "platform/registry/registry.h"
#include "resources/resource.h"
#include "tests/support/temp_hive.h"
#include "ui/memory_dump_dialog.h"

namespace {

namespace fs = std::filesystem;

// Calls the window's own handlers directly and times them beside a floor that reads the same
// adapter memory through the device layer. Each benchmark picks its transport first, then attaches
// an adapter in a temporary hive, installs a dialog backend and hands the adapter to the window
// through m_Adapter. After the timing, file sizes or line counts of the two sides are compared,
// and a difference or an empty result is reported as an error.
constexpr uint32_t kReloadCount = 0x10000;  // 4,096 lines

// One model 'C' adapter (1 MiB + 256 KiB + 144 bytes of dump regions).
const char* kFabric = R"({"devices": [{"number": 0, "bus": 1, "slot": 2,
    "identity": {"revision": "0x03826101", "adapter_type": 3}}]})";

// The first call builds both transports, whichever is asked for, and they live until the program
// exits, so the returned reference stays valid across benchmarks.
const bench::Transport& ModelCTransport(bool socket) {
    static bench::Transport inProcess(kFabric, false);
    static bench::Transport overSocket(kFabric, true);
    return socket ? overSocket : inProcess;
}

// On false the benchmark is already marked as failed and the caller must return at once, before it
// attaches an adapter.
bool UseModelC(benchmark::State& state, bool socket) {
    const bench::Transport& transport = ModelCTransport(socket);
    if (!transport.Error().empty()) {
        state.SkipWithError(transport.Error().c_str());
        return false;
    }
    // Needed on each call, because the dump runs over the socket and the reloads run in process.
    transport.Use();
    return true;
}

// The adapter record the window reads through, with its key Bus1Slot2.
struct AdapterFixture {
    AdapterFixture() {
        reg::Key key;
        reg::CreateKey(reg::Key::LocalMachine(), AdapterKeyPath(1, 2), reg::Access::kAll, key);
        // Number 0, bus 1 and slot 2 must match the device in kFabric and the key created above.
        adapter.Attach(0, 1, 2);
    }
    TempHive hive;
    ParameterSet defaults;
    // Declared after defaults, which its initializer uses; members are built in declaration order.
    Adapter adapter{defaults};
};

// A short write counts as failure. close stands on the left of && so that the descriptor is
// released even then, and its own error fails the call too. O_TRUNC lets repeated runs replace a
// file instead of leaving an old tail.
bool WriteFile(const std::string& path, const std::byte* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && ok;
}

uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
    return total;
}

// Dump to File as the window runs it (file-save dialog answered by a script).
// Floor: the same ReadMemory requests straight through the device layer, each
// region's bytes written to its own file.
void BM_DumpToFileModelC(benchmark::State& state) {
    if (!UseModelC(state, true)) return;
    AdapterFixture fixture;
    dlg::ScriptedBackend script;
    dlg::BackendScope scope(script);
    // Never created as a window: the handler is called on the bare object, so no templates are
    // loaded here.
    MemoryDumpDialog window;
    window.m_Adapter = &fixture.adapter;
    const fs::path dir = fs::path(fixture.hive.Dir());
    // Separate folders keep the two sets of files apart, and apart from the hive's own files in
    // the parent folder, when their sizes are summed.
    fs::create_directory(dir / "window");
    fs::create_directory(dir / "floor");
    const std::string chosen = (dir / "window" / "hba.dmp").string();

    uint32_t error = 0;
    dev::Device device = dev::Device::Open("\\\\.\\pmrport_0:", error);
    const auto regions = driver::MemoryRegionsFor('C');
    // One buffer for each region that applies, in region order, allocated before the timing. The
    // floor's loop must use the same test, or its index would point at the wrong buffer.
    std::vector<std::vector<std::byte>> buffers;
    for (const driver::MemoryRegion& region : regions)
        if (driver::RegionApplies(region, -1)) buffers.emplace_back(region.size);

    bench::RunBesideFloors(
        state, [&] { window.OnDumpToFile(); },
        {{"read_write",
          [&] {
              size_t i = 0;
              for (const driver::MemoryRegion& region : regions) {
                  if (!driver::RegionApplies(region, -1)) continue;
                  // The request takes a start address and a count of 32-bit words, hence the
                  // division: 256 KiB would be asked for as 65,536 words.
                  const uint32_t input[2] = {region.address, region.size / 4};
                  device.Control(driver::kReadMemory, std::as_bytes(std::span(input)), buffers[i]);
                  WriteFile((dir / "floor" / (std::string("hba.") + region.extension)).string(),
                            buffers[i].data(), region.size);
                  // Advances past applicable regions only, since skipped ones have no buffer.
                  ++i;
              }
          }}},
        [&] { script.OnFileSave(chosen); });
    if (FolderBytes(dir / "window") != FolderBytes(dir / "floor"))
        state.SkipWithError("the window and the floor wrote different bytes");
    state.counters["bytes"] = double(FolderBytes(dir / "window"));
    // Two empty folders would pass the comparison above, so an empty dump is caught separately.
    if (FolderBytes(dir / "window") == 0) state.SkipWithError("nothing was dumped");
}
BENCHMARK(BM_DumpToFileModelC)->Apply(bench::Repeated);

// Reload of 0x10000 bytes from offset 0 into the list. Floor: the same read
// and the same lines formatted, without a list.
void ReloadBesideFormatting(benchmark::State& state, MemoryDumpDialog& window, Adapter& adapter) {
    // The caller must have created the window already, because its controls are filled and read
    // here, and destroys it afterwards.
    window.m_Adapter = &adapter;
    window.SetDlgItemText(IDC_MEMORY_OFFSET, "0");
    // The field is read as hexadecimal, so this is kReloadCount: 0x10000 = 65,536 bytes, or 4,096
    // lines of 16 bytes. The two must change together.
    window.SetDlgItemText(IDC_MEMORY_COUNT, "10000");
    size_t formatted = 0;
    bench::RunBesideFloors(state, [&] { window.OnReload(); },
                           {{"read_format", [&] {
                                 auto lines =
                                     driver::ReadMemoryLines(adapter.Device(), 0, kReloadCount);
                                 // A failed read counts as no lines.
                                 formatted = lines ? lines->size() : 0;
                                 benchmark::DoNotOptimize(lines);
                             }}});
    // Read after many reloads but compared with one floor run, so it matches only if a reload
    // replaces the old lines instead of adding to them.
    const int shown = window.Item<dlg::ListBox>(IDC_MEMORY_LIST)->GetCount();
    if (size_t(shown) != formatted || shown == 0)
        state.SkipWithError("the list and the floor differ");
    state.counters["lines"] = shown;
}

void BM_ReloadIntoTheListModel(benchmark::State& state) {
    if (!UseModelC(state, false)) return;
    AdapterFixture fixture;
    dlg::UseTemplates(&dlg::Resources());
    dlg::ScriptedBackend script;
    dlg::BackendScope scope(script);
    MemoryDumpDialog window;
    window.Create();
    ReloadBesideFormatting(state, window, fixture.adapter);
    // Done while the backend scope is still in force; the locals are then destroyed in reverse
    // order.
    window.DestroyWindow();
}
BENCHMARK(BM_ReloadIntoTheListModel)->Apply(bench::Repeated);

void BM_ReloadIntoTheListQt(benchmark::State& state) {
    if (!UseModelC(state, false)) return;
    AdapterFixture fixture;
    // Must be set before the application object below is constructed, which is when Qt reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dlg::UseTemplates(&dlg::Resources());
    // Declared before the backend and the window, so it is destroyed after both.
    dlg::qt::QtApplication application("bench_memory");
    dlg::qt::QtBackend backend(&dlg::Resources());
    dlg::BackendScope scope(backend);
    MemoryDumpDialog window;
    window.Create();
    // Shown before the timing starts, so that the reloads work on a visible list and opening it is
    // not measured.
    window.ShowWindow(dlg::SW_SHOW);
    ReloadBesideFormatting(state, window, fixture.adapter);
    window.DestroyWindow();
}
BENCHMARK(BM_ReloadIntoTheListQt)->Apply(bench::Repeated);

}  // namespace
