// card_open: what a card file may be. The tests run on the kernel's
// openat2, and again on the walk that stands in for it on older kernels
// (faults/card_fault_test runs them under the preload that takes openat2
// away).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "card_files.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

const std::string SECRET = "secret bytes from outside the card\n";

// An autorun directory with a file, a subdirectory and a secret beside it.
struct card {
    temp_dir t;
    std::string root = t / "autorun";
    card() {
        write_file(root + "/a.txt", "inside\n");
        write_file(root + "/sub/deep/b.txt", "deeper\n");
        write_file(t / "secret", SECRET);
        write_file(t / "outside/c.txt", SECRET);
    }
    void link(const std::string& target, const std::string& name) const {
        fs::create_directories(fs::path(root + "/" + name).parent_path());
        fs::create_symlink(target, root + "/" + name);
    }
};

struct open_case {
    const char* what;
    void (*make)(const card& c);
    const char* path;    // beneath the root
    const char* content; // read through the descriptor; null when refused
    int err;             // errno when refused
};

const open_case CASES[] = {
    {"regular file", [](const card&) {}, "a.txt", "inside\n", 0},
    {"link inside", [](const card& c) { c.link("a.txt", "l"); }, "l", "inside\n", 0},
    {"link up to the root", [](const card& c) { c.link("../../a.txt", "sub/deep/l"); },
     "sub/deep/l", "inside\n", 0},
    {"chain of links",
     [](const card& c) {
         c.link("l2", "l1");
         c.link("sub/deep/b.txt", "l2");
     },
     "l1", "deeper\n", 0},
    {"directory link inside", [](const card& c) { c.link("sub/deep", "d"); }, "d/b.txt",
     "deeper\n", 0},
    {"dot-dot that stays inside", [](const card&) {}, "sub/../a.txt", "inside\n", 0},
    {"link then dot-dot", [](const card& c) { c.link("sub/deep", "d"); }, "d/../../a.txt",
     "inside\n", 0},
    {"dot-dot out of the root", [](const card&) {}, "../secret", nullptr, EACCES},
    {"dot-dot out and back in", [](const card&) {}, "sub/../../autorun/a.txt", nullptr, EACCES},
    {"relative link out", [](const card& c) { c.link("../secret", "l"); }, "l", nullptr, EACCES},
    {"deep link out", [](const card& c) { c.link("../../../secret", "sub/deep/l"); },
     "sub/deep/l", nullptr, EACCES},
    {"absolute link out",
     [](const card& c) { c.link(fs::path(c.root).parent_path() / "secret", "l"); }, "l", nullptr,
     EACCES},
    {"absolute link back inside", [](const card& c) { c.link(c.root + "/a.txt", "l"); }, "l",
     nullptr, EACCES},
    {"directory link out", [](const card& c) { c.link("../outside", "d"); }, "d/c.txt", nullptr,
     EACCES},
    {"link to /dev/zero", [](const card& c) { c.link("/dev/zero", "l"); }, "l", nullptr, EACCES},
    {"link to standard input", [](const card& c) { c.link("/proc/self/fd/0", "l"); }, "l",
     nullptr, EACCES},
    {"FIFO", [](const card& c) { ASSERT_EQ(mkfifo((c.root + "/f").c_str(), 0644), 0); }, "f",
     nullptr, EINVAL},
    {"link to a FIFO",
     [](const card& c) {
         ASSERT_EQ(mkfifo((c.root + "/f").c_str(), 0644), 0);
         c.link("f", "l");
     },
     "l", nullptr, EINVAL},
    {"directory", [](const card&) {}, "sub", nullptr, EISDIR},
    {"missing", [](const card&) {}, "none.txt", nullptr, ENOENT},
    {"missing directory", [](const card&) {}, "none/a.txt", nullptr, ENOENT},
    {"dangling link", [](const card& c) { c.link("gone", "l"); }, "l", nullptr, ENOENT},
    {"link to itself", [](const card& c) { c.link("l", "l"); }, "l", nullptr, ELOOP},
    {"file as a directory", [](const card&) {}, "a.txt/x", nullptr, ENOTDIR},
};

void check_case(const open_case& c) {
    SCOPED_TRACE(c.what);
    card k;
    c.make(k);
    std::string path = k.root + "/" + c.path;
    errno = 0;
    int fd = card_open(k.root.c_str(), path.c_str());
    if (!c.content) {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.err) << strerror(errno);
        if (fd >= 0) close(fd);
        return;
    }
    ASSERT_GE(fd, 0) << strerror(errno);
    char buf[64];
    bool whole;
    EXPECT_EQ(read_text(fd, buf, sizeof buf, &whole), static_cast<long>(strlen(c.content)));
    EXPECT_TRUE(whole);
    EXPECT_STREQ(buf, c.content);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

// Under the preload of the WithoutOpenat2 run, the system call must really
// be missing, or the table would test the kernel's resolution twice.
TEST(CardOpen, Table) {
    if (getenv("VXFAULT_NO_OPENAT2")) {
        errno = 0;
        EXPECT_EQ(syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0), -1);
        EXPECT_EQ(errno, ENOSYS);
    }
    for (const auto& c : CASES) check_case(c);
}

TEST(CardOpen, DeviceNodeIsNeverOpened) {
    card k;
    // The node of /dev/null, made on the card: were it opened, the open
    // itself would reach the device.
    if (mknod((k.root + "/node").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << strerror(errno);
    errno = 0;
    EXPECT_EQ(card_open(k.root.c_str(), (k.root + "/node").c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(CardOpen, PathMustStartWithTheRoot) {
    card k;
    write_file(k.root + "er/a.txt", "beside\n");
    errno = 0;
    EXPECT_EQ(card_open(k.root.c_str(), (k.root + "er/a.txt").c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    // A root may end in a slash.
    int fd = card_open((k.root + "/").c_str(), (k.root + "//a.txt").c_str());
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST(CardRead, BoundedAndTerminated) {
    card k;
    write_file(k.root + "/big", std::string(100, 'x'));
    char buf[11];
    bool whole = true;
    EXPECT_EQ(card_read(k.root.c_str(), (k.root + "/big").c_str(), buf, sizeof buf, &whole), 10);
    EXPECT_FALSE(whole);
    EXPECT_STREQ(buf, std::string(10, 'x').c_str());
    EXPECT_EQ(card_read(k.root.c_str(), (k.root + "/a.txt").c_str(), buf, sizeof buf, &whole), 7);
    EXPECT_TRUE(whole);
}

} // namespace
