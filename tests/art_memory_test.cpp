// The artwork cache file: whatever happened to the pictures or to the file
// since it was written, a start with it draws the frames of a start without
// it, and takes a picture from it only while its file is the same.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "art_cache.hpp"
#include "art_memory.hpp"
#include "autorun_tree.hpp"
#include "display.hpp"
#include "png_fixture.hpp"
#include "records.hpp"
#include "render.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

void forget_artwork() {
    art_memory_close();
    for (int i = 0; i < MAX_ENTRIES; i++) {
        std::free(art[i]);
        art[i] = nullptr;
        art_checked[i] = 0;
    }
}

// Writes bytes at offset of an existing file.
void overwrite(const std::string& path, off_t offset, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
    close(fd);
}

// The autorun directory made read-only, or full (its tree copied onto a
// file system with no room for the cache), for this process alone; false
// where mount namespaces are not allowed.
constexpr int NOT_HERE = 77;

bool private_mounts() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
bool read_only(const std::string& dir) {
    return private_mounts() && mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
bool full(const std::string& dir) {
    std::string copy = dir + ".copy";
    fs::copy(dir, copy, fs::copy_options::recursive);
    if (!private_mounts() || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=96k") != 0)
        return false;
    fs::copy(copy, dir, fs::copy_options::recursive);
    return true;
}

struct memory_case {
    const char* name;
    // Done between the start that wrote the file and the one that reads it.
    std::function<void(const std::string& autorun)> change;
    bool recalled; // the first system's picture comes from the file
};

void PrintTo(const memory_case& c, std::ostream* os) { *os << c.name; }

// Three systems with their own covers, and two whose names find the same
// picture of the system table.
class ArtMemory : public testing::TestWithParam<memory_case> {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; i++) {
            std::string name = "system" + std::to_string(i);
            add_native_named(a, name, "System " + std::to_string(i));
            write_png(cover(i), 64, 64, 0xFF203040u * uint32_t(i + 1));
        }
        add_native_named(a, "synth", "Synth");
        add_native_named(a, "synthos", "Synth OS");
        write_png(a + "/boot/art/synth.png", 48, 48, sleeve_picture(48));
    }
    void TearDown() override { forget_artwork(); }

    std::string cover(int i) const { return a + "/os/system" + std::to_string(i) + "/rvn-cover.png"; }
    std::string cache() const { return a + "/" + ART_MEMORY_NAME; }

    // A frame centred on each entry, from a start that reads the cache file
    // or from one without it; a start with it then keeps the file.
    std::vector<std::vector<uint32_t>> frames(bool with_memory) {
        forget_artwork();
        EXPECT_EQ(records_start(a.c_str(), (dir / "state").c_str()), 0);
        theme = 0;
        if (with_memory)
            art_memory_open(a.c_str());
        std::vector<std::vector<uint32_t>> shown;
        for (sel = 0; sel < n; sel++) {
            render(0, 0, sel);
            shown.emplace_back(screen, screen + SCREEN_W * SCREEN_H);
        }
        while (with_memory && art_memory_write_step()) {
        }
        return shown;
    }

    // Whether the first system's picture would come from the file.
    bool recalls_first() {
        art_memory_open(a.c_str());
        int fd = open(cover(0).c_str(), O_RDONLY);
        struct stat st;
        uint32_t* image = fd >= 0 && fstat(fd, &st) == 0 ? art_recall({cover(0).c_str(), 0, fd, &st}) : nullptr;
        if (fd >= 0)
            close(fd);
        art_memory_close();
        std::free(image);
        return image != nullptr;
    }

    temp_dir dir;
    std::string a = dir / "autorun";
};

TEST_P(ArtMemory, SameFramesAsWithout) {
    frames(true);
    ASSERT_TRUE(fs::is_regular_file(cache()));
    GetParam().change(a);
    EXPECT_EQ(recalls_first(), GetParam().recalled);
    auto cold = frames(false);
    EXPECT_TRUE(frames(true) == cold);
    EXPECT_TRUE(frames(true) == cold); // from the file the previous start left
    EXPECT_TRUE(recalls_first());
}

void touch_back(const std::string& path, const struct stat& was) {
    timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const memory_case MEMORY_CASES[] = {
    {"unchanged", [](const std::string&) {}, true},
    {"picture_of_another_size",
     [](const std::string& a) { write_png(a + "/os/system0/rvn-cover.png", 80, 80, 0xFF804020u); },
     false},
    // Rewritten in place with the same size: only its times tell.
    {"picture_changed_in_time",
     [](const std::string& a) {
         std::string path = a + "/os/system0/rvn-cover.png", other = a + "/other.png";
         write_png(other, 64, 64, 0xFF102030u);
         ASSERT_EQ(fs::file_size(other), fs::file_size(path));
         std::string bytes = read_file(other);
         overwrite(path, 0, bytes);
         fs::remove(other);
     },
     false},
    // Another file of the same size and modification time renamed over it.
    {"picture_replaced_by_another_file",
     [](const std::string& a) {
         std::string path = a + "/os/system0/rvn-cover.png", other = a + "/other.png";
         struct stat was;
         ASSERT_EQ(stat(path.c_str(), &was), 0);
         write_png(other, 64, 64, 0xFF102030u);
         touch_back(other, was);
         fs::rename(other, path);
     },
     false},
    // The first two systems' covers swapped: each file keeps its inode and times.
    {"pictures_moved",
     [](const std::string& a) {
         std::string first = a + "/os/system0/rvn-cover.png", second = a + "/os/system1/rvn-cover.png";
         fs::rename(first, a + "/swap.png");
         fs::rename(second, first);
         fs::rename(a + "/swap.png", second);
     },
     false},
    {"cache_truncated",
     [](const std::string& a) { fs::resize_file(a + "/" + ART_MEMORY_NAME, 100000); }, false},
    // A pixel of every picture changed.
    {"cache_corrupt",
     [](const std::string& a) {
         std::string path = a + "/" + ART_MEMORY_NAME;
         for (off_t end = off_t(fs::file_size(path)); end > 65536; end -= 65536)
             overwrite(path, end - 4 * (64 * 128 + 64), "\x5A\xA5\x5A\xA5");
     },
     false},
    {"cache_of_another_version",
     [](const std::string& a) { overwrite(a + "/" + ART_MEMORY_NAME, 8, std::string("\x02\0\0\0", 4)); },
     false},
    // A link is not read, even to a file beside it; the rewrite replaces it.
    {"cache_is_a_link",
     [](const std::string& a) {
         std::string path = a + "/" + ART_MEMORY_NAME, target = a + "/elsewhere";
         fs::rename(path, target);
         fs::create_symlink("elsewhere", path);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArtMemory, testing::ValuesIn(MEMORY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArtMemory, LinkTargetIsLeftAlone) {
    std::string target = a + "/elsewhere";
    write_file(target, "not a cache");
    fs::create_symlink("elsewhere", cache());
    auto cold = frames(false);
    EXPECT_TRUE(frames(true) == cold);
    EXPECT_EQ(read_file(target), "not a cache");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache())));
}

TEST_F(ArtMemory, NoCacheOnAReadOnlyOrFullCard) {
    for (bool (*card)(const std::string&) : {read_only, full}) {
        if (!testing::Test::HasFailure() && fork() == 0) { // the mounts die with the child
            auto cold = frames(false);
            if (!card(a))
                std::_Exit(NOT_HERE);
            testing::internal::CaptureStderr();
            bool same = frames(true) == cold;
            bool quiet = testing::internal::GetCapturedStderr().empty();
            bool none = !fs::exists(cache()) && !fs::exists(cache() + ".tmp");
            std::_Exit(same && quiet && none ? 0 : 1);
        }
        int status = 0;
        wait(&status);
        if (WIFEXITED(status) && WEXITSTATUS(status) == NOT_HERE)
            GTEST_SKIP() << "no private mounts here";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (card == full ? "full" : "read-only");
    }
}

} // namespace
