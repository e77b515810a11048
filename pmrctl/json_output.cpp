/*
 * Builds and prints the JSON documents of the commands; Print stamps each with the schema version,
 * and failures pass through it too.
 */
#include "pmrctl/json_output.h"

#include <iostream>

namespace pmrctl {

namespace {

// Off until UseFailureJson turns it on, so callers may report every failure without asking first.
bool failureJson = false;

nlohmann::json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

void UseFailureJson(bool on) {
    failureJson = on;
}

nlohmann::json FailureJson(const std::string& message, const FailureDetail& detail) {
    return {{"message", message},
            {"pointer", TextOrNull(detail.pointer)},
            {"request", TextOrNull(detail.request)},
            {"code", detail.code ? nlohmann::json(*detail.code) : nlohmann::json(nullptr)}};
}

void Print(nlohmann::json document) {
    document["schema_version"] = kSchemaVersion;
    std::cout << document.dump(2, ' ', true) << "\n";
}

void PrintFailureJson(const std::string& message, const FailureDetail& detail) {
    if (!failureJson) return;
    Print({{"error", FailureJson(message, detail)}});
    // Pushes the document out at once, as the command is about to fail.
    std::cout.flush();
}

}  // namespace pmrctl
