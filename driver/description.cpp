/*
 * Turns the driver's identity record, or its absence, into a model code and one line of text. An
 * identity long enough to carry the adapter type is looked up by that type, a shorter one by its
 * hardware id. Both kinds of line are formatted into a larger local buffer and then cut to the
 * shared length limit.
 */
#include "driver/description.h"

#include <cstdio>
#include <cstring>

namespace driver {

namespace {

// Formats like the program's fixed-size text buffer: the text ends at the
// first NUL (a revision letter of 0 ends it) and is cut to its longest length.
std::string FitDescription(const char* formatted) {
    std::string text(formatted, strnlen(formatted, kDescriptionMax));
    return text;
}

}  // namespace

Model ModelFromType(uint32_t adapterType) {
    switch (adapterType) {
        case 1:
            return {"A000", 'A'};
        case 2:
            return {"B000", 'B'};
        case 3:
            return {"C000", 'C'};
        case 4:
            // Shares code 'C' with type 3; only the label tells the two apart.
            return {"C50", 'C'};
        default:
            return {"xxxx", 'x'};
    }
}

Model ModelFromHardwareId(uint32_t hardwareId) {
    // The mask drops the top four and the low twelve bits, so 0x11ACC123 matches 0x01ACC000. An id
    // that matches nothing counts as 'C', not as unknown.
    switch (hardwareId & 0x0FFFF000u) {
        case 0x01ACC000u:
            return {"A000", 'A'};
        case 0x00020000u:
            return {"B000", 'B'};
        default:
            return {"C000", 'C'};
    }
}

std::string DescribeIdentity(const IdentityRecord& identity, uint32_t bytes, int bus, int slot,
                             int& modelCode) {
    // One byte per part: 0x01024103 gives major 1, minor 2, letter 'A' and sub 3, printed as
    // "1.02A3". With a space as the letter, the sub-revision is left out.
    uint32_t rev = identity.revision;
    unsigned major = (rev >> 24) & 0xFF;
    unsigned minor = (rev >> 16) & 0xFF;
    int letter = static_cast<int>((rev >> 8) & 0xFF);
    unsigned sub = rev & 0xFF;

    char suffix[8] = "";
    if (letter != ' ') std::snprintf(suffix, sizeof suffix, "%x", sub);

    char text[256];
    if (bytes > 24) {
        Model model = ModelFromType(identity.adapterType);
        modelCode = model.code;
        std::snprintf(text, sizeof text,
                      "Pelmar QX-%s Adapter, Bus %d Slot %d Rev %x.%02x%c%s (Present)", model.label,
                      bus, slot, major, minor, letter, suffix);
    } else {
        Model model = ModelFromHardwareId(identity.hardwareId);
        modelCode = model.code;
        std::snprintf(text, sizeof text,
                      "Pelmar QX-%c000 Adapter, Bus %d Slot %d Rev %x.%02x%c%s (Present)",
                      model.code, bus, slot, major, minor, letter, suffix);
    }
    return FitDescription(text);
}

std::string DescribeWithoutIdentity(int index, int bus, int slot, bool present) {
    char text[256];
    // Without presence the text keeps the space after the slot number.
    std::snprintf(text, sizeof text, "Pelmar QX-A/B/C000 Adapter %d, Bus %d Slot %d %s", index, bus,
                  slot, present ? "(Present)" : "");
    return FitDescription(text);
}

}  // namespace driver
