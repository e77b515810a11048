// Bytes the daemon holds for its clients at once: request bodies, outputs,
// replies not yet sent and journal copies.
#pragma once

#include <cstddef>

namespace sim {

class Budget {
  public:
    explicit Budget(size_t bytes) : m_Left(static_cast<long long>(bytes)) {}
    // Takes the bytes when there is room; false otherwise.
    bool Take(size_t bytes) {
        if (m_Left < static_cast<long long>(bytes)) return false;
        m_Left -= static_cast<long long>(bytes);
        return true;
    }
    // Takes the bytes even past the bound: what a reply holds, which never
    // exceeds what its request held a moment before.
    void Charge(size_t bytes) { m_Left -= static_cast<long long>(bytes); }
    void Give(size_t bytes) { m_Left += static_cast<long long>(bytes); }

  private:
    long long m_Left;
};

}  // namespace sim
