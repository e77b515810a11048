/*
 * Turns the bytes of an .ico file into a QIcon, first through Qt's ico reader and, when that
 * yields no image, by walking the file's directory here. On the second path an entry is tried as
 * PNG and then as a 32-bit bitmap, and one that neither can decode adds nothing to the icon.
 * Numbers are read by a little-endian helper that does no bounds check, so its callers compare
 * offsets with the data size first.
 */
#include "platform/dialog/qt/icon_loader.h"
#include "platform/bytes/byte_order.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <cstdint>

namespace dlg::qt {

namespace {

// Reads two bytes when `bytes` is 2 and four for any other value.
uint32_t Le(const QByteArray& data, qsizetype at, int bytes) {
    const auto* p = reinterpret_cast<const std::byte*>(data.constData() + at);
    return bytes == 2 ? byte_order::LoadLe16(p) : byte_order::LoadLe32(p);
}

// A 32-bit BGRA device-independent bitmap as an .ico file holds it: the
// height counts the image and its mask.
QImage Dib32(const QByteArray& dib) {
    if (dib.size() < 40) return {};
    int width = static_cast<int>(Le(dib, 4, 4));
    // A stored height of 64 gives 32 image rows; a negative one ends up at zero or below and is
    // refused next.
    int height = static_cast<int>(Le(dib, 8, 4)) / 2;
    if (Le(dib, 14, 2) != 32 || width <= 0 || height <= 0 || width > 256 || height > 256) return {};
    // The header starts with its own size, and the pixels follow it. A 16 by 16 image after a
    // 40-byte header needs 40 + 16 * 16 * 4 = 1064 bytes; the mask behind it is not read.
    qsizetype pixels = Le(dib, 0, 4);
    if (pixels + qsizetype(width) * height * 4 > dib.size()) return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            qsizetype at = pixels + (qsizetype(height - 1 - y) * width + x) * 4;
            image.setPixel(x, y, Le(dib, at, 4));  // bottom-up BGRA = ARGB32 in memory order
        }
    }
    return image;
}

QIcon ReadIconDirectory(const QByteArray& data) {
    QIcon icon;
    if (data.size() < 6 || Le(data, 0, 2) != 0 || Le(data, 2, 2) != 1) return icon;
    int count = static_cast<int>(Le(data, 4, 2));
    for (int i = 0; i < count; ++i) {
        // Entries of 16 bytes follow a 6-byte header, so entry 1 starts at byte 22.
        qsizetype entry = 6 + qsizetype(i) * 16;
        if (entry + 16 > data.size()) break;
        qsizetype size = Le(data, entry + 8, 4), offset = Le(data, entry + 12, 4);
        if (offset + size > data.size()) continue;
        QByteArray image = data.mid(offset, size);
        QPixmap pixmap;
        if (!image.startsWith("\x89PNG") || !pixmap.loadFromData(image, "PNG")) {
            pixmap = QPixmap::fromImage(Dib32(image));
        }
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon IconFromBytes(const std::string& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QIcon icon;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    // Without an ico plugin the count is not positive and the loop never runs, which leaves the
    // icon null for the fallback.
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon.isNull() ? ReadIconDirectory(data) : icon;
}

}  // namespace dlg::qt
