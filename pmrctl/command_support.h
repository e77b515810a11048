// What every adapter command shares: the failure line, the adapters loaded as
// the window loads them, finding one by name, and JSON output.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "model/adapter_table.h"
#include "model/parameters.h"
#include "platform/device/device.h"
#include "pmrctl/json_output.h"

namespace pmrctl {

// Exit codes: 0 done; 1 refused or failed, nothing changed; 2 a usage
// error; 4 stored in the registry, but the driver refused a request.
inline constexpr int kExitDriverRefused = 4;

// Prints "pmrctl: <message>" on stderr, control characters as \u escapes (and,
// with --json, the error document on stdout); returns 1, the failure exit code.
int Fail(const std::string& message, const FailureDetail& detail = {});
std::string EscapeControls(std::string_view text);
// The failure of a save the hive did not take (a full disk): nothing of it is stored.
int NotSaved();

// After a save: each driver request that was refused, on stderr, with what
// the registry holds, and in `result` (the command's --json document) an
// "error" member naming them, so that the command prints one document:
// {"message", "pointer", "request", "code"} of the first refusal and
// "driver_refusals", [{"request", "code"}] of all. kExitDriverRefused when
// there was one, else 0.
int DriverOutcome(std::span<const DriverRefusal> refusals, nlohmann::json& result);
// A request sent outside a save: its name and result as above.
int DriverOutcome(const std::string& request, const dev::IoResult& result);

// The service defaults and the attached adapters, as the window would have them.
struct Loaded {
    ParameterSet defaults;
    AdapterTable table;
};

// Null, with `exitCode` set after the failure line, when the service key
// cannot be used.
std::unique_ptr<Loaded> Load(int& exitCode);

// The adapter by its name with its values read; null, with `exitCode` set,
// when there is none.
Adapter* Find(Loaded& loaded, const std::string& name, int& exitCode);

// What a command on one adapter needs of it: its key, or its driver device too.
enum class Needs { kKey, kDevice };

// The adapters loaded and the one named found in them; `adapter` is null,
// with `exitCode` set after the failure line, when it cannot be used.
struct LoadedAdapter {
    std::unique_ptr<Loaded> loaded;
    Adapter* adapter = nullptr;
    int exitCode = 0;
};
LoadedAdapter LoadAdapter(const std::string& name, Needs needs);

}  // namespace pmrctl
