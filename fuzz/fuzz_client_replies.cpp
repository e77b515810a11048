// The socket client reading a hostile daemon's replies: the device
// handshake and requests, and the journal. A peer in this process answers
// every connection with the fuzzer's bytes, then hangs up.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/records.h"
#include "fuzz/fuzz_input.h"
#include "platform/device/socket_provider.h"
#include "sim/journal_client.h"

namespace {

// Set before the answering threads start and not changed afterwards, so it needs no lock; g_Reply
// changes with each input and is guarded by g_Mutex.
std::string g_Directory;
std::mutex g_Mutex;
std::vector<std::byte> g_Reply;

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed array holds keeps the path NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0)
        std::abort();
    return fd;
}

void Answer(int listener) {
    while (true) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::vector<std::byte> reply;
        {
            // The reply is copied under the lock and sent without it, so a slow client does not
            // block the next input from being stored.
            std::lock_guard lock(g_Mutex);
            reply = g_Reply;
        }
        size_t sent = 0;
        while (sent < reply.size()) {
            // A client may hang up in mid-reply; MSG_NOSIGNAL turns that into an error return
            // instead of a SIGPIPE that would end the process.
            ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Reading until the client closes keeps its unread requests from turning this side's close
        // into a connection reset.
        char drain[4096];
        while (::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        ::close(fd);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/pmr-fuzz-client-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    g_Directory = dir;
    for (const std::string& path :
         {dev::DeviceSocketPath(g_Directory), dev::ControlSocketPath(g_Directory)}) {
        // The socket listens before its thread starts, so an early connection waits in the queue
        // instead of being refused.
        int listener = Listen(path);
        std::thread([listener] { Answer(listener); }).detach();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The reply must be in place before the client connects, because every connection takes
        // its own copy.
        std::lock_guard lock(g_Mutex);
        auto bytes = reinterpret_cast<const std::byte*>(data);
        g_Reply.assign(bytes, bytes + size);
    }
    auto provider = dev::MakeSocketProvider(g_Directory);
    uint32_t error = 0;
    // The requests run only if Open accepts the fuzzed bytes; the journal is read either way.
    // Results are ignored, as the test looks for crashes and hangs.
    if (auto channel = provider->Open(0, error)) {
        std::vector<std::byte> out(8192), record(76), buffer(256);
        channel->Control(driver::kGetNodeList, {}, out, {});
        channel->Control(driver::kScsiPassThrough, record, record, buffer);
        channel->Control(driver::kGetLocation, {}, std::span(out).first(8), {});
    }
    sim::JournalPage page;
    std::string message;
    sim::ReadDaemonJournal(g_Directory, {}, page, message);
    return 0;
}
