#include "tools/pmrctl/command_support.h"

#include <cstdio>
#include <iostream>
#include <string_view>

#include "model/init_globals.h"
#include "platform/registry/registry.h"

// Control characters, as a name or value of the input may hold them, are
// written as \u escapes so that the line stays one line of plain text.
std::string EscapeControls(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", byte);
        escaped += code;
    }
    return escaped;
}

int Fail(const std::string& message) {
    std::cerr << "pmrctl: " << EscapeControls(message) << "\n";
    return 1;
}

int NotSaved() {
    const std::string reason = reg::LastHiveError();
    return Fail("the hive did not take the change, so nothing was written (" +
                (reason.empty() ? reg::StatusText(reg::kCantWrite) : reason) + ")");
}

std::unique_ptr<Loaded> Load(int& exitCode) {
    auto loaded = std::make_unique<Loaded>();
    if (InitGlobals(loaded->defaults) != 0) {
        // A file that is no hive, or a damaged one, is named with what is wrong.
        if (const std::string hive = reg::LastHiveError(); !hive.empty()) {
            exitCode = Fail(hive);
            return nullptr;
        }
        exitCode = Fail("Driver is not present: the service key of " + reg::HivePath() +
                        " cannot be opened with full access, or its \"Start\" is not 0 or 1");
        return nullptr;
    }
    loaded->table = LoadAdapterTable(loaded->defaults);
    return loaded;
}

Adapter* Find(Loaded& loaded, const std::string& name, int& exitCode) {
    Adapter* adapter = FindAdapter(loaded.table, name);
    if (adapter == nullptr) {
        exitCode = Fail("no adapter " + name + " (see pmrctl adapters; names are BusXSlotY)");
        return nullptr;
    }
    adapter->ReadValues();
    return adapter;
}

LoadedAdapter LoadAdapter(const std::string& name, Needs needs) {
    LoadedAdapter found;
    found.loaded = Load(found.exitCode);
    if (!found.loaded) return found;
    found.adapter = Find(*found.loaded, name, found.exitCode);
    if (found.adapter != nullptr && needs == Needs::kDevice && !found.adapter->Present()) {
        found.exitCode = Fail("adapter " + name + " has no driver device");
        found.adapter = nullptr;
    }
    return found;
}

void Print(const nlohmann::json& value) {
    std::cout << value.dump(2, ' ', true) << "\n";
}
