#include "sim/journal_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/device/socket_provider.h"

namespace sim {

bool ReadDaemonJournal(const std::string& directory, const wire::JournalQuery& query,
                       sim::JournalPage& page, std::string& error) {
    const std::string path = dev::ControlSocketPath(directory);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = path + ": socket path too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    wire::Stream stream(fd);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)
            error =
                "no pmrport-sim daemon serves " + directory + " (nothing listens on " + path + ")";
        else
            error = path + ": " + std::strerror(errno);
        return false;
    }
    std::byte header[wire::kHeaderBytes];
    wire::Encode(wire::EncodeQuery(query), header);
    iovec pieces[] = {{header, sizeof header}};
    uint32_t refusal = 0;
    if (!stream.Write(pieces) || !wire::ReadJournal(stream, page, refusal)) {
        error = "the pmrport-sim daemon serving " + directory + " gave no readable journal";
        return false;
    }
    if (refusal) {
        error = "the pmrport-sim daemon serving " + directory +
                " refused the journal request (error " + std::to_string(refusal) + ")";
        return false;
    }
    return true;
}

}  // namespace sim
