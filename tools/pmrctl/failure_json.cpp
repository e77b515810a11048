/*
 * Prints a failure as a JSON document, depending on a flag for the whole process that
 * UseFailureJson has to set before the first failure is reported.
 */
#include "tools/pmrctl/failure_json.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace {

bool failureJson = false;

// Unknown details become null instead of being left out, so a reader finds the same four keys in
// each document.
nlohmann::json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

void UseFailureJson(bool on) {
    failureJson = on;
}

void PrintFailureJson(const std::string& message, const FailureDetail& detail) {
    if (!failureJson) return;
    const nlohmann::json error = {
        {"message", message},
        {"pointer", TextOrNull(detail.pointer)},
        {"request", TextOrNull(detail.request)},
        {"code", detail.code ? nlohmann::json(*detail.code) : nlohmann::json(nullptr)}};
    std::cout << nlohmann::json{{"error", error}}.dump(2, ' ', true) << std::endl;
}
