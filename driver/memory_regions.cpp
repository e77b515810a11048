/*
 * Holds one constant table of dumpable regions per model code and hands it out as a view, which
 * stays valid for the life of the program. The largest size is computed from the same tables, so
 * enlarging a region can raise that limit too.
 */
#include "driver/memory_regions.h"

#include <algorithm>

namespace driver {

namespace {

constexpr uint32_t KiB = 1024;

constexpr MemoryRegion kModelA[] = {
    {0x00000000, 512 * KiB, "dmp", -1},
    {0x00E00000, 256 * KiB, "buf", -1},
    {0x01100000, 4 * KiB, "slm", 1},
};

constexpr MemoryRegion kModelB[] = {
    {0x00000000, 512 * KiB, "dmp", -1},
    {0x00E00000, 256 * KiB, "buf", -1},
    {0x05000000, 4 * KiB, "slm", 1},
};

constexpr MemoryRegion kModelC[] = {
    {0x00000000, 1024 * KiB, "dmp", -1},
    {0x00E00000, 256 * KiB, "buf", -1},
    {0x00400000, 144, "end", -1},
    {0x05000000, 4 * KiB, "slm", 1},
};

}  // namespace

std::span<const MemoryRegion> MemoryRegionsFor(int modelCode) {
    switch (modelCode) {
        case 'A':
            return kModelA;
        case 'B':
            return kModelB;
        case 'C':
            return kModelC;
        default:
            return {};
    }
}

uint32_t LargestRegionBytes() {
    uint32_t largest = 0;
    // A model added to the switch must be added here as well, or its regions do not count. The
    // result is 1048576, from the 1024 KiB region of model C.
    for (int model : {'A', 'B', 'C'})
        for (const MemoryRegion& region : MemoryRegionsFor(model))
            largest = std::max(largest, region.size);
    return largest;
}

}  // namespace driver
