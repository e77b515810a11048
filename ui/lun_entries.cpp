/*
 * Builds the text rows of a LUN list and reads the numbers back out of them. A row starts with the
 * FC LUN in 16 characters, then a tab and either the NT LUN or "Deleted", and the inquiry text may
 * follow. The reading functions rely on that fixed width, so both sides must change together.
 */
#include "ui/lun_entries.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "driver/scsi.h"
#include "driver/wwn.h"

namespace {

constexpr size_t kFcLunDigits = 16;
constexpr std::string_view kDeleted = "Deleted";
constexpr int kNtLunDigits = 3;  // NT LUNs are 0-255

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text beyond 255 characters is cut off; vsnprintf still ends the line with a null.
std::string Format(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

std::string Text(std::string_view text) {
    return std::string(text);
}

}  // namespace

const LunInfo* FindLun(const LunTable& luns, uint32_t high, uint32_t low) {
    auto it = std::find_if(luns.begin(), luns.end(),
                           [&](const LunInfo& lun) { return lun.high == high && lun.low == low; });
    return it == luns.end() ? nullptr : &*it;
}

LunInfo* FindLun(LunTable& luns, uint32_t high, uint32_t low) {
    // as_const picks the const overload, without which this would call itself; casting back is
    // valid because the caller's table is not const.
    return const_cast<LunInfo*>(FindLun(std::as_const(luns), high, low));
}

const LunInfo* FindLun(const LunTable& luns, std::string_view fcLun) {
    const auto lun = scsi::ParseFcLun(fcLun);
    // Text that does not parse gives null, just like a LUN that is not in the table.
    return lun ? FindLun(luns, lun->high, lun->low) : nullptr;
}

LunInfo* FindLun(LunTable& luns, std::string_view fcLun) {
    return const_cast<LunInfo*>(FindLun(std::as_const(luns), fcLun));
}

std::string LunText(uint32_t high, uint32_t low) {
    return scsi::FormatFcLun({high, low});
}

std::string StoredEntry(const LunMapEntry& entry, const LunInfo* found) {
    // The deleted flag wins over the inquiry and the NT LUN, so neither is shown.
    if (entry.flags & kLunDeleted) return Format("%08X%08X\tDeleted", entry.lunHigh, entry.lunLow);
    const std::string inquiry = found != nullptr ? found->inquiry.value_or("") : "";
    return Format("%08X%08X\t%3d\t%s", entry.lunHigh, entry.lunLow, int(entry.ntLun),
                  inquiry.c_str());
}

std::string MappedEntry(std::string_view fcLun, int ntLun, const LunInfo* found) {
    const std::string lun = Text(fcLun);
    // Shorter LUN text is padded on the left, which keeps the tab after the 16th character.
    if (found == nullptr) return Format("%16s\t%3d", lun.c_str(), ntLun);
    return Format("%16s\t%3d\t%s", lun.c_str(), ntLun, found->inquiry.value_or("").c_str());
}

std::string DeletedEntry(std::string_view fcLun) {
    return Format("%16s\tDeleted", Text(fcLun).c_str());
}

std::string EntryFcLun(std::string_view entry) {
    return Text(entry.substr(0, kFcLunDigits));
}

bool IsDeletedEntry(std::string_view entry) {
    return entry.find(kDeleted) != std::string_view::npos;
}

// Gives -1 for a deleted or too short row and where no digit follows the blanks. For
// "0005000000000000", a tab and "  7", it skips the tab and both spaces and returns 7.
int EntryNtLun(std::string_view entry) {
    if (IsDeletedEntry(entry) || entry.size() <= kFcLunDigits) return -1;
    std::string_view rest = entry.substr(kFcLunDigits);
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return -1;
    int value = 0;
    int digits = 0;
    // Stops at the first non-digit, normally the tab before the inquiry text; the three-digit
    // limit keeps the value at 999 or below.
    for (size_t i = start;
         i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && digits < kNtLunDigits;
         ++i, ++digits) {
        value = value * 10 + (rest[i] - '0');
    }
    return digits == 0 ? -1 : value;
}
