// Entry artwork: the lookup of an entry's picture among conventional file
// names and the system table, the PNG decode through stb_image (from memory,
// after the file has been bounded by size), and the reduction of the picture
// to a 128 x 128 image cut to a disc; a picture remembered from an earlier
// start (art_memory) is taken instead of decoding its unchanged file.
#include "artwork.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "art_memory.hpp"
#include "art_table.hpp"
#include "card_files.hpp"
#include "png_decode.hpp"

namespace {

constexpr off_t MAX_FILE_BYTES = 1048576;
constexpr int MIN_SIDE = 16;
constexpr int MAX_SIDE = 1024;
constexpr double FITTED_DIAGONAL = 107.52;
constexpr double DISC_SOLID = 57.1; // full alpha up to this distance
constexpr double DISC_CLEAR = 58.1; // no alpha from this distance on
constexpr size_t PATH_CAP = 600;
constexpr size_t ID_KEY_CAP = 64;
constexpr size_t LABEL_KEY_CAP = 40;

struct free_bytes {
    void operator()(void* p) const { free(p); }
};
struct free_picture {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};
using file_bytes = std::unique_ptr<unsigned char, free_bytes>;
using rgba_picture = std::unique_ptr<unsigned char, free_picture>;

struct picture {
    rgba_picture rgba; // width x height x 4 bytes
    int width = 0;
    int height = 0;
};

struct rect {
    int left, top, width, height;
};

// The picture file open, when it is a regular card file (card_files)
// within the size limit; st is the open file's.
bool open_picture(const char* root, const char* path, int& fd, struct stat& st) {
    fd = card_open(root, path);
    if (fd < 0)
        return false;
    if (fstat(fd, &st) == 0 && st.st_size >= 1 && st.st_size <= MAX_FILE_BYTES)
        return true;
    close(fd);
    return false;
}

// The open file whole.
bool read_whole(int fd, size_t size, file_bytes& bytes) {
    bytes.reset(static_cast<unsigned char*>(malloc(size)));
    bool whole;
    return bytes && read_upto(fd, bytes.get(), size, &whole) == static_cast<long>(size);
}

bool acceptable_size(int width, int height, int square) {
    return width >= MIN_SIDE && width <= MAX_SIDE && height >= MIN_SIDE && height <= MAX_SIDE &&
           (!square || width == height);
}

bool decode(int fd, size_t size, int square, picture& out) {
    file_bytes bytes;
    if (!read_whole(fd, size, bytes))
        return false;
    int len = static_cast<int>(size); // at most 1 MiB
    int width = 0, height = 0, channels = 0;
    if (!png_intact(bytes.get(), size) ||
        !stbi_info_from_memory(bytes.get(), len, &width, &height, &channels) ||
        !acceptable_size(width, height, square))
        return false;
    out.rgba.reset(png_load(bytes.get(), size, &out.width, &out.height, 4));
    return out.rgba != nullptr;
}

rect target_rect(int width, int height, int square) {
    if (square)
        return {0, 0, ART_SIZE, ART_SIZE};
    double s = FITTED_DIAGONAL / std::sqrt(double(width) * width + double(height) * height);
    int th = static_cast<int>(std::lround(height * s));
    int tw = static_cast<int>(std::lround(width * s));
    return {(ART_SIZE - tw) / 2, (ART_SIZE - th) / 2, tw, th};
}

// Source pixels [begin, end) that target index i of count covers; never empty.
struct span {
    int begin, end;
};
span box_span(int i, int source, int target) {
    int begin = i * source / target;
    int end = (i + 1) * source / target;
    return {begin, end > begin ? end : begin + 1};
}

// Alpha scale of the pixel at (x, y): 1 inside the disc, a one-pixel soft edge.
double disc_factor(int x, int y) {
    double dx = x + 0.5 - ART_SIZE / 2;
    double dy = y + 0.5 - ART_SIZE / 2;
    double q = dx * dx + dy * dy; // exact: sums of squared halves
    // Clear of the edge by a margin, the answer needs no square root.
    if (q < 57.0 * 57.0)
        return 1.0;
    if (q > 58.2 * 58.2)
        return 0.0;
    double d = std::sqrt(q);
    if (d <= DISC_SOLID)
        return 1.0;
    if (d >= DISC_CLEAR)
        return 0.0;
    return DISC_CLEAR - d;
}

// Alpha-weighted box average of the source pixels in rows x cols. A box
// covers at most a few hundred source pixels (the picture is at most 1024
// square and its target at least 2 pixels on each side, scaled by its
// diagonal), so 32-bit sums of 255 x 255 per pixel cannot overflow.
uint32_t box_pixel(const picture& pic, span rows, span cols, int x, int y) {
    uint32_t sum_a = 0, sum_r = 0, sum_g = 0, sum_b = 0;
    for (int sy = rows.begin; sy < rows.end; ++sy) {
        const unsigned char* p = pic.rgba.get() + (size_t(sy) * pic.width + cols.begin) * 4;
        for (int sx = cols.begin; sx < cols.end; ++sx, p += 4) {
            sum_a += p[3];
            sum_r += uint32_t(p[0]) * p[3];
            sum_g += uint32_t(p[1]) * p[3];
            sum_b += uint32_t(p[2]) * p[3];
        }
    }
    if (sum_a == 0)
        return 0;
    auto count = uint32_t(rows.end - rows.begin) * uint32_t(cols.end - cols.begin);
    auto alpha = static_cast<uint32_t>(double(sum_a / count) * disc_factor(x, y));
    return alpha << 24 | (sum_r / sum_a) << 16 | (sum_g / sum_a) << 8 | sum_b / sum_a;
}

// Fills the target rectangle of image from the picture; true when any pixel
// came out with some alpha.
bool reduce(const picture& pic, rect t, uint32_t* image) {
    span cols[ART_SIZE];
    for (int c = 0; c < t.width; ++c)
        cols[c] = box_span(c, pic.width, t.width);
    bool visible = false;
    for (int r = 0; r < t.height; ++r) {
        span rows = box_span(r, pic.height, t.height);
        uint32_t* out = image + size_t(t.top + r) * ART_SIZE + t.left;
        for (int c = 0; c < t.width; ++c) {
            out[c] = box_pixel(pic, rows, cols[c], t.left + c, t.top + r);
            visible |= (out[c] >> 24) != 0;
        }
    }
    return visible;
}

// art_load of a path formed from format; a path that does not fit skips the step.
__attribute__((format(printf, 3, 4))) uint32_t* load_formatted(const char* root, int square,
                                                               const char* format, ...) {
    char path[PATH_CAP];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(path, sizeof path, format, args);
    va_end(args);
    if (len < 0 || size_t(len) >= sizeof path)
        return nullptr;
    return art_load(root, path, square);
}

bool is_vx_number(const char* id) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return strlen(id) == 4 && id[0] == 'v' && id[1] == 'x' && digit(id[2]) && digit(id[3]);
}

// The first table row matching the key of the id or of the label decides.
uint32_t* table_art(const char* autorun_dir, const entry& e) {
    char id_key[ID_KEY_CAP];
    char label_key[LABEL_KEY_CAP];
    art_key(e.id, id_key, sizeof id_key);
    art_key(e.label, label_key, sizeof label_key);
    for (const art_row& row : ART_TABLE) {
        if (strcmp(row.key, id_key) == 0 || strcmp(row.key, label_key) == 0)
            return load_formatted(autorun_dir, 0, "%s/boot/art/%s.png", autorun_dir, row.name);
    }
    return nullptr;
}

// Steps on the system's own directory and the autorun directory's names.
uint32_t* system_art(const char* autorun_dir, const entry& e) {
    uint32_t* image = load_formatted(autorun_dir, 0, "%s/rvn-cover.png", e.dir);
    if (!image)
        image = load_formatted(autorun_dir, 0, "%s/boot/art/%s.png", autorun_dir, e.id);
    if (!image && is_vx_number(e.id))
        image = load_formatted(autorun_dir, 0, "%s/boot/art/vx-%s.png", autorun_dir,
                               e.id + 2);
    for (const char* name : {"icon.png", "sampleboot.png", "splash-screen.png"}) {
        if (!image)
            image = load_formatted(autorun_dir, 0, "%s/%s", e.dir, name);
    }
    return image ? image : table_art(autorun_dir, e);
}

// The picture reduced; null, after a message when it is unusable.
uint32_t* reduced(const char* path, int fd, size_t size, int square) {
    picture pic;
    if (!decode(fd, size, square, pic)) {
        fprintf(stderr, "vxrecords: %s: unusable artwork PNG\n", path);
        return nullptr;
    }
    auto* image = static_cast<uint32_t*>(calloc(size_t(ART_SIZE) * ART_SIZE, sizeof(uint32_t)));
    if (image && !reduce(pic, target_rect(pic.width, pic.height, square), image)) {
        free(image);
        return nullptr;
    }
    return image;
}

} // namespace

uint32_t* art_load(const char* root, const char* path, int square) {
    int fd = -1;
    struct stat st;
    if (!open_picture(root, path, fd, st))
        return nullptr;
    art_source source{path, square, fd, &st};
    uint32_t* image = art_recall(source);
    if (!image) {
        image = reduced(path, fd, static_cast<size_t>(st.st_size), square);
        if (image)
            art_remember(source, image);
    }
    close(fd);
    return image;
}

uint32_t* entry_art(const char* autorun_dir, const entry& e) {
    if (e.art_path[0]) {
        if (uint32_t* image = art_load(autorun_dir, e.art_path, 1))
            return image;
    }
    if (strcmp(e.id, "mrv-info") == 0) {
        if (uint32_t* image =
                load_formatted(autorun_dir, 0, "%s/boot/art/mrv-info.png", autorun_dir))
            return image;
    }
    if (e.kind == 0)
        return nullptr;
    return system_art(autorun_dir, e);
}

void art_key(const char* src, char* dst, size_t cap) {
    if (cap == 0)
        return;
    size_t n = 0;
    for (; *src && n + 1 < cap; ++src) {
        char c = *src;
        if (c >= 'A' && c <= 'Z')
            dst[n++] = char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            dst[n++] = c;
    }
    dst[n] = '\0';
}

uint32_t art_over(uint32_t background, const uint32_t* image, double u, double v) {
    return art_at(background, image, art_index(u), art_index(v));
}
