// The catalogue of driver parameters: registry name, kind, default and field.
// Reading, decoding, comparing and writing all go through this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/parameters.h"
#include "platform/registry/registry.h"

enum class ParameterKind {
    kFlag,       // non-zero reads as 1; written 0 or 1
    kNumber,     // stored and read unchanged
    kLinkFlags,  // non-zero reads as 2; written 0 or 2
    kMapLuns,    // two flags: MapLuns = non-zero, AutoMapLuns = exactly 1
};

struct ParameterInfo {
    std::string_view name;       // queried and deleted under this name
    std::string_view storeName;  // stored under this name
    ParameterKind kind;
    uint32_t defaultValue;
    uint32_t Parameters::*field;
};

// Every parameter, in the order an adapter save writes them.
std::span<const ParameterInfo> ParameterCatalogue();
const ParameterInfo* FindParameter(std::string_view name);
// The same by a name in any case ("edtov"), as registry value names compare.
const ParameterInfo* FindParameterAnyCase(std::string_view name);

// One value of a read order: a catalogue parameter, or (info null) a value
// read on its own ("OEMCode" of the service key, the poll list "DidPollList").
struct ReadStep {
    std::string_view name;
    const ParameterInfo* info;
};

// The orders in which the service key and an adapter key are read.
std::span<const ReadStep> ServiceReadOrder();
std::span<const ReadStep> AdapterReadOrder();

// Decodes a stored 32-bit value into its field(s).
void DecodeParameter(const ParameterInfo& info, uint32_t stored, Parameters& into);
// Copies the field(s) of `from` into `into`.
void CopyParameter(const ParameterInfo& info, const Parameters& from, Parameters& into);
bool SameParameter(const ParameterInfo& info, const Parameters& a, const Parameters& b);
// The value an adapter key stores for the field(s).
uint32_t EncodeParameter(const ParameterInfo& info, const Parameters& from);

// Queries one parameter of `key` and decodes it; false (and nothing changed)
// when the value is missing, not REG_DWORD or longer than 4 bytes.
bool ReadParameter(const reg::Key& key, const ParameterInfo& info, Parameters& into);
