// A device daemon for tests: it answers from an in-process simulator, and
// the test may change any reply before it is sent, as a lying peer would.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim {
class Simulator;
}

class LyingDaemon {
  public:
    struct Reply {
        bool ok = false;
        uint32_t error = 0;
        uint32_t bytesReturned = 0;
        std::vector<std::byte> out;   // sent as the output
        std::vector<std::byte> data;  // sent as the data
    };
    using Tamper = std::function<void(uint32_t code, Reply& reply)>;

    // Serves every device of `fabric` on the device socket of `directory` (which
    // must exist).
    LyingDaemon(std::string_view fabric, const std::string& directory, Tamper tamper);
    ~LyingDaemon();
    LyingDaemon(const LyingDaemon&) = delete;
    LyingDaemon& operator=(const LyingDaemon&) = delete;

  private:
    void Accept(int listener);
    void Serve(int fd);

    std::shared_ptr<sim::Simulator> m_Simulator;
    Tamper m_Tamper;
    std::vector<int> m_Listeners;
    std::vector<std::thread> m_Acceptors;
    std::mutex m_Mutex;
    std::vector<int> m_Connections;
    std::list<std::thread> m_Servers;
    std::atomic<bool> m_Stopping{false};
};
