/*
 * Builds the texts that show the change history to a person. SetLine joins a set's number, time,
 * user and program with SetSummary and StateNote, while ChangeLine joins a value's place with its
 * images before and after. Places and adapters are both derived from the key path below the
 * service key, matched without regard to ASCII case. The functions keep no state between calls.
 */
#include "model/change_text.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "model/adapter_table.h"
#include "model/registry_paths.h"
#include "platform/bytes/byte_order.h"

namespace {

constexpr size_t kShownBytes = 24;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// The path below the service key; nullopt for a key elsewhere.
std::optional<std::string_view> BelowService(std::string_view keyPath) {
    const std::string_view service = kServiceKeyPath;
    if (!StartsWithNoCase(keyPath, service)) return std::nullopt;
    if (keyPath.size() == service.size()) return std::string_view();
    // The separator is required so that a sibling key whose name merely begins with the service
    // key's is not taken for a key below it. An empty result, in contrast, means the service key
    // itself.
    if (keyPath[service.size()] != '\\') return std::nullopt;
    return keyPath.substr(service.size() + 1);
}

}  // namespace

std::string AdapterOfKey(std::string_view keyPath) {
    const auto below = BelowService(keyPath);
    if (!below || below->empty()) return "";
    // Without a separator, find gives npos and substr takes all the rest, so the adapter's own key
    // works like the keys below it.
    const std::string_view first = below->substr(0, below->find('\\'));
    return ParseAdapterKeyName(first) ? std::string(first) : "";
}

std::string PlaceText(const reg::ChangedValue& value) {
    const auto below = BelowService(value.key);
    std::string place(below ? *below : std::string_view(value.key));
    // A value without a name is an entry for the key itself; a name that is present but empty is
    // the key's default value.
    if (!value.name) return place.empty() ? "(service key)" : place;
    const std::string name = value.name->empty() ? "(default)" : *value.name;
    return place.empty() ? name : place + "\\" + name;
}

std::string ImageText(const reg::ValueImage& image, bool key) {
    if (!image.present) return "(none)";
    if (key) return "key";
    char text[32];
    // The size test guards the four-byte load. A dword of any other length falls through to the
    // hex form with its type number.
    if (image.type == reg::kDword && image.data.size() == 4) {
        std::snprintf(text, sizeof text, "dword:%08x", byte_order::LoadLe32(image.data.data()));
        return text;
    }
    if (image.type == reg::kSz) {
        std::string shown(reinterpret_cast<const char*>(image.data.data()), image.data.size());
        while (!shown.empty() && shown.back() == '\0') shown.pop_back();
        return "\"" + shown + "\"";
    }
    std::string shown =
        image.type == reg::kBinary ? "hex:" : "hex(" + std::to_string(image.type) + "):";
    for (size_t i = 0; i < image.data.size() && i < kShownBytes; ++i) {
        std::snprintf(text, sizeof text, "%s%02x", i ? "," : "", unsigned(image.data[i]));
        shown += text;
    }
    // The full size follows the shortened bytes: 30 bytes show 24 of them and then ",... (30
    // bytes)".
    if (image.data.size() > kShownBytes)
        shown += ",... (" + std::to_string(image.data.size()) + " bytes)";
    return shown;
}

std::string TimeText(int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // Converted as UTC, which the "Z" at the end of the format states.
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string SetSummary(const reg::ChangeSet& set) {
    // The set drops repeats and sorts the names, so an adapter with three changed values appears
    // once; "service" is added after them.
    std::set<std::string> adapters;
    bool service = false;
    for (const reg::ChangedValue& value : set.values) {
        const std::string adapter = AdapterOfKey(value.key);
        if (adapter.empty())
            service = true;
        else
            adapters.insert(adapter);
    }
    std::string places;
    for (const std::string& adapter : adapters) places += (places.empty() ? "" : ", ") + adapter;
    if (service) places += places.empty() ? "service" : ", service";
    // A set may arrive without its values; the count stored with it is used then.
    const size_t count = set.values.empty() ? set.valueCount : set.values.size();
    return places + ": " + std::to_string(count) + (count == 1 ? " value" : " values");
}

std::string ChangeLine(const reg::ChangedValue& value) {
    const bool key = !value.name;
    return PlaceText(value) + ": " + ImageText(value.before, key) + " -> " +
           ImageText(value.after, key);
}

std::string StateNote(const reg::ChangeSet& set) {
    // The state takes precedence over the undoes note, which appears just for a standing set: a
    // pending rollback shows its deadline instead.
    switch (set.state) {
        case reg::SetState::kPending:
            return "  [pending until " + TimeText(set.confirmBy) + "]";
        case reg::SetState::kRolledBack:
            return "  [rolled back by " + std::to_string(set.undoneBy) + "]";
        case reg::SetState::kConfirmed:
            return "  [confirmed]";
        case reg::SetState::kStanding:
            break;
    }
    return set.undoes ? "  [undoes " + std::to_string(set.undoes) + " on]" : "";
}

std::string SetLine(const reg::ChangeSet& set) {
    return std::to_string(set.id) + "  " + TimeText(set.time) + "  " + set.user + "  " +
           set.program + "  " + SetSummary(set) + StateNote(set);
}
