#include "platform/device/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/bytes/byte_order.h"
namespace dev::wire {
namespace {
constexpr size_t kBufferBytes = 64 * 1024;
}

void Encode(const Header& header, std::byte* p) {
    for (uint32_t v : header) {
        byte_order::StoreLe32(p, v);
        p += 4;
    }
}

Header Decode(const std::byte* p) {
    Header header{};
    for (uint32_t& v : header) {
        v = byte_order::LoadLe32(p);
        p += 4;
    }
    return header;
}

Stream::~Stream() {
    if (m_Fd >= 0) ::close(m_Fd);
}

bool Stream::Read(std::span<std::byte> to) {
    size_t done = std::min(to.size(), m_End - m_Begin);
    if (done) std::memcpy(to.data(), m_Buffer.data() + m_Begin, done);
    m_Begin += done;
    while (done < to.size()) {
        size_t want = to.size() - done;
        if (want >= kBufferBytes) {
            // Large pieces go straight to their place.
            ssize_t n = ::recv(m_Fd, to.data() + done, want, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
            continue;
        }
        if (m_Buffer.empty()) m_Buffer.resize(kBufferBytes);
        ssize_t n = ::recv(m_Fd, m_Buffer.data(), m_Buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_Begin = 0;
        m_End = size_t(n);
        size_t take = std::min(want, m_End);
        std::memcpy(to.data() + done, m_Buffer.data(), take);
        m_Begin = take;
        done += take;
    }
    return true;
}

bool Stream::Write(std::span<iovec> pieces) {
    size_t first = 0;
    while (first < pieces.size()) {
        msghdr message{};
        message.msg_iov = pieces.data() + first;
        message.msg_iovlen = pieces.size() - first;
        ssize_t n = ::sendmsg(m_Fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Step past what was written.
        size_t left = size_t(n);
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
