/*
 * Converts between JSON and the configuration structures in both directions. For reading,
 * ReadConfigDocument walks the top level and hands each part to a Reader, whose methods go down
 * one level at a time, pass the JSON pointer along and check a value before storing it. The first
 * fault fills the shared DocumentError, and false travels back up through every caller. For
 * writing, ExportConfig uses the same field names and forms, and writes for each adapter only the
 * parameters that differ from the service level.
 */
#include "pmrctl/config/config_document.h"

#include <array>
#include <cstdio>
#include <set>
#include <vector>

#include "model/lun_map.h"
#include "model/mapping_store.h"
#include "model/mapping_texts.h"
#include "model/parameter_edit.h"
#include "model/registry_paths.h"
#include "pmrctl/config/adapter_addressing.h"

namespace config {

namespace {

using nlohmann::json;

// NT LUNs run from 0 to 255. The same constant bounds the number check and sizes the table of used
// numbers, so a checked number can index that table.
constexpr size_t kMaxNtLuns = 256;

// Why `pmrctl set` would refuse this value, or "": the one rule of the
// parameters' values. The pointer names the parameter, so its name goes.
std::string ParameterRule(const ParameterInfo& info, uint32_t value) {
    // The edit starts from default parameters and sets this one value, so the other values in the
    // document play no part in the verdict.
    ParameterEdit edit(Parameters{});
    std::string why = edit.Set(info.name, std::to_string(value));
    if (why.empty()) why = edit.Check();
    const std::string named = std::string(info.name) + ": ";
    // Cuts the leading name where there is one: for a parameter X, "X: too large" becomes "too
    // large". Other texts are returned whole.
    return why.starts_with(named) ? why.substr(named.size()) : why;
}

// Each check reports its fault and returns false; the readers stop at the first.
class Reader {
  public:
    explicit Reader(DocumentError& error) : m_Error(error) {}

    bool Fail(const std::string& pointer, const std::string& message) {
        // Overwrites whatever was there, so the first fault stands only because every caller
        // returns as soon as a check fails.
        m_Error = {pointer, message};
        return false;
    }

    // An object whose member names are all among `known`.
    bool Object(const json& value, const std::string& pointer,
                std::initializer_list<std::string_view> known) {
        if (!value.is_object()) return Fail(pointer, "not an object");
        for (const auto& [name, member] : value.items()) {
            // Names must match exactly, case included. A misspelt "poll_lists" is thus a fault
            // instead of a member that is quietly ignored.
            bool found = false;
            for (std::string_view k : known) found = found || k == name;
            if (!found) return Fail(pointer + "/" + PointerToken(name), "unknown field");
        }
        return true;
    }

    bool Unsigned(const json& value, const std::string& pointer, uint64_t max, uint64_t& out) {
        // A JSON value built from a signed integer is not of the unsigned kind even when it is
        // positive, so that case is let in separately. Negative numbers, strings and fractions
        // such as 3.0 are refused.
        if (!value.is_number_unsigned() &&
            !(value.is_number_integer() && value.get<int64_t>() >= 0))
            return Fail(pointer, "not a number from 0 to " + std::to_string(max));
        out = value.get<uint64_t>();
        // `max` itself is allowed, so callers with a table of N places pass N - 1.
        if (out > max) return Fail(pointer, "not a number from 0 to " + std::to_string(max));
        return true;
    }

    // 16 hexadecimal digits, upper half first.
    bool Wwn(const json& value, const std::string& pointer, driver::Wwn& out) {
        const auto wwn =
            value.is_string() ? driver::ParseWwpn(value.get<std::string>()) : std::nullopt;
        if (!wwn) return Fail(pointer, "not 16 hexadecimal digits");
        out = *wwn;
        return true;
    }

    bool FcLun(const json& value, const std::string& pointer, scsi::FcLun& out) {
        const auto lun =
            value.is_string() ? scsi::ParseFcLun(value.get<std::string>()) : std::nullopt;
        if (!lun) return Fail(pointer, "not 16 hexadecimal digits");
        out = *lun;
        return true;
    }

    bool Parameters(const json& value, const std::string& pointer, ParameterValues& out) {
        if (!value.is_object()) return Fail(pointer, "not an object");
        for (const auto& [name, member] : value.items()) {
            const std::string at = pointer + "/" + PointerToken(name);
            const ParameterInfo* info = FindParameterAnyCase(name);
            if (info == nullptr) return Fail(at, "unknown field: no parameter has this name");
            // Names match in any case, so two different JSON names can mean one parameter. The
            // test is on the catalogue entry and catches that pair, where comparing the spelling
            // would not.
            if (out.contains(info)) return Fail(at, "names " + std::string(info->name) + " twice");
            uint64_t number = 0;
            // The limit of UINT32_MAX means the casts to uint32_t below lose nothing.
            if (!Unsigned(member, at, UINT32_MAX, number)) return false;
            const std::string why = ParameterRule(*info, uint32_t(number));
            if (!why.empty()) return Fail(at, why);
            out[info] = uint32_t(number);
        }
        return true;
    }

    bool PollList(const json& value, const std::string& pointer, std::vector<uint32_t>& out) {
        if (!value.is_array()) return Fail(pointer, "not an array");
        if (value.size() > size_t(kMaxPollEntries))
            return Fail(pointer, "more than " + std::to_string(kMaxPollEntries) + " addresses");
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string at = pointer + "/" + std::to_string(i);
            // A value that is not a string becomes empty text and fails the digit test with the
            // same message.
            const std::string text = value[i].is_string() ? value[i].get<std::string>() : "";
            // Refuses signs, spaces and a "0x" prefix as well as more than eight digits.
            // ParsePollEntry's result is dereferenced below on the strength of this test.
            const bool digits =
                !text.empty() && text.size() <= 8 &&
                text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (!digits) return Fail(at, "not an address of 1 to 8 hexadecimal digits");
            out.push_back(*ParsePollEntry(text));
        }
        return true;
    }

    // Takes the string "disabled" or an array. An empty array is an enabled map without entries,
    // which is not the same as leaving "lun_map" out: applied to a kept binding, it deletes the
    // stored entries.
    bool LunMap(const json& value, const std::string& pointer, LunMapConfig& out) {
        if (value.is_string() && value.get<std::string>() == "disabled") {
            out.disabled = true;
            return true;
        }
        if (!value.is_array()) return Fail(pointer, "neither \"disabled\" nor an array of LUNs");
        if (value.size() > kLunMapMaxEntries)
            return Fail(pointer, "more than " + std::to_string(kLunMapMaxEntries) + " LUNs");
        // Both sides of a map must be unique: FC LUNs are 64-bit keys and need a set, while NT
        // LUNs are few enough for a table of flags.
        std::set<uint64_t> fcLuns;
        std::array<bool, kMaxNtLuns> used{};
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string at = pointer + "/" + std::to_string(i);
            if (!Object(value[i], at, {"fc_lun", "nt_lun"})) return false;
            if (!value[i].contains("fc_lun")) return Fail(at + "/fc_lun", "missing");
            if (!value[i].contains("nt_lun")) return Fail(at + "/nt_lun", "missing");
            LunMapEntryConfig entry;
            uint64_t ntLun = 0;
            if (!FcLun(value[i]["fc_lun"], at + "/fc_lun", entry.fcLun)) return false;
            if (!Unsigned(value[i]["nt_lun"], at + "/nt_lun", kMaxNtLuns - 1, ntLun)) return false;
            if (!fcLuns.insert(entry.fcLun.Key()).second)
                return Fail(at + "/fc_lun", "the map holds this FC LUN twice");
            // Unsigned has already limited ntLun to 255, so the index is within the table.
            if (used[ntLun])
                return Fail(at + "/nt_lun", "NT LUN " + std::to_string(ntLun) + " is used twice");
            used[ntLun] = true;
            entry.ntLun = int(ntLun);
            out.entries.push_back(entry);
        }
        return true;
    }

    // Requires "wwpn" and "scsi_id" in each entry and allows neither to occur twice in the list.
    // ApplyConfig relies on this when it looks up bindings by WWPN.
    bool Bindings(const json& value, const std::string& pointer, std::vector<BindingConfig>& out) {
        if (!value.is_array()) return Fail(pointer, "not an array");
        std::set<uint64_t> wwpns;
        std::array<bool, kMaxScsiIds> used{};
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string at = pointer + "/" + std::to_string(i);
            if (!Object(value[i], at, {"wwpn", "scsi_id", "lun_map"})) return false;
            if (!value[i].contains("wwpn")) return Fail(at + "/wwpn", "missing");
            if (!value[i].contains("scsi_id")) return Fail(at + "/scsi_id", "missing");
            BindingConfig binding;
            uint64_t scsiId = 0;
            if (!Wwn(value[i]["wwpn"], at + "/wwpn", binding.wwpn)) return false;
            if (!MappingStore::IsBound(binding.wwpn))
                return Fail(at + "/wwpn", "a WWPN of zero names no target");
            if (!Unsigned(value[i]["scsi_id"], at + "/scsi_id", kMaxScsiIds - 1, scsiId))
                return false;
            if (!wwpns.insert(binding.wwpn.Key()).second)
                return Fail(at + "/wwpn", "this target is bound twice");
            if (used[scsiId])
                return Fail(at + "/scsi_id",
                            "SCSI ID " + std::to_string(scsiId) + " is already taken");
            used[scsiId] = true;
            binding.scsiId = int(scsiId);
            if (value[i].contains("lun_map")) {
                // The optional is set before the map is read, so that an empty map is still told
                // apart from one the document does not give.
                binding.lunMap.emplace();
                if (!LunMap(value[i]["lun_map"], at + "/lun_map", *binding.lunMap)) return false;
            }
            out.push_back(std::move(binding));
        }
        return true;
    }

    bool Adapter(const std::string& name, const json& value, AdapterConfig& out) {
        out.name = name;
        // The name is escaped for the pointer but its form is not judged here; AddressAdapters
        // does that against the adapter table.
        out.pointer = "/adapters/" + PointerToken(name);
        if (!Object(value, out.pointer, {"parameters", "poll_list", "bindings"})) return false;
        if (value.contains("parameters")) {
            // An empty "parameters" object still counts as given, and applying it returns every
            // parameter of the adapter to the service level. The same goes for an empty poll list
            // or empty bindings, which clear what is stored.
            out.parameters.emplace();
            if (!Parameters(value["parameters"], out.pointer + "/parameters", *out.parameters))
                return false;
        }
        if (value.contains("poll_list")) {
            out.pollList.emplace();
            if (!PollList(value["poll_list"], out.pointer + "/poll_list", *out.pollList))
                return false;
        }
        if (value.contains("bindings")) {
            out.bindings.emplace();
            if (!Bindings(value["bindings"], out.pointer + "/bindings", *out.bindings))
                return false;
        }
        return true;
    }

  private:
    DocumentError& m_Error;
};

std::string PollText(uint32_t address) {
    char text[16];
    // Pads to six digits, so 0x10200 is written "010200". A larger value takes up to eight digits,
    // which fits the buffer and is the longest the reader accepts.
    std::snprintf(text, sizeof text, "%06X", address);
    return text;
}

nlohmann::ordered_json LunMapJson(const Adapter& adapter, driver::Wwn wwpn) {
    std::vector<std::byte> bytes(kLunMapCapacity);
    // The buffer starts at full capacity and is cut to the length ReadLunMap returns, so that only
    // bytes actually read are decoded.
    bytes.resize(adapter.ReadLunMap(driver::FormatWwnLower(wwpn), bytes));
    const std::vector<LunMapEntry> entries = DecodeLunMap(bytes);
    // Tested before the entries are written out, because the marker is itself stored as entries
    // and would otherwise be exported as a mapping.
    if (IsDisabledMarker(entries)) return "disabled";
    auto list = nlohmann::ordered_json::array();
    for (const LunMapEntry& entry : entries) {
        // An entry flagged deleted maps nothing.
        if (entry.flags & kLunDeleted) continue;
        list.push_back(
            {{"fc_lun", driver::FormatWwn(entry.lunHigh, entry.lunLow)}, {"nt_lun", entry.ntLun}});
    }
    return list;
}

}  // namespace

std::string PointerToken(std::string_view name) {
    // Works in one pass over the input, so the "~" of an escape just written is not escaped again:
    // "a/b~c" becomes "a~1b~0c".
    std::string token;
    for (char c : name) {
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else {
            token += c;
        }
    }
    return token;
}

bool ReadConfigDocument(const json& document, ConfigDocument& out, DocumentError& error) {
    Reader read(error);
    // Clears results of an earlier read. After a fault `out` may hold the parts read so far, so it
    // is of use only when true is returned.
    out = {};
    if (!read.Object(document, "", {"schema_version", "service", "adapters"})) return false;
    // The version may be left out, but one that is given must equal kDocumentVersion.
    if (document.contains("schema_version") && document["schema_version"] != kDocumentVersion)
        return read.Fail("/schema_version", "not " + std::to_string(kDocumentVersion));
    if (document.contains("service")) {
        out.service.emplace();
        if (!read.Parameters(document["service"], "/service", *out.service)) return false;
    }
    if (!document.contains("adapters")) return read.Fail("/adapters", "missing");
    const json& adapters = document["adapters"];
    if (!adapters.is_object()) return read.Fail("/adapters", "not an object");
    // nlohmann::json keeps members sorted by name, so adapters are read in that order and not as
    // the text lists them. With faults in two adapters, the one whose name sorts first is
    // reported.
    for (const auto& [name, value] : adapters.items()) {
        AdapterConfig adapter;
        if (!read.Adapter(name, value, adapter)) return false;
        out.adapters.push_back(std::move(adapter));
    }
    return true;
}

nlohmann::ordered_json ExportConfig(std::span<Adapter* const> adapters,
                                    const ParameterSet& defaults, bool byWwpn) {
    using ordered = nlohmann::ordered_json;
    // An ordered object keeps the order of insertion, here that of the catalogue. All service
    // values are written, so CheckService can compare each of them when the document is applied.
    ordered service = ordered::object();
    for (const ParameterInfo& info : ParameterCatalogue())
        service[std::string(info.name)] = EncodeParameter(info, defaults);
    ordered list = ordered::object();
    for (const Adapter* adapter : adapters) {
        ordered parameters = ordered::object();
        for (const ParameterInfo& info : ParameterCatalogue()) {
            // Values equal to the service level are left out; Stage::Parameters fills them in
            // again from the service level when the document is applied.
            if (!SameParameter(info, *adapter, defaults))
                parameters[std::string(info.name)] = EncodeParameter(info, *adapter);
        }
        ordered polls = ordered::array();
        for (uint32_t address : adapter->Mapping().PollList()) polls.push_back(PollText(address));
        ordered bindings = ordered::array();
        for (const TargetBinding& binding : adapter->Mapping().Bindings()) {
            bindings.push_back({{"wwpn", driver::FormatWwn(binding.wwn)},
                                {"scsi_id", binding.scsiId},
                                {"lun_map", LunMapJson(*adapter, binding.wwn)}});
        }
        // Poll list and bindings are written even when empty, so applying an export also clears
        // entries that the target adapter has beyond it.
        list[byWwpn ? WwpnName(*adapter) : AdapterKeyName(adapter->Bus(), adapter->Slot())] = {
            {"parameters", parameters}, {"poll_list", polls}, {"bindings", bindings}};
    }
    return {{"schema_version", kDocumentVersion}, {"service", service}, {"adapters", list}};
}

}  // namespace config
