// Artwork: decoding limits, fitting and the disc cut, the lookup order of an
// entry's picture, the system table, the key and the sampler.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "artwork.hpp"
#include "menu.hpp"
#include "png_decode.hpp"
#include "png_fixture.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct free_image {
    void operator()(uint32_t* p) const { free(p); }
};
using image_ptr = std::unique_ptr<uint32_t, free_image>;

const std::string WARNING_END = ": unusable artwork PNG\n";
// Willem van Schaik's PngSuite: 175 files, the corrupt ones named x*.
const fs::path PNGSUITE = fs::path(VX_SOURCE_DIR) / "tests/data/png/pngsuite";

uint32_t at(const image_ptr& image, int x, int y) { return image.get()[y * ART_SIZE + x]; }
uint32_t alpha(uint32_t pixel) { return pixel >> 24; }

// The image's opaque rectangle, as left, top, width and height.
struct box {
    int left, top, width, height;
    bool operator==(const box&) const = default;
};
box opaque_box(const image_ptr& image) {
    int x0 = ART_SIZE, y0 = ART_SIZE, x1 = -1, y1 = -1;
    for (int y = 0; y < ART_SIZE; ++y)
        for (int x = 0; x < ART_SIZE; ++x)
            if (alpha(at(image, x, y)) == 255) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
int count_visible(const image_ptr& image) {
    int n = 0;
    for (int i = 0; i < ART_SIZE * ART_SIZE; ++i)
        n += alpha(image.get()[i]) != 0;
    return n;
}

struct loaded {
    image_ptr image;
    std::string err;
};
// The picture at path, a card file of its own directory.
uint32_t* art_at(const std::string& path, int square) {
    return art_load(std::filesystem::path(path).parent_path().c_str(), path.c_str(), square);
}

loaded load(const std::string& path, int square) {
    testing::internal::CaptureStderr();
    image_ptr image(art_at(path, square));
    return {std::move(image), testing::internal::GetCapturedStderr()};
}

TEST(ArtLoad, FittedPicturesKeepTheirAspectInsideTheDisc) {
    struct {
        int width, height;
        box expected;
    } cases[] = {
        {100, 50, {16, 40, 96, 48}},
        {128, 128, {26, 26, 76, 76}},
        {16, 1024, {63, 10, 2, 108}},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        write_png(dir / "a.png", c.width, c.height, 0xFF336699);
        loaded r = load(dir / "a.png", 0);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(opaque_box(r.image), c.expected);
        // Nothing outside the rectangle, and the colour kept inside it.
        EXPECT_EQ(count_visible(r.image), c.expected.width * c.expected.height);
        EXPECT_EQ(at(r.image, 64, 64), 0xFF336699u);
    }
}

TEST(ArtLoad, LabelPicturesAreCutToADiscWithASoftEdge) {
    temp_dir dir;
    write_png(dir / "label.png", 32, 32, 0xFF20A040);
    loaded r = load(dir / "label.png", 1);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(at(r.image, 64, 64), 0xFF20A040u);
    EXPECT_EQ(at(r.image, 64, 7), 0xFF20A040u);  // d = 56.5
    EXPECT_EQ(at(r.image, 64, 6), 0x9820A040u);  // d = 57.5: alpha 152
    EXPECT_EQ(alpha(at(r.image, 64, 5)), 0u);    // d = 58.5
    EXPECT_EQ(alpha(at(r.image, 0, 0)), 0u);
    EXPECT_EQ(alpha(at(r.image, 121, 64)), 152u); // the same edge on the right
}

TEST(ArtLoad, BoxFilterWeightsColoursByAlpha) {
    // 256 x 256 in label mode: every target pixel averages two opaque blue
    // and two transparent red source pixels.
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 2) ? 0x00FF0000 : 0xFF0000FF;
    temp_dir dir;
    write_png(dir / "stripes.png", 256, 256, pixels);
    loaded r = load(dir / "stripes.png", 1);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(at(r.image, 64, 64), 0x7F0000FFu);
}

TEST(ArtLoad, BoxesFollowTheIntegerDivisionsOfEachSide) {
    // Every source pixel differs in colour and, column by column, in alpha;
    // the expected pixels come from an independent model of the fitting,
    // the boxes, the alpha-weighted means and the disc.
    auto source = [](int x, int y) {
        return uint32_t(100 + x % 3 * 70) << 24 | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 |
               uint32_t((x * 7 + y * 3) & 0xFF);
    };
    struct {
        int width, height, square;
        int x, y;
        uint32_t expected;
    } cases[] = {
        {200, 200, 1, 64, 64, 0xAA6464E8}, {200, 200, 1, 63, 63, 0xAA6262D7},
        {200, 200, 1, 100, 30, 0x649C2ECF}, {200, 200, 1, 121, 64, 0x3BBD6457}, // soft edge
        {16, 16, 1, 64, 64, 0xF0080850},   {16, 16, 1, 63, 63, 0xAA070746},   // boxes of one pixel
        {300, 400, 0, 31, 60, 0x9801B72F}, {300, 400, 0, 95, 60, 0xB829B744}, // 65 x 86 from (31, 21)
        {300, 400, 0, 30, 60, 0},          {300, 400, 0, 96, 60, 0},
        {150, 40, 0, 20, 50, 0xF00B004D},  {150, 40, 0, 63, 63, 0xCD49123A},  // 104 x 28 from (12, 50)
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        std::vector<uint32_t> pixels(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[size_t(y) * c.width + x] = source(x, y);
        write_png(dir / "p.png", c.width, c.height, pixels);
        loaded r = load(dir / "p.png", c.square);
        ASSERT_TRUE(r.image);
        EXPECT_EQ(at(r.image, c.x, c.y), c.expected);
    }
}

TEST(ArtLoad, SizeLimits) {
    struct {
        int width, height, square;
        bool usable;
    } cases[] = {
        {16, 16, 1, true},    {16, 16, 0, true},      {15, 16, 0, false},
        {16, 15, 1, false},   {1024, 1024, 1, true},  {1025, 1025, 0, false},
        {1024, 16, 0, true},  {200, 100, 1, false},   {200, 100, 0, true},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        std::string path = dir / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        SCOPED_TRACE(path + (c.square ? " label" : " fitted"));
        write_png(path, c.width, c.height, 0xFFFFFFFF);
        loaded r = load(path, c.square);
        EXPECT_EQ(bool(r.image), c.usable);
        EXPECT_EQ(r.err, c.usable ? "" : "vxrecords: " + path + WARNING_END);
    }
}

TEST(ArtLoad, NoArtworkWithoutAMessage) {
    temp_dir dir;
    write_png(dir / "clear.png", 64, 64, 0x00FFFFFF);
    write_file(dir / "empty.png", "");
    fs::create_directories(dir / "folder.png");
    // Larger than 1 MiB: refused before anything is read.
    write_file(dir / "large.png", png_encode(16, 16, std::vector<uint32_t>(256, ~0u)) +
                                      std::string(1048576, '\0'));
    for (const char* name : {"clear.png", "empty.png", "folder.png", "large.png", "missing.png"}) {
        SCOPED_TRACE(name);
        loaded r = load(dir / name, 0);
        EXPECT_FALSE(r.image);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ArtLoad, LargestFileIsAccepted) {
    temp_dir dir;
    std::string png = png_encode(16, 16, std::vector<uint32_t>(256, 0xFF808080));
    // Trailing bytes after IEND are not part of the picture.
    write_file(dir / "padded.png", png + std::string(1048576 - png.size(), '\0'));
    EXPECT_TRUE(load(dir / "padded.png", 0).image);
}

TEST(ArtLoad, MalformedFilesAreRefused) {
    fs::path folder = fs::path(VX_SOURCE_DIR) / "tests/data/png/malformed";
    int files = 0;
    for (const auto& f : fs::directory_iterator(folder)) {
        if (f.path().extension() != ".png")
            continue;
        ++files;
        SCOPED_TRACE(f.path().string());
        loaded r = load(f.path().string(), 0);
        EXPECT_FALSE(r.image);
        bool empty = fs::file_size(f.path()) == 0;
        EXPECT_EQ(r.err, empty ? "" : "vxrecords: " + f.path().string() + WARNING_END);
    }
    EXPECT_GT(files, 0);
}

// Bits in the order deflate packs them: fields from their lowest bit up,
// Huffman codes from their first bit.
struct bit_writer {
    std::string bytes;
    int used = 8;
    void bit(int b) {
        if (used == 8) {
            bytes.push_back('\0');
            used = 0;
        }
        bytes.back() = char(bytes.back() | b << used++);
    }
    void field(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i)
            bit(value >> i & 1);
    }
    void code(const char* bits) {
        for (; *bits; ++bits)
            bit(*bits - '0');
    }
};

// A zlib stream of one dynamic-Huffman block: a zero byte, then copies of
// 258 bytes at distance 1 in two bits each, about 1032 inflated bytes for
// every compressed one, as far as deflate goes.
std::string zlib_bomb(uint64_t copies) {
    bit_writer w;
    w.field(1, 1);                          // last block
    w.field(2, 2);                          // dynamic Huffman codes
    w.field(29, 5), w.field(1, 5), w.field(14, 4); // 286 length codes, 2 distance codes, 18 code lengths
    // Code-length code: 18 (a run of zeros) in 1 bit, lengths 1 and 2 in 2 bits.
    const int cl_lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (int len : cl_lengths)
        w.field(uint32_t(len), 3);
    // Literal 0 and end of block in 2 bits, length 258 (code 285) in 1; two
    // distance codes in 1 bit each.
    w.code("11"), w.code("0"), w.field(127, 7), w.code("0"), w.field(106, 7); // 0: 2, 1-255: none
    w.code("11"), w.code("0"), w.field(17, 7), w.code("10");                  // 256: 2, 257-284: none, 285: 1
    w.code("10"), w.code("10");
    w.code("10"); // the zero byte
    for (uint64_t i = 0; i < copies; ++i)
        w.code("00"); // 258 bytes from distance 1
    w.code("11");
    uint64_t length = 1 + 258 * copies;
    uint32_t adler = uint32_t(length % 65521) << 16 | 1; // of zeros only
    std::string out = "\x78\x01" + w.bytes;
    for (int shift : {24, 16, 8, 0})
        out.push_back(char(adler >> shift));
    return out;
}

TEST(PngIntact, ChecksumsOfEveryLengthAndEveryByte) {
    // Chunk data of 0 to 40 bytes after the header: whatever the length and
    // alignment, the checksum is accepted whole and refused with any byte,
    // type or checksum byte changed.
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) +
                             chunk("IHDR", be32_bytes(16) + be32_bytes(16) + std::string{8, 6, 0, 0, 0});
    for (size_t len = 0; len <= 40; ++len) {
        std::string data;
        for (size_t i = 0; i < len; ++i)
            data.push_back(char(i * 37 + len));
        std::string png = head + chunk("tEXt", data) + chunk("IEND", "");
        auto intact = [](const std::string& bytes) {
            return png_intact(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        };
        EXPECT_TRUE(intact(png)) << len;
        for (size_t at = head.size() + 4; at < head.size() + 12 + len; ++at) {
            std::string bad = png;
            bad[at] = char(bad[at] ^ 0x10);
            EXPECT_FALSE(intact(bad)) << len << " at " << at;
        }
    }
}

// Peak resident memory, in KiB, of a child that loads path as fitted artwork.
long child_peak_kib(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        uint32_t* image = art_at(path, 0);
        _exit(image ? 0 : 1);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status))
        return -1;
    return use.ru_maxrss;
}

TEST(ArtLoad, InflateBombIsRefusedWithinThePicturesMemory) {
    // 1,016,080 bytes with valid CRCs and a legal 1024 x 1024 header, whose
    // data inflate to 1000 MiB; the picture needs 4 MiB of them.
    std::string bomb = png_with_data(1024, 1024, 0, zlib_bomb((uint64_t(1000) << 20) / 258));
    ASSERT_LE(bomb.size(), 1048576u);
    temp_dir dir;
    write_file(dir / "bomb.png", bomb);
    write_png(dir / "legal.png", 1024, 1024, 0xFF445566);
    long legal = child_peak_kib(dir / "legal.png");
    long refused = child_peak_kib(dir / "bomb.png");
    ASSERT_GT(legal, 0);
    ASSERT_GT(refused, 0);
    EXPECT_LT(refused, legal + 16 * 1024) << "KiB at the peak, against " << legal;
    if (refused >= legal + 16 * 1024)
        return; // the load in this process would take as much
    loaded r = load(dir / "bomb.png", 0);
    EXPECT_FALSE(r.image);
    EXPECT_EQ(r.err, "vxrecords: " + (dir / "bomb.png") + WARNING_END);
}

TEST(ArtLoad, ImageDataBoundedByWhatTheHeaderNeeds) {
    // Rows of a filter byte and 4 x side bytes; Adam7 passes add a filter
    // byte for each of their own rows: 4156 bytes at 32 x 32 against 4128.
    struct {
        uint32_t side;
        int interlace;
        size_t inflated;
        bool usable;
    } cases[] = {
        {32, 0, 4128, true},      {32, 0, 4129, false},   {32, 1, 4156, true},
        {32, 1, 8257, false},     {16, 0, 65536, false},  {16, 1, 65536, false},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        std::string name = std::to_string(c.side) + (c.interlace ? "i-" : "-") +
                           std::to_string(c.inflated) + ".png";
        SCOPED_TRACE(name);
        // Bytes 1: wherever the rows begin, each starts with a valid filter
        // type (Sub), and the pixels come out visible.
        std::string zlib = zlib_stored(std::string(c.inflated, '\x01'));
        write_file(dir / name, png_with_data(c.side, c.side, c.interlace, zlib));
        loaded r = load(dir / name, 0);
        EXPECT_EQ(bool(r.image), c.usable);
        EXPECT_EQ(r.err, c.usable ? "" : "vxrecords: " + (dir / name) + WARNING_END);
    }
}

// Width and height from the IHDR chunk, which always comes first.
std::pair<int, int> declared_size(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    auto be32 = [&](int i) {
        return int(head[i]) << 24 | int(head[i + 1]) << 16 | int(head[i + 2]) << 8 | head[i + 3];
    };
    return {be32(16), be32(20)};
}

TEST(ArtLoad, PngSuite) {
    int count = 0;
    for (const auto& f : fs::directory_iterator(PNGSUITE)) {
        if (f.path().extension() != ".png")
            continue;
        ++count;
        std::string name = f.path().filename().string();
        SCOPED_TRACE(name);
        auto [width, height] = declared_size(f.path());
        bool corrupt = name[0] == 'x';
        bool in_limits = width >= 16 && width <= 1024 && height >= 16 && height <= 1024;
        for (int square : {0, 1}) {
            bool usable = !corrupt && in_limits && (!square || width == height);
            loaded r = load(f.path().string(), square);
            EXPECT_EQ(bool(r.image), usable) << (square ? "label" : "fitted");
            EXPECT_EQ(r.err, usable ? "" : "vxrecords: " + f.path().string() + WARNING_END);
        }
    }
    EXPECT_EQ(count, 175);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Noise in every channel, alpha included, so that no byte of a buffer is
// left to chance.
std::string noise_png(int side) {
    std::vector<uint32_t> pixels(size_t(side) * side);
    uint32_t x = uint32_t(side);
    for (uint32_t& p : pixels) {
        x = x * 1664525u + 1013904223u;
        p = x;
    }
    return png_encode(side, side, pixels);
}

// A decode whose pixels stay with stb_image until it is destroyed.
struct stb_picture {
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    int width = 0, height = 0;

    // Empty when the decode failed.
    std::vector<unsigned char> copy(int channels) const {
        if (!pixels)
            return {};
        return {pixels.get(), pixels.get() + size_t(width) * height * channels};
    }
};
stb_picture decode_png(const std::string& file, int channels) {
    stb_picture d;
    d.pixels.reset(png_load(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                            &d.width, &d.height, channels));
    return d;
}

// The decoder keeps released blocks for the decodes after it: what a file
// decodes to must not depend on what was decoded before, and a picture
// still held must not be written over by the next decode. Pictures of
// growing and shrinking sizes, in 4 and 3 channels (a conversion, one block
// more), first each released at once, then in reverse order each held
// until the next is done.
TEST(PngLoad, PicturesDoNotDependOnEarlierDecodes) {
    std::vector<std::string> files;
    for (int side : {240, 16, 300, 1024, 200, 240})
        files.push_back(noise_png(side));
    for (const auto& f : fs::directory_iterator(PNGSUITE))
        if (f.path().extension() == ".png")
            files.push_back(read_bytes(f.path()));
    for (int channels : {4, 3}) {
        SCOPED_TRACE(channels);
        std::vector<std::vector<unsigned char>> first;
        for (const std::string& file : files)
            first.push_back(decode_png(file, channels).copy(channels));
        stb_picture held = decode_png(files.back(), channels);
        for (size_t i = files.size() - 1; i-- > 0;) {
            SCOPED_TRACE(i);
            stb_picture next = decode_png(files[i], channels);
            EXPECT_EQ(held.copy(channels), first[i + 1]) << "held while the next decoded";
            EXPECT_EQ(next.copy(channels), first[i]);
            held = std::move(next);
        }
    }
}

// An autorun directory with one system "os/<id>"; pictures are told apart
// by their colour at the centre.
class EntryArt : public testing::Test {
protected:
    temp_dir root;

    entry system(const std::string& id, const std::string& label, int kind = 1) {
        entry e{};
        strncpy(e.id, id.c_str(), sizeof e.id - 1);
        strncpy(e.label, label.c_str(), sizeof e.label - 1);
        if (kind != 0) {
            std::string dir = root / ("os/" + id);
            fs::create_directories(dir);
            strncpy(e.dir, dir.c_str(), sizeof e.dir - 1);
        }
        e.kind = kind;
        return e;
    }
    void picture(const std::string& rel, uint32_t colour, int width = 32, int height = 32) {
        write_png(root / rel, width, height, colour);
    }
    // Centre colour of the entry's artwork, 0 when there is none.
    uint32_t found(const entry& e, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        image_ptr image(entry_art(root.path().c_str(), e));
        std::string out = testing::internal::GetCapturedStderr();
        if (err)
            *err = out;
        return image ? at(image, 64, 64) : 0;
    }
};

TEST_F(EntryArt, DirectoryFilesInOrder) {
    struct {
        std::vector<std::string> files; // under os/sys, or the autorun directory for boot/
        std::string winner;
    } cases[] = {
        {{"splash-screen.png"}, "splash-screen.png"},
        {{"splash-screen.png", "icon.png"}, "icon.png"},
        {{"splash-screen.png", "sampleboot.png"}, "sampleboot.png"},
        {{"icon.png", "sampleboot.png"}, "icon.png"},
        {{"icon.png", "boot/art/sys.png"}, "boot/art/sys.png"},
        {{"boot/art/sys.png", "rvn-cover.png"}, "rvn-cover.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.winner);
        fs::remove_all(root.path() / "os");
        fs::remove_all(root.path() / "boot");
        entry e = system("sys", "Sys");
        uint32_t colour = 0xFF000010;
        uint32_t expected = 0;
        for (const auto& f : c.files) {
            ++colour;
            picture(f.starts_with("boot/") ? f : "os/sys/" + f, colour);
            if (f == c.winner)
                expected = colour;
        }
        EXPECT_EQ(found(e), expected);
    }
}

TEST_F(EntryArt, OwnPictureInLabelModeFirst) {
    entry e = system("sys", "Sys");
    picture("os/sys/rvn-record.png", 0xFF111111);
    picture("os/sys/rvn-cover.png", 0xFF222222);
    strcpy(e.art_path, (root / "os/sys/rvn-record.png").c_str());
    EXPECT_EQ(found(e), 0xFF111111u);

    testing::internal::CaptureStderr();
    image_ptr label(entry_art(root.path().c_str(), e));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(alpha(at(label, 64, 7)), 255u); // stretched over the whole image
}

TEST_F(EntryArt, UnusableOwnPictureIsReportedAndTheLookupGoesOn) {
    entry e = system("sys", "Sys");
    picture("os/sys/rvn-record.png", 0xFF111111, 200, 100);
    picture("os/sys/rvn-cover.png", 0xFF222222);
    strcpy(e.art_path, (root / "os/sys/rvn-record.png").c_str());
    std::string err;
    EXPECT_EQ(found(e, &err), 0xFF222222u);
    EXPECT_EQ(err, "vxrecords: " + std::string(e.art_path) + WARNING_END);
}

TEST_F(EntryArt, NumberedSystemsUseTheirNumberedFile) {
    picture("boot/art/vx-07.png", 0xFF070707);
    picture("boot/art/vx-7x.png", 0xFF777777);
    EXPECT_EQ(found(system("vx07", "Seven")), 0xFF070707u);
    EXPECT_EQ(found(system("vx7x", "Not a number")), 0u);
    EXPECT_EQ(found(system("vx070", "Five characters")), 0u);
}

TEST_F(EntryArt, SystemTableByIdOrLabel) {
    picture("boot/art/arch.png", 0xFFA0A0A0);
    picture("boot/art/pure-data.png", 0xFFB0B0B0);
    picture("boot/art/tracker.png", 0xFFC0C0C0);
    // Key of the id, then of the label whatever the directory is called.
    EXPECT_EQ(found(system("archlinux", "My box")), 0xFFA0A0A0u);
    EXPECT_EQ(found(system("my-patches", "Pure-Data OS")), 0xFFB0B0B0u);
    EXPECT_EQ(found(system("Tracker_OS", "Tracks")), 0xFFC0C0C0u);
    EXPECT_EQ(found(system("unknown", "Nothing known")), 0u);
    // "debian" matches a row before "tracker"; its file is missing, and
    // that ends the search.
    EXPECT_EQ(found(system("debian", "Tracker")), 0u);
}

TEST_F(EntryArt, BuiltInEntriesStopBeforeTheSystemSteps) {
    picture("boot/art/vx-fx.png", 0xFF010203);
    picture("boot/art/debian.png", 0xFF040506);
    entry e = system("vx-fx", "Debian", 0);
    EXPECT_EQ(found(e), 0u);

    strcpy(e.art_path, (root / "boot/art/vx-fx.png").c_str());
    EXPECT_EQ(found(e), 0xFF010203u);
}

TEST_F(EntryArt, InformationEntryHasItsOwnFile) {
    entry e = system("mrv-info", "Morvane OS 0.4.0", 0);
    EXPECT_EQ(found(e), 0u);
    picture("boot/art/mrv-info.png", 0xFF0000AA, 100, 50);
    EXPECT_EQ(found(e), 0xFF0000AAu);
}

// dir extended by subdirectories to exactly length characters.
std::string deepen(std::string dir, size_t length) {
    while (dir.size() < length) {
        dir.push_back('/');
        dir.append(std::min<size_t>(200, length - dir.size()), 'd');
    }
    return dir;
}

TEST_F(EntryArt, OverlongPathsSkipTheirStep) {
    // A picture path of 599 characters is tried; one of 600 is skipped, not
    // cut to the 599 that would name another file. Only the autorun
    // directory's steps get that long: a system's directory fits in
    // entry::dir, and its steps stay well below.
    const std::string art = "/boot/art/sys.png";
    entry e = system("sys", "Sys");
    struct {
        size_t path_length;
        uint32_t expected;
    } cases[] = {{599, 0xFF123456}, {600, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path_length);
        std::string autorun = deepen(root / "deep", c.path_length - art.size());
        std::string path = autorun + art;
        write_png(path, 32, 32, 0xFF123456);
        // What a cut path would name at 600.
        write_png(path.substr(0, path.size() - 1), 32, 32, 0xFF0F0F0F);
        testing::internal::CaptureStderr();
        image_ptr image(entry_art(autorun.c_str(), e));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(image ? at(image, 64, 64) : 0, c.expected);
    }
}

// The bundled example: which entries show artwork, all of it usable; and
// the one picture of the broken example, which is there to be refused.
struct found_art {
    std::vector<std::string> ids;
    std::string art_warnings;
};

found_art entries_with_art(const std::string& autorun) {
    entry ent[40];
    testing::internal::CaptureStderr();
    int n = entries_load(autorun.c_str(), ent, 40);
    testing::internal::GetCapturedStderr();
    found_art found;
    testing::internal::CaptureStderr();
    for (int i = 0; i < n; ++i)
        if (image_ptr image(entry_art(autorun.c_str(), ent[i])); image) found.ids.push_back(ent[i].id);
    found.art_warnings = testing::internal::GetCapturedStderr();
    return found;
}

TEST(ExampleArtwork, EntriesFindTheirPictures) {
    found_art found = entries_with_art(std::string(VX_SOURCE_DIR) + "/examples/autorun");
    std::vector<std::string> expected = {"vx-fx",  "ekko",         "force-live", "loopstation",
                                         "rvn-os", "tracker-du-nord", "vintage-rack"};
    if (access("/dev/fb0", F_OK) != 0) expected.push_back("sd-access"); // only without a framebuffer
    expected.push_back("stock");
    EXPECT_EQ(found.ids, expected);
    EXPECT_EQ(found.art_warnings, "");
}

TEST(ExampleArtwork, BrokenExampleRefusesItsLabel) {
    std::string autorun = std::string(VX_SOURCE_DIR) + "/examples/broken";
    found_art found = entries_with_art(autorun);
    EXPECT_EQ(found.ids, std::vector<std::string>{});
    EXPECT_EQ(found.art_warnings,
              "vxrecords: " + autorun + "/os/wide-label/rvn-record.png" + WARNING_END);
}

TEST(ExampleArtwork, LoadingPictureFitsItsLimits) {
    std::string png = read_file(std::string(VX_SOURCE_DIR) + "/examples/autorun/boot/art/rvn-loading.png");
    EXPECT_LT(png.size(), 32768u);
    int width = 0, height = 0, channels = 0;
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                      int(png.size()), &width, &height, &channels));
    EXPECT_EQ(width, 248);
    EXPECT_EQ(height, 75);
}

TEST(ArtKey, KeepsLowerCaseLettersAndDigits) {
    struct {
        const char* src;
        size_t cap;
        const char* key;
    } cases[] = {
        {"Model X-2 os", 64, "modelx2os"},
        {"Model X-2", 64, "modelx2"},
        {"a.b_c d-e", 64, "abcde"},
        {"caf\xc3\xa9 \xff" "9", 64, "caf9"},
        {"abcdef", 4, "abc"},
        {"a-b-c-d", 3, "ab"},
        {"abc", 1, ""},
        {"", 8, ""},
    };
    for (const auto& c : cases) {
        char key[64];
        memset(key, 'z', sizeof key);
        art_key(c.src, key, c.cap);
        EXPECT_STREQ(key, c.key) << c.src << " cap " << c.cap;
    }
}

TEST(ArtOver, SamplesAndBlends) {
    std::vector<uint32_t> image(ART_SIZE * ART_SIZE, 0);
    for (int y = 0; y < ART_SIZE; ++y)
        image[y * ART_SIZE + 127] = 0xFF00FF00; // last column opaque green
    image[0] = 0x80FF0000;                      // half-transparent red
    image[1] = 0xFF112233;
    const uint32_t bg = 0x000000FF;
    struct {
        double u, v;
        uint32_t expected;
    } cases[] = {
        {1.0, 0.5, bg},
        {0.999, 0.5, 0x0000FF00},
        {0.5, 0.5, bg}, // transparent
        {0.0, 0.0, 0x007F007E},
        {1.5 / 128, 0.0, 0x00112233},
        {-0.001, 0.0, 0x007F007E}, // truncates toward zero
        {-0.01, 0.0, bg},
        {0.5, 1.0, bg},
        {NAN, 0.5, bg},
        {1e300, 0.5, bg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(art_over(bg, image.data(), c.u, c.v), c.expected) << c.u << ", " << c.v;
}

} // namespace
