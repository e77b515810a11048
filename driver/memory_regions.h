// The adapter memory regions worth dumping, by model.
#pragma once

#include <cstdint>
#include <span>

namespace driver {

struct MemoryRegion {
    uint32_t address;
    uint32_t size;          // bytes, a multiple of 4
    const char* extension;  // of the region's dump file
    int variant;            // -1 for any adapter, else only for that adapter variant
};

// The regions of a model code ('A', 'B', 'C'), in dump order; none for any other.
std::span<const MemoryRegion> MemoryRegionsFor(int modelCode);

// The size of the largest region of any model: no adapter holds more
// memory in one piece, so no read asks for more.
uint32_t LargestRegionBytes();

// Whether a region is dumped for an adapter of this variant (-1: not determined).
inline bool RegionApplies(const MemoryRegion& region, int variant) {
    return region.variant == -1 || (variant != -1 && region.variant == variant);
}

}  // namespace driver
