/*
 * Converts frame headers to and from little-endian bytes and moves exact byte counts over a
 * socket. Stream tries the system call first and polls only when it would block, so the deadline
 * has no effect while data keeps flowing. Read and Write clear the timeout flag on entry and Wait
 * sets it, which makes TimedOut speak of the latest call. After a failure part of a frame may
 * already have moved, so the stream may no longer stand at a frame boundary.
 */
#include "platform/device/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bytes/byte_order.h"
namespace dev::wire {
namespace {
constexpr size_t kBufferBytes = 64 * 1024;
}

namespace {
void Store(std::span<const uint32_t> fields, std::byte* p) {
    for (uint32_t v : fields) {
        byte_order::StoreLe32(p, v);
        p += 4;
    }
}
}  // namespace

void Encode(const Header& header, std::byte* p) {
    Store(header, p);
}

void EncodeRequest(const Request& request, std::byte* p) {
    Store(request, p);
}

Header Decode(const std::byte* p) {
    Header header{};
    for (uint32_t& v : header) {
        v = byte_order::LoadLe32(p);
        p += 4;
    }
    return header;
}

Request DecodeRequest(const std::byte* p) {
    Request request{};
    for (uint32_t& v : request) {
        v = byte_order::LoadLe32(p);
        p += 4;
    }
    return request;
}

Stream::~Stream() {
    if (m_Fd >= 0) ::close(m_Fd);
}

// Waits for the socket to be ready after EAGAIN; false at the deadline.
bool Stream::Wait(short events) {
    int timeout = -1;
    if (m_Deadline) {
        // Rounds up so that 0.4 ms left polls for 1 ms instead of giving up early; a deadline
        // already past clamps to 0, a single look without waiting.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_Deadline - Clock::now());
        timeout = int(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    pollfd p{m_Fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeout);
    } while (rc < 0 && errno == EINTR);
    // Only an expired wait counts as a timeout; a poll error also returns false but leaves the
    // flag clear.
    if (rc == 0) m_TimedOut = true;
    return rc > 0;
}

bool Stream::Read(std::span<std::byte> to) {
    m_TimedOut = false;
    size_t done = std::min(to.size(), m_End - m_Begin);
    if (done) std::memcpy(to.data(), m_Buffer.data() + m_Begin, done);
    m_Begin += done;
    while (done < to.size()) {
        size_t want = to.size() - done;
        // Large pieces go straight to their place.
        const bool direct = want >= kBufferBytes;
        if (!direct && m_Buffer.empty()) m_Buffer.resize(kBufferBytes);
        std::byte* into = direct ? to.data() + done : m_Buffer.data();
        // The buffer is drained whenever this is reached, so filling it from the start loses
        // nothing. It may take in more than was asked: wanting 24 bytes and receiving 100 leaves
        // 76 between m_Begin and m_End for the next Read.
        ssize_t n = ::recv(m_Fd, into, direct ? want : m_Buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(POLLIN)) return false;
            continue;
        }
        if (n <= 0) return false;
        if (direct) {
            done += size_t(n);
            continue;
        }
        m_Begin = 0;
        m_End = size_t(n);
        size_t take = std::min(want, m_End);
        std::memcpy(to.data() + done, m_Buffer.data(), take);
        m_Begin = take;
        done += take;
    }
    return true;
}

// Uses up the caller's array: after a partial send the entries themselves are moved forward, so
// they can't be sent again. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE.
bool Stream::Write(std::span<iovec> pieces) {
    m_TimedOut = false;
    size_t first = 0;
    while (first < pieces.size()) {
        msghdr message{};
        message.msg_iov = pieces.data() + first;
        message.msg_iovlen = pieces.size() - first;
        ssize_t n = ::sendmsg(m_Fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!Wait(POLLOUT)) return false;
            continue;
        }
        if (n < 0) return false;
        // Step past what was written.
        size_t left = size_t(n);
        // With pieces of 28, 0 and 100 bytes and 50 written, the first two are passed and the
        // third goes on 22 bytes in, with 78 left. The >= also steps over empty pieces.
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (first < pieces.size() && left) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace dev::wire
