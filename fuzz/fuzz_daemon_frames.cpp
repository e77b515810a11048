// The daemon's frames, on its device socket or on its control socket: any
// bytes, then the end of the stream. The daemon runs in this process.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/fuzz_input.h"
#include "platform/device/socket_provider.h"
#include "sim/daemon.h"

namespace {

std::string g_Directory;

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/pmr-fuzz-daemon-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    g_Directory = std::string(dir) + "/sockets";
    std::thread([] {
        sim::RunDaemon(PMR_SOURCE_DIR "/demo/fabric.json", g_Directory, 1000);
    }).detach();
    // Ready once the control socket answers.
    for (int i = 0; i < 500; ++i) {
        int fd = Connect(dev::ControlSocketPath(g_Directory));
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        ::usleep(10000);
    }
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t which = input.Take(1);
    const std::string path =
        which % 2 ? dev::ControlSocketPath(g_Directory) : dev::DeviceSocketPath(g_Directory);
    int fd = Connect(path);
    if (fd < 0) return 0;
    auto rest = input.Rest();
    size_t sent = 0;
    while (sent < rest.size()) {
        ssize_t n = ::send(fd, rest.data() + sent, rest.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Whatever it answers, until it hangs up.
    char buffer[65536];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return 0;
}
