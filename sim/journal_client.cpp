/*
 * Fetches a journal in one exchange: connect to the control socket, send the encoded query, read
 * the reply into the caller's page. The steps run in that order, and the first one that fails
 * writes a message to the error string and ends the call. ReadJournal from the wire code fills the
 * page.
 */
#include "sim/journal_client.h"

#include "platform/device/socket_provider.h"

namespace sim {

bool ReadDaemonJournal(const std::string& directory, const wire::JournalQuery& query,
                       sim::JournalPage& page, std::string& error) {
    const std::string path = dev::ControlSocketPath(directory);
    const auto timeout = dev::RequestTimeout();
    // One deadline, fixed before connecting, covers connect, write and read together, so a slow
    // connect leaves less time for the reply.
    const auto deadline = wire::Clock::now() + timeout;
    uint32_t failure = 0;
    int fd = dev::ConnectSocket(path, deadline, failure);
    const std::string daemon = "the pmrport-sim daemon serving " + directory;
    if (fd < 0) {
        if (failure == dev::kNotReady)
            error =
                "no pmrport-sim daemon serves " + directory + " (nothing listens on " + path + ")";
        else if (failure == dev::kTimeout)
            error = daemon + " took no connection within the timeout (PMRPORT_TIMEOUT)";
        else
            error = path + ": cannot connect (error " + std::to_string(failure) + ")";
        return false;
    }
    wire::Stream stream(fd);
    stream.SetDeadline(deadline);
    std::byte header[wire::kHeaderBytes];
    wire::Encode(wire::EncodeQuery(query), header);
    iovec pieces[] = {{header, sizeof header}};
    uint32_t refusal = 0;
    if (!stream.Write(pieces) || !wire::ReadJournal(stream, page, refusal)) {
        error = stream.TimedOut() ? daemon + " did not answer within the timeout (PMRPORT_TIMEOUT)"
                                  : daemon + " gave no readable journal";
        return false;
    }
    // A refusal arrives as a well-formed reply, so ReadJournal has returned true and the code must
    // be tested apart.
    if (refusal) {
        error = daemon + " refused the journal request (error " + std::to_string(refusal) + ")";
        return false;
    }
    return true;
}

}  // namespace sim
