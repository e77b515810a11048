// Draws the application icon (an adapter card with a fibre lead):
//   pmr_icon_gen OUTPUT.ico            16, 32, 48 and 256 px, the window's icon
//   pmr_icon_gen --png SIZE OUTPUT.png one size for the desktop's icon theme
//   pmr_icon_gen --svg OUTPUT.svg      the same shapes, scalable
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Turns one fixed list of coloured shapes into icon data. main builds the list once and hands it
// to Svg, which writes each shape as an element, or to Render, which asks Shape::Covers about
// sample points and returns BGRA pixels. Those pixels go to Png or Image, and for an icon file
// main joins four such results behind a directory. Binary output grows in a std::string, and Write
// puts the finished bytes on disk. List order matters on both routes, as later shapes hide earlier
// ones.
struct Color {
    uint8_t r, g, b;
};

// One filled shape in a 32 x 32 drawing space measured in thousandths, so the
// drawing is the same whatever the compiler does with floating point. Later
// shapes paint over earlier ones.
struct Shape {
    enum Type { kBox, kDisc, kStroke } type;
    int64_t x0, y0, x1, y1;  // box corners, disc centre, or stroke ends
    int64_t radius;          // box corner radius, disc radius, or stroke half-width
    Color color;

    // Tests a point with integers only, edges included. Distances are compared as squares, so no
    // root is taken.
    bool Covers(int64_t x, int64_t y) const {
        switch (type) {
            case kBox: {
                if (x < x0 || x > x1 || y < y0 || y > y1) return false;
                // Clamping to the box shrunk by the radius gives the nearest corner centre; along
                // the straight sides the distance is 0. For the first box, point (1600, 7600)
                // clamps to (3500, 9500), and 1900² + 1900² exceeds 2000², so the corner is cut.
                // The box must be at least two radii wide and high, or the clamp bounds cross.
                int64_t dx = x - std::clamp(x, x0 + radius, x1 - radius);
                int64_t dy = y - std::clamp(y, y0 + radius, y1 - radius);
                return dx * dx + dy * dy <= radius * radius;
            }
            case kDisc:
                return (x - x0) * (x - x0) + (y - y0) * (y - y0) <= radius * radius;
            case kStroke: {
                int64_t dx = x1 - x0, dy = y1 - y0;
                int64_t along = (x - x0) * dx + (y - y0) * dy;
                int64_t length2 = dx * dx + dy * dy;
                // Before the start or past the end, the distance to that end point decides, which
                // gives round caps. A stroke of zero length lands here too and acts as a disc.
                if (along <= 0) return (x - x0) * (x - x0) + (y - y0) * (y - y0) <= radius * radius;
                if (along >= length2) {
                    return (x - x1) * (x - x1) + (y - y1) * (y - y1) <= radius * radius;
                }
                // The distance to the line is |cross| / length; multiplying both sides by length2
                // avoids the division. Within this drawing the squares stay far below the 64-bit
                // limit.
                int64_t cross = (x - x0) * dy - (y - y0) * dx;
                return cross * cross <= radius * radius * length2;
            }
        }
        return false;
    }
};

constexpr Color kBoardEdge{15, 69, 34};
constexpr Color kBoard{30, 122, 60};
constexpr Color kGold{212, 160, 23};
constexpr Color kChip{43, 43, 43};
constexpr Color kPin{190, 190, 190};
constexpr Color kBracket{176, 184, 192};
constexpr Color kFibre{242, 140, 40};
constexpr Color kLight{79, 195, 247};

std::vector<Shape> Drawing() {
    std::vector<Shape> shapes = {
        {Shape::kBox, 1500, 7500, 24500, 24500, 2000, kBoardEdge},
        {Shape::kBox, 2500, 8500, 23500, 23500, 1500, kBoard},
    };
    for (int64_t i = 0; i < 7; ++i) {  // edge connector fingers
        int64_t x = 5000 + i * 2500;
        shapes.push_back({Shape::kBox, x, 24000, x + 1600, 28500, 0, kGold});
    }
    // The pins run the full width from 7000 to 18000, and the chip painted next hides their
    // middle, leaving 1500 showing on each side. Pushing the chip first would draw the pins across
    // it.
    for (int64_t i = 0; i < 4; ++i) {  // chip pins
        int64_t y = 12500 + i * 2000;
        shapes.push_back({Shape::kBox, 7000, y, 18000, y + 900, 0, kPin});
    }
    shapes.push_back({Shape::kBox, 8500, 11000, 16500, 20000, 500, kChip});
    shapes.push_back({Shape::kBox, 24000, 3500, 27000, 28500, 500, kBracket});
    shapes.push_back({Shape::kStroke, 26000, 16000, 30000, 10000, 1300, kFibre});
    // Starts where the previous stroke ends, so the two round caps form a smooth bend.
    shapes.push_back({Shape::kStroke, 30000, 10000, 30000, 1000, 1300, kFibre});
    // A disc ignores x1 and y1. This one is wider than the lead and painted last, so it covers the
    // lead's start.
    shapes.push_back({Shape::kDisc, 26000, 16000, 0, 0, 2200, kLight});
    return shapes;
}

// Renders at `size` pixels with 4 x 4 samples per pixel; BGRA rows, top row first.
std::vector<uint8_t> Render(int size, const std::vector<Shape>& shapes) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> pixels(size * size * 4);
    const int64_t samples = int64_t{size} * kSamples;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The sample's centre, in thousandths.
                    int64_t x = ((px * kSamples + sx) * 2 + 1) * 32000 / (samples * 2);
                    // Doubling keeps the half-sample offset in integers: at size 16 there are 64
                    // samples a side, so the first is at 1 * 32000 / 128 = 250 and the last at
                    // 31750. The product is formed in int, which holds for the sizes main lets
                    // through.
                    int64_t y = ((py * kSamples + sy) * 2 + 1) * 32000 / (samples * 2);
                    const Shape* top = nullptr;
                    for (const auto& shape : shapes) {
                        // No early exit: the last shape that covers the sample is the one on top.
                        if (shape.Covers(x, y)) top = &shape;
                    }
                    if (top == nullptr) continue;
                    r += top->color.r;
                    g += top->color.g;
                    b += top->color.b;
                    ++covered;
                }
            }
            // Leaves the pixel fully transparent and keeps the divisions below from dividing by
            // zero.
            if (covered == 0) continue;
            uint8_t* p = &pixels[(py * size + px) * 4];
            // The colour is averaged over covered samples only, rounded to nearest, and coverage
            // goes into alpha alone, so edges do not darken. With 8 of 16 samples covered, alpha
            // is 8 * 255 / 16 = 127.
            p[0] = static_cast<uint8_t>((b + covered / 2) / covered);
            p[1] = static_cast<uint8_t>((g + covered / 2) / covered);
            p[2] = static_cast<uint8_t>((r + covered / 2) / covered);
            p[3] = static_cast<uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    }
    return pixels;
}

// Appends the value with its low byte first. Bytes past the fourth are written as 0 because
// shifting a 32-bit value by 32 or more is undefined; Image uses this to write 16 zero bytes at
// once.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
}

// One icon image: a 32-bit bitmap (bottom row first, doubled height) and its AND mask.
std::string Image(int size, const std::vector<uint8_t>& pixels) {
    // Mask rows hold one bit per pixel, padded to whole 32-bit units: 4 bytes at size 16, 8 at
    // size 48.
    int maskStride = ((size + 31) / 32) * 4;
    std::string out;
    Put(out, 40, 4);
    Put(out, size, 4);
    Put(out, size * 2, 4);
    Put(out, 1, 2);
    Put(out, 32, 2);
    Put(out, 0, 4);
    Put(out, size * size * 4 + maskStride * size, 4);
    Put(out, 0, 16);
    for (int y = size - 1; y >= 0; --y) {
        out.append(reinterpret_cast<const char*>(&pixels[y * size * 4]), size * 4);
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            // A set bit marks a transparent pixel, with the leftmost pixel in the high bit: x = 10
            // sets 0x20 in byte 1. Even one covered sample gives alpha 15, so just the untouched
            // pixels are masked.
            if (pixels[(y * size + x) * 4 + 3] == 0)
                row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
        out += row;
    }
    return out;
}

void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum also covers the type, hence the joined
// string. The type must have four characters.
void PngChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

// An 8-bit RGBA PNG of the BGRA pixels; empty when zlib fails.
std::string Png(int size, const std::vector<uint8_t>& pixels) {
    std::string rows;
    for (int y = 0; y < size; ++y) {
        rows += '\0';  // no filter
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &pixels[(y * size + x) * 4];
            const char rgba[] = {static_cast<char>(p[2]), static_cast<char>(p[1]),
                                 static_cast<char>(p[0]), static_cast<char>(p[3])};
            rows.append(rgba, 4);
        }
    }
    // compressBound gives the worst case; compress2 then replaces packedSize with the real length,
    // and the resize below cuts off the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(packedSize);
    std::string header;
    PutBigEndian(header, size);
    PutBigEndian(header, size);
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    header +=
        std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    PngChunk(file, "IHDR", header);
    PngChunk(file, "IDAT", packed);
    PngChunk(file, "IEND", {});
    return file;
}

std::string SvgColor(Color color) {
    // Exactly room for the hash sign, six digits and the terminating null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

// The shapes as they are drawn: the same thousandths, painted in order.
std::string Svg(const std::vector<Shape>& shapes) {
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 32000 32000\">\n";
    for (const auto& shape : shapes) {
        const std::string fill = SvgColor(shape.color);
        switch (shape.type) {
            case Shape::kBox:
                out += "  <rect x=\"" + std::to_string(shape.x0) + "\" y=\"" +
                       std::to_string(shape.y0) + "\" width=\"" +
                       std::to_string(shape.x1 - shape.x0) + "\" height=\"" +
                       std::to_string(shape.y1 - shape.y0) + "\" rx=\"" +
                       std::to_string(shape.radius) + "\" fill=\"" + fill + "\"/>\n";
                break;
            case Shape::kDisc:
                out += "  <circle cx=\"" + std::to_string(shape.x0) + "\" cy=\"" +
                       std::to_string(shape.y0) + "\" r=\"" + std::to_string(shape.radius) +
                       "\" fill=\"" + fill + "\"/>\n";
                break;
            case Shape::kStroke:
                out += "  <line x1=\"" + std::to_string(shape.x0) + "\" y1=\"" +
                       std::to_string(shape.y0) + "\" x2=\"" + std::to_string(shape.x1) +
                       "\" y2=\"" + std::to_string(shape.y1) + "\" stroke=\"" + fill +
                       "\" stroke-width=\"" + std::to_string(shape.radius * 2) +
                       "\" stroke-linecap=\"round\"/>\n";
                break;
        }
    }
    return out + "</svg>\n";
}

// Returns the process exit code. Empty content is how Png reports failure, so it is refused before
// the file is opened and truncated.
int Write(const char* path, const std::string& content) {
    if (content.empty()) {
        std::cerr << path << ": cannot encode\n";
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing first flushes the buffer, so a late write error still shows in the check below.
    out.close();
    if (!out) {
        std::cerr << path << ": cannot write\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Exits with 0 on success, 1 when Write fails and 2 for bad arguments.
int main(int argc, char** argv) {
    const std::vector<Shape> shapes = Drawing();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "--png") {
        const int size = std::atoi(argv[2]);
        // atoi gives 0 for text that is not a number, which this range also refuses.
        if (size < 16 || size > 1024) {
            std::cerr << "pmr_icon_gen: size " << argv[2] << " is not 16 to 1024\n";
            return 2;
        }
        return Write(argv[3], Png(size, Render(size, shapes)));
    }
    if (argc == 3 && mode == "--svg") return Write(argv[2], Svg(shapes));
    // A misused option ends here too, so a lone --svg is not taken as an output name.
    if (argc != 2 || mode.starts_with("--")) {
        std::cerr << "usage: pmr_icon_gen OUTPUT.ico | --png SIZE OUTPUT.png | --svg OUTPUT.svg\n";
        return 2;
    }
    // The largest as PNG, as icon files hold it; the others as bitmaps.
    const int sizes[] = {16, 32, 48, 256};
    std::vector<std::string> images;
    for (int size : sizes) {
        const std::vector<uint8_t> pixels = Render(size, shapes);
        images.push_back(size == 256 ? Png(size, pixels) : Image(size, pixels));
    }

    std::string file;
    Put(file, 0, 2);
    Put(file, 1, 2);
    Put(file, images.size(), 2);
    // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 4 = 70.
    // The 16 px image takes 40 + 1024 + 64 = 1128 bytes, so the second starts at 1198.
    uint32_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        Put(file, sizes[i] % 256, 1);  // 0 stands for 256
        Put(file, sizes[i] % 256, 1);
        Put(file, 0, 2);
        Put(file, 1, 2);
        Put(file, 32, 2);
        Put(file, images[i].size(), 4);
        Put(file, offset, 4);
        offset += images[i].size();
    }
    // Must follow the order of the entries, as their offsets were added up that way.
    for (const auto& image : images) file += image;
    return Write(argv[1], file);
}
