// artgen: draws the example artwork of examples/autorun procedurally (record
// labels, a cover, the table's pictures, the loading picture) and writes it
// as PNG files. Everything is computed here; nothing is read from anywhere.
//
//   artgen <autorun directory>
//
// Pictures are rendered with 4 x 4 supersampling so that edges come out
// smooth; the output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

struct rgb {
    double r, g, b;
};

rgb mix(rgb a, rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

rgb hex(uint32_t c) { return {double(c >> 16 & 0xFF), double(c >> 8 & 0xFF), double(c & 0xFF)}; }

// 5 x 7 letters of the texts below, one string of five columns per row.
struct glyph {
    char c;
    const char* rows[7];
};
constexpr glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
};

const glyph* find_glyph(char c) {
    for (const glyph& g : FONT)
        if (g.c == c)
            return &g;
    return nullptr;
}

// Coverage test of a text line centred on (cx, cy), in cells of size px or
// smaller so that it is at most max_width wide.
bool in_text(std::string_view text, double px, double max_width, double cx, double cy, double x,
             double y) {
    double cells = double(text.size()) * 6 - 1;
    px = std::min(px, max_width / cells);
    double width = cells * px;
    double col = (x - (cx - width / 2)) / px;
    double row = (y - (cy - 3.5 * px)) / px;
    if (col < 0 || row < 0 || row >= 7)
        return false;
    auto cell = size_t(col) / 6;
    auto gx = int(col) % 6;
    if (cell >= text.size() || gx == 5)
        return false;
    const glyph* g = find_glyph(text[cell]);
    return g && g->rows[int(row)][gx] == '#';
}

// Colour and opacity of one sample point.
struct sample {
    rgb colour;
    double alpha;
};
using shader = std::function<sample(double x, double y)>;

// Renders width x height pixels, averaging 4 x 4 samples per pixel.
std::vector<unsigned char> render(int width, int height, const shader& shade) {
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    sample s = shade(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                    r += s.colour.r * s.alpha, g += s.colour.g * s.alpha,
                        b += s.colour.b * s.alpha, a += s.alpha;
                }
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(a > 0 ? std::lround(r / a) : 0);
            p[1] = static_cast<unsigned char>(a > 0 ? std::lround(g / a) : 0);
            p[2] = static_cast<unsigned char>(a > 0 ? std::lround(b / a) : 0);
            p[3] = static_cast<unsigned char>(std::lround(a / 16 * 255));
        }
    return rgba;
}

// A record label: a radial gradient with fine grooves, a ring in the accent
// colour, the text above the spindle hole and a smaller line below it.
shader record_label(int side, uint32_t inner, uint32_t outer, uint32_t accent,
                    std::string title, std::string small) {
    return [=](double x, double y) -> sample {
        double c = side / 2.0;
        double d = std::hypot(x - c, y - c) / c;
        rgb base = mix(hex(inner), hex(outer), std::min(1.0, d));
        if (std::fmod(d * 40, 1.0) < 0.08)
            base = mix(base, hex(0x000000), 0.12);
        if (d > 0.80 && d < 0.86)
            base = hex(accent);
        if (d < 0.07)
            return {hex(0x101010), 1};
        if (in_text(title, side / 24.0, side * 0.62, c, c - side * 0.2, x, y))
            return {hex(0xF8F4EC), 1};
        if (in_text(small, side / 64.0, side * 0.5, c, c + side * 0.22, x, y))
            return {hex(accent), 1};
        return {base, 1};
    };
}

// A cover: a diagonal gradient with bands, a disc peeking out, and a title.
shader cover_art(int width, int height, uint32_t from, uint32_t to, std::string title) {
    return [=](double x, double y) -> sample {
        double t = (x / width + y / height) / 2;
        rgb base = mix(hex(from), hex(to), t);
        if (std::fmod(x + y * 0.5, 24.0) < 6)
            base = mix(base, hex(0xFFFFFF), 0.10);
        double d = std::hypot(x - width * 0.72, y - height * 0.5);
        if (d < height * 0.38)
            base = mix(hex(0x181818), base, d < height * 0.08 ? 0.6 : 0.1);
        if (in_text(title, height / 14.0, width * 0.56, width * 0.34, height * 0.5, x, y))
            return {hex(0xFFFFFF), 1};
        return {base, 1};
    };
}

// An icon on a transparent ground: a rounded square with a letter.
shader icon_art(int side, uint32_t colour, std::string letter) {
    return [=](double x, double y) -> sample {
        double m = side * 0.12, r = side * 0.18;
        double qx = std::max(0.0, std::abs(x - side / 2.0) - (side / 2.0 - m - r));
        double qy = std::max(0.0, std::abs(y - side / 2.0) - (side / 2.0 - m - r));
        if (std::hypot(qx, qy) > r)
            return {hex(0), 0};
        if (in_text(letter, side / 12.0, side * 0.6, side / 2.0, side / 2.0, x, y))
            return {hex(0xFFFFFF), 1};
        return {mix(hex(colour), hex(0x000000), y / side * 0.4), 1};
    };
}

// The loading picture: a dark panel with a lit title and a level meter.
shader loading_art(int width, int height) {
    return [=](double x, double y) -> sample {
        rgb base = hex(0x121212);
        if (in_text("R.V.N PRO", 5, width - 40, width / 2.0, height * 0.40, x, y))
            return {mix(hex(0xF4E8D3), hex(0xE0A040), y / height), 1};
        double bar = (x - 24) / (width - 48);
        if (y > height * 0.78 && y < height * 0.86 && bar >= 0 && bar <= 1 &&
            std::fmod(x - 24, 8.0) < 6)
            return {mix(hex(0x2E7D5B), hex(0xE0A040), bar), 1};
        return {base, 1};
    };
}

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

int save(const std::filesystem::path& path, int width, int height, int channels,
         const std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> pixels;
    for (size_t i = 0; i < rgba.size(); i += 4)
        pixels.insert(pixels.end(), rgba.begin() + long(i), rgba.begin() + long(i) + channels);
    std::string png;
    if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels.data(),
                                width * channels)) {
        fprintf(stderr, "artgen: %s: cannot encode\n", path.c_str());
        return -1;
    }
    std::filesystem::create_directories(path.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(png.data(), 1, png.size(), f) != png.size() || fclose(f) != 0) {
        perror(path.c_str());
        return -1;
    }
    printf("%s %dx%d %zu bytes\n", path.c_str(), width, height, png.size());
    return 0;
}

int draw(const std::filesystem::path& path, int width, int height, const shader& shade,
         int channels = 4) {
    return save(path, width, height, channels, render(width, height, shade));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: artgen <autorun directory>\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    std::filesystem::path os = root / "os", art = root / "boot/art";
    int status = 0;
    // Systems' own record labels (square, shown in label mode).
    status |= draw(os / "ekko/rvn-record.png", 128, 128,
                   record_label(128, 0x3FA7D6, 0x1B3A5C, 0xF2C14E, "EKKO", "DELAY LAB"));
    status |= draw(os / "force-live/rvn-record.png", 160, 160,
                   record_label(160, 0xE4572E, 0x6B1D12, 0xFFD166, "LIVE", "STAGE"));
    status |= draw(os / "rvn-os/rvn-record.png", 128, 128,
                   record_label(128, 0x2B2B2B, 0x0C0C0C, 0xE0A040, "RVN", "PRO"));
    // A cover, fitted with its aspect kept.
    status |= draw(os / "vintage-rack/rvn-cover.png", 180, 112,
                   cover_art(180, 112, 0x8C5A2B, 0x2F1B0C, "RACK"));
    status |= draw(os / "loopstation/icon.png", 64, 64, icon_art(64, 0x2A9D8F, "L"));
    // Pictures under boot/art: built-in entries, a name-based one, the
    // information entry and some of the system table's files.
    status |= draw(art / "stock.png", 128, 128,
                   record_label(128, 0xEDE6D6, 0x9A8F7A, 0x3D3D3D, "STOCK", "FACTORY"));
    status |= draw(art / "vx-fx.png", 128, 128,
                   record_label(128, 0x7B2CBF, 0x240046, 0x4CC9F0, "FX", "EFFECTS"));
    status |= draw(art / "sd-access.png", 96, 96, icon_art(96, 0x3A86FF, "SD"));
    status |= draw(art / "tracker-du-nord.png", 160, 100,
                   cover_art(160, 100, 0x2D6A4F, 0x081C15, "NORD"));
    status |= draw(art / "mrv-info.png", 96, 96, icon_art(96, 0x6C757D, "i"));
    status |= draw(art / "debian.png", 96, 96, icon_art(96, 0xC70039, "D"));
    status |= draw(art / "synth.png", 96, 96, icon_art(96, 0xF77F00, "S"));
    status |= draw(art / "tracker.png", 96, 96, icon_art(96, 0x40916C, "T"));
    status |= draw(art / "retro.png", 96, 96, icon_art(96, 0x9D4EDD, "R"));
    // The loading picture of rvn-os: exactly 248 x 75, opaque, small.
    status |= draw(art / "rvn-loading.png", 248, 75, loading_art(248, 75), 3);
    return status ? 1 : 0;
}
