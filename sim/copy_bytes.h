// Copying between answer buffers.
#pragma once

#include <cstddef>
#include <cstring>

namespace sim {

// memcpy that accepts empty (possibly null) buffers.
inline void CopyBytes(void* to, const void* from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

}  // namespace sim
