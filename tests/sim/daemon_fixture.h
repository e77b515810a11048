// A pmrport-sim child process per test, on a directory of its own, with
// raw connections to its sockets.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/socket_provider.h"
#include "platform/device/wire.h"
#include "sim/journal_client.h"
#include "tests/support/sim_daemon.h"
#include "tests/support/temp_dir.h"

class Daemon : public ::testing::Test {
  protected:
    void TearDown() override { m_Daemon.reset(); }

    // Starts the daemon on a fabric; true once it says it serves.
    bool Start(std::string_view fabric, const std::vector<std::string>& options = {}) {
        std::string path = m_Root + "/fabric.json";
        std::ofstream(path) << fabric;
        m_Daemon = std::make_unique<SimDaemon>();
        return m_Daemon->Start(PMRPORT_SIM_EXE, path, m_Sockets, options);
    }

    // Sends a signal and waits for the exit; the exit code, or -1.
    int Stop(int signal = SIGTERM) { return m_Daemon->Stop(signal); }

    std::shared_ptr<dev::Provider> Provider() { return dev::MakeSocketProvider(m_Sockets); }

    // The daemon's journal; fails the test when it cannot be read.
    sim::JournalPage ReadJournal(sim::wire::JournalQuery query = {}) {
        sim::JournalPage page;
        std::string error;
        EXPECT_TRUE(sim::ReadDaemonJournal(m_Sockets, query, page, error)) << error;
        return page;
    }

    enum Socket { kDevices, kControl };
    // A raw connection to the device socket or to the control socket.
    int Connect(Socket socket = kDevices) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = socket == kControl ? dev::ControlSocketPath(m_Sockets)
                                              : dev::DeviceSocketPath(m_Sockets);
        std::strcpy(address.sun_path, path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    test_support::TempDir m_Folder{"sim"};
    std::string m_Root = m_Folder.Dir();
    std::string m_Sockets = m_Root + "/sockets";
    std::unique_ptr<SimDaemon> m_Daemon;
};

// Writes a frame made of u32 fields and raw bytes; reads the 24-byte reply header.
// Device requests have seven fields (the last names the device), journal
// requests six.
inline dev::wire::Header Exchange(int fd, std::vector<uint32_t> fields, size_t extra = 0) {
    std::vector<std::byte> frame(fields.size() * 4 + extra);
    for (size_t i = 0; i < fields.size(); ++i)
        for (int b = 0; b < 4; ++b) frame[i * 4 + b] = std::byte(fields[i] >> (8 * b));
    EXPECT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    std::byte header[dev::wire::kHeaderBytes];
    EXPECT_EQ(::recv(fd, header, sizeof header, MSG_WAITALL), ssize_t(sizeof header));
    return dev::wire::Decode(header);
}
