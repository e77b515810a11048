// A configuration document as text: read from a file or a stream within a
// bound, and parsed as JSON in which no object names a member twice.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pmrctl/config/config_document.h"

namespace config {

// As a .reg file for registry import: a larger document is refused unread.
inline constexpr size_t kMaxDocumentBytes = size_t{64} << 20;

// Reads `file` ("-" for standard input) up to the bound; false with `error`
// ("FILE: why") when it cannot be read or is larger.
bool ReadDocumentText(const std::string& file, std::string& text, std::string& error);

// Parses `text`; false with `error` at the first fault: text that is not
// JSON (pointer empty), or a member name given twice in one object (its
// pointer).
bool ParseDocumentText(std::string_view text, nlohmann::json& out, DocumentError& error);

}  // namespace config
