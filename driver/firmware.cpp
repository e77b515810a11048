#include "driver/firmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "driver/reply_text.h"

namespace driver {

namespace {

constexpr size_t kReplySize = 80;

// The image file, open for reading with writers kept out while it is open.
class ImageFile {
  public:
    explicit ImageFile(const std::string& path) {
        // Without blocking: a FIFO or a device never holds up the open.
        m_Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_Fd < 0) return;
        struct stat st {};
        if (::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Close();
            return;
        }
        m_Length = static_cast<uint64_t>(st.st_size);
        // A read lease is refused while anyone has the file open for writing;
        // while it is held, a writer's open waits until it is released. A break
        // of the lease is signalled with SIGURG, which is ignored by default.
        ::fcntl(m_Fd, F_SETSIG, SIGURG);
        if (::fcntl(m_Fd, F_SETLEASE, F_RDLCK) == 0)
            m_Leased = true;
        else if (errno == EAGAIN)
            Close();
    }
    ~ImageFile() { Close(); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    uint64_t Length() const { return m_Length; }

    // Reads up to `size` bytes; returns how many were read.
    size_t Read(std::byte* buffer, size_t size) {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::read(m_Fd, buffer + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

  private:
    void Close() {
        if (m_Fd < 0) return;
        if (m_Leased) ::fcntl(m_Fd, F_SETLEASE, F_UNLCK);
        ::close(m_Fd);
        m_Fd = -1;
        m_Leased = false;
    }

    int m_Fd = -1;
    bool m_Leased = false;
    uint64_t m_Length = 0;
};

}  // namespace

std::string DownloadFirmwareFile(AdapterDevice& device, const std::string& path) {
    ImageFile file(path);
    if (!file.IsOpen()) return "Could not open file";

    if (file.Length() > kMaxFirmwareImageBytes) return kImageTooLarge;
    size_t length = static_cast<size_t>(file.Length());
    std::unique_ptr<std::byte[]> image(new (std::nothrow) std::byte[length ? length : 1]);
    if (!image) return "Could not get buffer";
    if (file.Read(image.get(), length) < length) return "Error Reading File";

    std::array<std::byte, kReplySize> reply{};
    dev::IoResult result = device.DownloadFirmware({image.get(), length}, reply);
    if (!result.ok) {
        char text[64];
        std::snprintf(text, sizeof text, "Error occurred during IOCTL: %d\n",
                      static_cast<int>(result.error));
        return text;
    }
    if (result.bytesReturned == 0) return "Download Successful!!";
    return BoundedText(std::span(reply).first(std::min<size_t>(result.bytesReturned, kReplySize)));
}

}  // namespace driver
