// What the two LUN mapping dialogs share: the LUNs discovered on a target,
// the set of NT LUNs taken, and the entry texts of the LUN map list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/lun_map.h"
#include "model/lun_map_rules.h"  // the NT LUNs taken

// One LUN the target reported.
struct LunInfo {
    uint32_t high = 0;                   // FC LUN bytes 0-3
    uint32_t low = 0;                    // FC LUN bytes 4-7
    std::optional<std::string> inquiry;  // vendor, product and revision (28 characters)
    bool mapped = false;                 // has an entry in the list; "Add" does not offer it
};

using LunTable = std::vector<LunInfo>;

// The discovered LUN of an FC LUN text (two halves of at most 8 hexadecimal
// digits, upper first); null when the text is not one or no LUN matches.
const LunInfo* FindLun(const LunTable& luns, std::string_view fcLun);
LunInfo* FindLun(LunTable& luns, std::string_view fcLun);
const LunInfo* FindLun(const LunTable& luns, uint32_t high, uint32_t low);
LunInfo* FindLun(LunTable& luns, uint32_t high, uint32_t low);

// "%08x%08x": how the add list and deleted entries write an FC LUN.
std::string LunText(uint32_t high, uint32_t low);

// Entries of the list. A stored entry: "%08X%08X\t%3d\t%s", or
// "%08X%08X\tDeleted" when it carries the deleted flag.
std::string StoredEntry(const LunMapEntry& entry, const LunInfo* found);
// Made in the dialog: "%16s\t%3d\t%s" with the found LUN's inquiry text, or
// "%16s\t%3d" when the LUN was not discovered.
std::string MappedEntry(std::string_view fcLun, int ntLun, const LunInfo* found);
// "%16s\tDeleted".
std::string DeletedEntry(std::string_view fcLun);
inline constexpr const char* kLunMappingDisabledEntry = "Lun Mapping Disabled";

// Readers of an entry: the FC LUN is its first 16 characters; the NT LUN the
// decimal number after the blanks and tabs that follow, -1 for an entry that
// says "Deleted" or holds no number.
std::string EntryFcLun(std::string_view entry);
bool IsDeletedEntry(std::string_view entry);
int EntryNtLun(std::string_view entry);
