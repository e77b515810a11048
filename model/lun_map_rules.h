// The rules the LUN mapping dialogs follow, for every caller: a target's
// stored map as the dialog reads it, and which NT LUNs may be given.
#pragma once

#include <bitset>
#include <string_view>
#include <vector>

#include "model/adapter.h"
#include "model/lun_map.h"

inline constexpr int kNtLunCount = 256;
using UsedNtLuns = std::bitset<kNtLunCount>;

struct StoredLunMap {
    bool disabled = false;  // LUN mapping switched off for the target
    std::vector<LunMapEntry> entries;
    UsedNtLuns used;  // every entry's NT LUN, a deleted entry's too
};

// The map stored for the target `wwn` (16 hexadecimal digits), read through
// the dialog's buffer of 4096 entries.
StoredLunMap ReadStoredLunMap(const Adapter& adapter, std::string_view wwn);

// "MAP LUN" gives an NT LUN of 0-255 that no entry uses; `keep` (an entry's
// own NT LUN, -1 for none) may be given again.
bool NtLunOffered(const UsedNtLuns& used, int ntLun, int keep = -1);
