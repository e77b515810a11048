// With --json a failure is also a document on standard output,
// {"error": {"message", "pointer", "request", "code"}}, beside its line on
// standard error; the exit code stays the command's.
#pragma once

#include <optional>
#include <string>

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

// Prints the document when --json was given; nothing otherwise.
void PrintFailureJson(const std::string& message, const FailureDetail& detail = {});
