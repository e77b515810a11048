// The texts of the main window's poll list and target list and of the SCSI
// ID list, each beside the parser that reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/wwn.h"

// A poll address: "%06X", upper case, at least six digits.
std::string PollEntryText(uint32_t address);
// A poll address as Add Address reads what was typed (at most 19 characters
// are looked at): lower case (0x61 to 0x7F) moved down by 0x20, then 1 to 6
// hexadecimal digits. Nothing when the text is refused.
std::optional<uint32_t> ParsePollAddress(std::string_view typed);
// One hexadecimal number of at most 8 digits with blanks around it; nothing
// for any other text.
std::optional<uint32_t> ParsePollEntry(std::string_view text);

// A binding: "%s\t\t%d %s" of the WWN text, the SCSI ID and the presence text
// ("(Present)" or empty).
std::string TargetEntryText(std::string_view wwn, int scsiId, std::string_view presence);
struct TargetEntry {
    std::string wwnText;  // the first word: the 16 digits as the entry holds them
    driver::Wwn wwn;
    int scsiId = -1;
};
// The first word as a WWN of 16 hexadecimal digits and the decimal SCSI ID
// after it (0-127); what follows the ID is not read. Nothing for any other text.
std::optional<TargetEntry> ParseTargetEntry(std::string_view text);

// A SCSI ID offered for a binding: "%3d", so that text order is number order.
std::string ScsiIdEntryText(int scsiId);
// The number after leading blanks; nothing when there is none.
std::optional<int> ParseScsiIdEntry(std::string_view text);
