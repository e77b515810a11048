// Draws the application icon (an adapter card with a fibre lead) at 32x32 and
// 16x16 and writes it as an .ico file: pmr_icon_gen OUTPUT.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Color {
    uint8_t r, g, b;
};

// One filled shape in a 32 x 32 drawing space; later shapes paint over earlier ones.
struct Shape {
    enum Type { kBox, kDisc, kStroke } type;
    float x0, y0, x1, y1;  // box corners, disc centre, or stroke ends
    float radius;          // disc radius, stroke half-width, box corner radius
    Color color;

    bool Covers(float x, float y) const {
        switch (type) {
            case kBox: {
                float cx = std::clamp(x, x0 + radius, x1 - radius);
                float cy = std::clamp(y, y0 + radius, y1 - radius);
                if (x < x0 || x > x1 || y < y0 || y > y1) return false;
                return radius == 0 || std::hypot(x - cx, y - cy) <= radius;
            }
            case kDisc:
                return std::hypot(x - x0, y - y0) <= radius;
            case kStroke: {
                float dx = x1 - x0, dy = y1 - y0;
                float t =
                    std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
                return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= radius;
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
        {Shape::kBox, 1.5f, 7.5f, 24.5f, 24.5f, 2.f, kBoardEdge},
        {Shape::kBox, 2.5f, 8.5f, 23.5f, 23.5f, 1.5f, kBoard},
    };
    for (int i = 0; i < 7; ++i) {  // edge connector fingers
        float x = 5.f + i * 2.5f;
        shapes.push_back({Shape::kBox, x, 24.f, x + 1.6f, 28.5f, 0.f, kGold});
    }
    for (int i = 0; i < 4; ++i) {  // chip pins
        float y = 12.5f + i * 2.f;
        shapes.push_back({Shape::kBox, 7.f, y, 18.f, y + 0.9f, 0.f, kPin});
    }
    shapes.push_back({Shape::kBox, 8.5f, 11.f, 16.5f, 20.f, 0.5f, kChip});
    shapes.push_back({Shape::kBox, 24.f, 3.5f, 27.f, 28.5f, 0.5f, kBracket});
    shapes.push_back({Shape::kStroke, 26.f, 16.f, 30.f, 10.f, 1.3f, kFibre});
    shapes.push_back({Shape::kStroke, 30.f, 10.f, 30.f, 1.f, 1.3f, kFibre});
    shapes.push_back({Shape::kDisc, 26.f, 16.f, 0.f, 0.f, 2.2f, kLight});
    return shapes;
}

// Renders at `size` pixels with 4 x 4 samples per pixel; BGRA rows, top row first.
std::vector<uint8_t> Render(int size, const std::vector<Shape>& shapes) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> pixels(size * size * 4);
    float scale = 32.f / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    float x = (px + (sx + 0.5f) / kSamples) * scale;
                    float y = (py + (sy + 0.5f) / kSamples) * scale;
                    const Shape* top = nullptr;
                    for (const auto& shape : shapes) {
                        if (shape.Covers(x, y)) top = &shape;
                    }
                    if (top == nullptr) continue;
                    r += top->color.r;
                    g += top->color.g;
                    b += top->color.b;
                    ++covered;
                }
            }
            uint8_t* p = &pixels[(py * size + px) * 4];
            if (covered == 0) continue;
            p[0] = static_cast<uint8_t>(std::lround(b / covered));
            p[1] = static_cast<uint8_t>(std::lround(g / covered));
            p[2] = static_cast<uint8_t>(std::lround(r / covered));
            p[3] = static_cast<uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    }
    return pixels;
}

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One icon image: a 32-bit bitmap (bottom row first, doubled height) and its AND mask.
std::string Image(int size, const std::vector<uint8_t>& pixels) {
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
            if (pixels[(y * size + x) * 4 + 3] == 0)
                row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
        out += row;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pmr_icon_gen OUTPUT.ico\n";
        return 2;
    }
    const std::vector<Shape> shapes = Drawing();
    const int sizes[] = {32, 16};
    std::vector<std::string> images;
    for (int size : sizes) images.push_back(Image(size, Render(size, shapes)));

    std::string file;
    Put(file, 0, 2);
    Put(file, 1, 2);
    Put(file, images.size(), 2);
    uint32_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        Put(file, sizes[i], 1);
        Put(file, sizes[i], 1);
        Put(file, 0, 2);
        Put(file, 1, 2);
        Put(file, 32, 2);
        Put(file, images[i].size(), 4);
        Put(file, offset, 4);
        offset += images[i].size();
    }
    for (const auto& image : images) file += image;

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << file;
    out.close();
    if (!out) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}
