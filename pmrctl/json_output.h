// What pmrctl prints with --json: one document a command, an object with its
// "schema_version" (docs/schema holds each one's JSON Schema). A failure is
// {"schema_version": 1, "error": {"message", "pointer", "request", "code"}}
// beside its line on standard error; the exit code stays the command's. A
// command whose change is stored but refused by the driver prints its one
// result document with the same "error" member added (see DriverOutcome).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pmrctl {

// The version of every document pmrctl prints with --json.
inline constexpr int kSchemaVersion = 1;

// Where a failure lies, when known: a JSON pointer into the document read,
// the driver request that failed and the code it gave.
struct FailureDetail {
    std::string pointer;
    std::string request;
    std::optional<long> code;
};

// A failure at a place of the document read.
inline FailureDetail AtPointer(const std::string& pointer) {
    FailureDetail detail;
    detail.pointer = pointer;
    return detail;
}

// Set once by main from the command line.
void UseFailureJson(bool on);

// The "error" member's value.
nlohmann::json FailureJson(const std::string& message, const FailureDetail& detail = {});

// A result document with its "schema_version"; ASCII only: a character
// beyond it is written as a \uXXXX escape.
void Print(nlohmann::json document);

// Prints the failure's document when --json was given; nothing otherwise.
void PrintFailureJson(const std::string& message, const FailureDetail& detail = {});

}  // namespace pmrctl
