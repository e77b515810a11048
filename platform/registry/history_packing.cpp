/*
 * Turns the changed values of one key into a flat byte string and back. Packing appends one record
 * per value: a flags byte, the length-prefixed name, then the before and after images that are
 * present. Unpacking walks the blob with a bounds-checked cursor and relies on the same field
 * order, so both directions must change together. The key is not in the records; the caller
 * supplies it again when unpacking.
 */
#include "platform/registry/history_packing.h"

#include <cstring>

#include "platform/bytes/byte_order.h"

namespace reg::detail {
namespace {

constexpr uint8_t kNamed = 0x1;
constexpr uint8_t kBefore = 0x2;
constexpr uint8_t kAfter = 0x4;

void Put32(std::vector<std::byte>& out, uint32_t value) {
    const size_t at = out.size();
    out.resize(at + 4);
    byte_order::StoreLe32(out.data() + at, value);
}

void PutBytes(std::vector<std::byte>& out, const void* data, size_t size) {
    Put32(out, static_cast<uint32_t>(size));
    const auto* bytes = static_cast<const std::byte*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// An absent image takes no bytes at all, so only the flags byte tells the reader whether one
// follows.
void PutImage(std::vector<std::byte>& out, const ValueImage& image) {
    if (!image.present) return;
    Put32(out, image.type);
    // The 64-bit position goes out as two halves, low first: 0x100000002 is stored as 2, then 1.
    Put32(out, static_cast<uint32_t>(uint64_t(image.position)));
    Put32(out, static_cast<uint32_t>(uint64_t(image.position) >> 32));
    PutBytes(out, image.data.data(), image.data.size());
}

class Reader {
  public:
    explicit Reader(std::span<const std::byte> blob) : m_Blob(blob) {}
    bool More() const { return m_At < m_Blob.size(); }
    bool Get8(uint8_t& value) {
        if (m_At + 1 > m_Blob.size()) return false;
        value = static_cast<uint8_t>(m_Blob[m_At++]);
        return true;
    }
    bool Get32(uint32_t& value) {
        if (m_At + 4 > m_Blob.size()) return false;
        value = byte_order::LoadLe32(m_Blob.data() + m_At);
        m_At += 4;
        return true;
    }
    bool GetBytes(std::span<const std::byte>& bytes) {
        uint32_t size = 0;
        // Get32 has already moved m_At, never past the end, so the subtraction cannot wrap.
        if (!Get32(size) || size > m_Blob.size() - m_At) return false;
        // The span points into the blob, which must outlive it.
        bytes = m_Blob.subspan(m_At, size);
        m_At += size;
        return true;
    }
    bool GetImage(ValueImage& image) {
        uint32_t low = 0, high = 0;
        std::span<const std::byte> data;
        if (!Get32(image.type) || !Get32(low) || !Get32(high) || !GetBytes(data)) return false;
        image.present = true;
        image.position = static_cast<int64_t>(uint64_t(high) << 32 | low);
        image.data.assign(data.begin(), data.end());
        return true;
    }

  private:
    std::span<const std::byte> m_Blob;
    size_t m_At = 0;
};

}  // namespace

void PackValues(std::span<const ChangedValue> values, std::vector<std::byte>& out) {
    for (const ChangedValue& value : values) {
        // A newly created value named "A" with 4 data bytes gets flags 0x1 | 0x4 = 5 and takes 1 +
        // 5 + 20 = 26 bytes.
        const uint8_t flags = (value.name ? kNamed : 0) | (value.before.present ? kBefore : 0) |
                              (value.after.present ? kAfter : 0);
        out.push_back(std::byte{flags});
        // A key entry also writes a zero-length name; kNamed separates it from a value whose name
        // is empty.
        const std::string name = value.name.value_or("");
        PutBytes(out, name.data(), name.size());
        PutImage(out, value.before);
        PutImage(out, value.after);
    }
}

bool UnpackValues(const std::string& key, std::span<const std::byte> blob,
                  std::vector<ChangedValue>& out) {
    Reader reader(blob);
    while (reader.More()) {
        uint8_t flags = 0;
        std::span<const std::byte> name;
        if (!reader.Get8(flags) || !reader.GetBytes(name)) return false;
        ChangedValue value{key, std::nullopt, {}, {}};
        if (flags & kNamed)
            value.name = std::string(reinterpret_cast<const char*>(name.data()), name.size());
        if ((flags & kBefore) && !reader.GetImage(value.before)) return false;
        if ((flags & kAfter) && !reader.GetImage(value.after)) return false;
        // Reached only after a complete record, so a truncated one is never appended.
        out.push_back(std::move(value));
    }
    return true;
}

}  // namespace reg::detail
