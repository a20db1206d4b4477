#include "art_memory.hpp"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "artwork.hpp"
#include "card_files.hpp"

namespace {

constexpr char MAGIC[8] = {'V', 'X', 'A', 'R', 'T', 'C', 'A', '\n'};
constexpr uint32_t VERSION = 1;
constexpr uint32_t ENDIAN_MARK = 0x01020304;
constexpr uint32_t FORMAT_ARGB32 = 1; // 0xAARRGGBB words, straight alpha
constexpr size_t PATH_BYTES = 256;    // longer paths are not remembered
constexpr size_t PICTURE_BYTES = size_t(ART_SIZE) * ART_SIZE * sizeof(uint32_t);

struct header {
    char magic[8];
    uint32_t version, byte_order, side, format, records, record_bytes, reserved;
    uint64_t index_sum; // over the header (this field 0) and the index
};

// What a picture is remembered under, and the checksum of its pixels.
struct record {
    char path[PATH_BYTES];
    uint64_t dev, ino, size;
    int64_t mtime_s, mtime_ns, ctime_s, ctime_ns;
    uint32_t square, unused;
    uint64_t pixel_sum;
};

constexpr off_t FILE_MAX =
    off_t(sizeof(header)) + off_t(ART_MEMORY_RECORDS) * off_t(sizeof(record) + PICTURE_BYTES);

// The file as read: its index, and the file itself for the pixels.
struct stored {
    int fd = -1;
    int count = 0;
    header head{};
    record index[ART_MEMORY_RECORDS];
    bool recalled[ART_MEMORY_RECORDS];
};

// What this start will write: one record per picture, shared by entries
// that show the same file.
struct noted {
    int count = 0;
    bool changed = false; // a picture decoded, or one the file had no record of
    record index[ART_MEMORY_RECORDS];
    const uint32_t* pixels[ART_MEMORY_RECORDS];
};

// The rewrite in slices: the header and index, then a picture a slice, then
// the flush and the rename.
struct rewrite {
    int fd = -1;
    int next = -1; // -1 before the header, count after the last picture
    bool done = false;
    char path[PATH_BYTES + 64];
    char tmp[PATH_BYTES + 64];
};

bool active;
stored file;
noted notes;
rewrite out;

// Multiply-xor over 64-bit words: cheap beside the decode it saves, and
// any change of a word changes it.
uint64_t checksum(const void* data, size_t bytes, uint64_t h = 0x9E3779B97F4A7C15u) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3u;
        h ^= h >> 29;
    }
    return h;
}

uint64_t index_sum(header head, const record* index, int count) {
    head.index_sum = 0;
    return checksum(index, sizeof(record) * size_t(count), checksum(&head, sizeof head));
}

header header_for(int count) {
    header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = VERSION;
    h.byte_order = ENDIAN_MARK;
    h.side = ART_SIZE;
    h.format = FORMAT_ARGB32;
    h.records = uint32_t(count);
    h.record_bytes = sizeof(record);
    return h;
}

// False on the file systems that make inode numbers up at each mount (FAT,
// exFAT, as on most cards): there the number tells nothing from one start
// to the next, and the path, size, modification time and creation time
// (FAT's change time) are the key.
bool lasting_inodes(int fd) {
    constexpr unsigned long FAT_MAGIC = 0x4d44, EXFAT_MAGIC = 0x2011BAB0;
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return true;
    auto type = static_cast<unsigned long>(fs.f_type);
    return type != FAT_MAGIC && type != EXFAT_MAGIC;
}

// The key of source; false when its path is too long to remember.
bool key_of(const art_source& source, record& r) {
    r = record{};
    size_t len = std::strlen(source.path);
    if (len >= PATH_BYTES)
        return false;
    std::memcpy(r.path, source.path, len);
    const struct stat& st = *source.st;
    r.dev = st.st_dev;
    r.ino = lasting_inodes(source.fd) ? st.st_ino : 0;
    r.size = uint64_t(st.st_size);
    r.mtime_s = st.st_mtim.tv_sec;
    r.mtime_ns = st.st_mtim.tv_nsec;
    r.ctime_s = st.st_ctim.tv_sec;
    r.ctime_ns = st.st_ctim.tv_nsec;
    r.square = uint32_t(source.square);
    return true;
}

bool same_key(const record& a, const record& b) {
    return std::memcmp(&a, &b, offsetof(record, pixel_sum)) == 0;
}

bool read_exactly(int fd, void* buf, size_t bytes, off_t at) {
    auto* p = static_cast<char*>(buf);
    while (bytes > 0) {
        ssize_t got = pread(fd, p, bytes, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        at += got;
        bytes -= size_t(got);
    }
    return true;
}

bool write_exactly(int fd, const void* buf, size_t bytes) {
    const auto* p = static_cast<const char*>(buf);
    while (bytes > 0) {
        ssize_t put = write(fd, p, bytes);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        bytes -= size_t(put);
    }
    return true;
}

off_t pixels_at(const header& head, int i) {
    return off_t(sizeof(header)) + off_t(head.records) * off_t(sizeof(record)) +
           off_t(i) * off_t(PICTURE_BYTES);
}

// The header and index of the open file, when they check out and the file
// is exactly as long as they say.
bool read_index(int fd) {
    struct stat st;
    header& h = file.head;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > FILE_MAX ||
        !read_exactly(fd, &h, sizeof h, 0))
        return false;
    header expected = header_for(int(h.records));
    expected.index_sum = h.index_sum;
    if (h.records > uint32_t(ART_MEMORY_RECORDS) || std::memcmp(&h, &expected, sizeof h) != 0 ||
        st.st_size != pixels_at(h, int(h.records)))
        return false;
    int count = int(h.records);
    return read_exactly(fd, file.index, sizeof(record) * size_t(count), sizeof h) &&
           index_sum(h, file.index, count) == h.index_sum;
}

int find(const record* index, int count, const record& key) {
    for (int i = 0; i < count; i++)
        if (same_key(index[i], key))
            return i;
    return -1;
}

void note(const record& key, const uint32_t* image, bool decoded) {
    if (find(notes.index, notes.count, key) >= 0 || notes.count == ART_MEMORY_RECORDS)
        return;
    notes.index[notes.count] = key;
    notes.index[notes.count].pixel_sum = checksum(image, PICTURE_BYTES);
    notes.pixels[notes.count] = image;
    notes.count++;
    notes.changed |= decoded;
}

// True when the file holds exactly what this start remembered.
bool file_current() {
    if (notes.changed || file.fd < 0 || file.count != notes.count)
        return false;
    for (int i = 0; i < file.count; i++)
        if (!file.recalled[i])
            return false;
    return true;
}

void close_file() {
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
}

void give_up() {
    if (out.fd >= 0) {
        close(out.fd);
        unlink(out.tmp);
    }
    out.fd = -1;
    out.done = true;
}

// The temporary file made afresh, never through a link: whatever is left
// under its name (an interrupted write, a planted link) goes first.
bool begin_rewrite() {
    unlink(out.tmp);
    out.fd = open(out.tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out.fd < 0)
        return false;
    header h = header_for(notes.count);
    h.index_sum = index_sum(h, notes.index, notes.count);
    return write_exactly(out.fd, &h, sizeof h) &&
           write_exactly(out.fd, notes.index, sizeof(record) * size_t(notes.count));
}

// Flushed, renamed over the old file, and flushed again under the new name:
// vfat writes a renamed file's size into its directory entry only with the
// file.
bool finish_rewrite() {
    bool ok = fsync(out.fd) == 0;
    ok = close(out.fd) == 0 && ok;
    out.fd = -1;
    if (!ok || rename(out.tmp, out.path) != 0) {
        unlink(out.tmp);
        return false;
    }
    int fd = open(out.path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

} // namespace

void art_memory_open(const char* autorun_dir) {
    art_memory_close();
    active = true;
    int len = std::snprintf(out.path, sizeof out.path, "%s/%s", autorun_dir, ART_MEMORY_NAME);
    if (len < 0 || size_t(len) >= PATH_BYTES) {
        active = false; // a cache whose own path is too long is not used
        return;
    }
    std::memcpy(out.tmp, out.path, size_t(len));
    std::memcpy(out.tmp + len, ".tmp", 5);
    // A card file like any other, and never through a link, even one that
    // stays in the directory: the name must be the file itself.
    int fd = card_open(autorun_dir, out.path);
    if (fd < 0)
        return;
    struct stat name;
    if (lstat(out.path, &name) != 0 || !S_ISREG(name.st_mode) || !read_index(fd)) {
        close(fd);
        return;
    }
    file.fd = fd;
    file.count = int(file.head.records);
}

uint32_t* art_recall(const art_source& source) {
    record key;
    if (!active || file.fd < 0 || !key_of(source, key))
        return nullptr;
    int i = find(file.index, file.count, key);
    if (i < 0)
        return nullptr;
    auto* image = static_cast<uint32_t*>(std::malloc(PICTURE_BYTES));
    if (!image)
        return nullptr;
    if (!read_exactly(file.fd, image, PICTURE_BYTES, pixels_at(file.head, i)) ||
        checksum(image, PICTURE_BYTES) != file.index[i].pixel_sum) {
        std::free(image);
        return nullptr;
    }
    file.recalled[i] = true;
    note(key, image, false);
    return image;
}

void art_remember(const art_source& source, const uint32_t* image) {
    record key;
    if (active && key_of(source, key))
        note(key, image, true);
}

bool art_memory_write_step() {
    if (!active || out.done)
        return false;
    if (out.next < 0) {
        if (file_current()) {
            out.done = true;
            return false;
        }
        close_file();
        out.next = 0;
        if (!begin_rewrite())
            give_up();
        return true;
    }
    if (out.next < notes.count) {
        if (!write_exactly(out.fd, notes.pixels[out.next], PICTURE_BYTES))
            give_up();
        out.next++;
        return true;
    }
    finish_rewrite();
    out.done = true;
    return true;
}

void art_memory_close() {
    if (out.fd >= 0)
        give_up();
    close_file();
    active = false;
    file = stored{};
    notes = noted{};
    out = rewrite{};
}
