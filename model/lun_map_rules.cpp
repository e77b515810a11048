/*
 * Reads a target's stored map into entries and a bitmap of taken NT LUNs, from which free numbers
 * are judged.
 */
#include "model/lun_map_rules.h"

#include <cstddef>

namespace {

constexpr size_t kStoredMapCapacity = 4096 * kLunMapEntrySize;

}  // namespace

StoredLunMap ReadStoredLunMap(const Adapter& adapter, std::string_view wwn) {
    StoredLunMap map;
    std::vector<std::byte> buffer(kStoredMapCapacity);
    const size_t length = adapter.ReadLunMap(wwn, buffer);
    // Decoding the whole zeroed buffer would add thousands of entries for LUN 0.
    map.entries = DecodeLunMap(std::span(buffer).first(length));
    if (IsDisabledMarker(map.entries)) {
        map.disabled = true;
        map.entries.clear();
        return map;
    }
    for (const LunMapEntry& entry : map.entries) map.used.set(entry.ntLun);
    return map;
}

bool NtLunOffered(const UsedNtLuns& used, int ntLun, int keep) {
    // Checked first because bitset::test throws on an index out of range.
    if (ntLun < 0 || ntLun >= kNtLunCount) return false;
    return !used.test(size_t(ntLun)) || ntLun == keep;
}
