// World wide names for generated fabrics, from the IANA documentation block
// 00-00-5E-00-53 as every fixture's names are: NAA 2, company id 00-00-5E,
// serial 00-53-nn; numbers past 255 count up in the vendor-specific bits.
#pragma once

#include <cstdint>

namespace test_support {

// The port name of generated node n: 220000005E005300 for n = 0.
inline uint64_t DocumentationWwpn(uint32_t n) {
    const uint64_t vendorBits = 0x200 + (n >> 8);  // below 0x1000 for n < 917504
    return (0x2000 | vendorBits) << 48 | uint64_t{0x00005E} << 24 | 0x005300 | (n & 0xFF);
}

}  // namespace test_support
