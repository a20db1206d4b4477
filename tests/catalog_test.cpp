// entries_load on autorun trees built in temporary directories.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "autorun_tree.hpp"
#include "menu.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Runs entries_load on autorun trees built file by file in temporary directories and compares the
// menu it makes with the one wanted. A test lays out a tree, hands its path to load, and checks
// the ids in order, the fields of single entries and the text on standard error; load gathers
// these in one value and also guards the end of the buffer. The trees follow one layout: built-in
// scripts and artwork under boot, installed systems in directories under os. Where the machine's
// own framebuffer device could change the result, the test is skipped.
struct loaded {
    std::vector<entry> entries;
    std::string err;
    std::vector<std::string> ids() const {
        std::vector<std::string> v;
        for (const auto& e : entries) v.push_back(e.id);
        return v;
    }
    // The pointer goes into entries, so it is good as long as this object lives and is unchanged;
    // null when the id is not listed.
    const entry* find(const std::string& id) const {
        for (const auto& e : entries)
            if (id == e.id) return &e;
        return nullptr;
    }
};

loaded load(const std::string& autorun, int capacity = 40) {
    // One slot beyond the capacity shows that nothing is written there.
    std::vector<entry> buf(static_cast<size_t>(capacity) + 1);
    // The fill byte gives the extra slot a known value, and it also shows up in a listed entry
    // whose text was left unset, since a field not written would not read as empty. This needs
    // entry to be plain data.
    memset(buf.data(), 0x5a, buf.size() * sizeof(entry));
    testing::internal::CaptureStderr();
    int count = entries_load(autorun.c_str(), buf.data(), capacity);
    loaded r;
    r.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<unsigned char>(buf[static_cast<size_t>(capacity)].id[0]), 0x5a);
    // count includes stock and must lie between 0 and capacity; copying just that many leaves the
    // guard slot and unused ones out.
    r.entries.assign(buf.begin(), buf.begin() + count);
    return r;
}

// "prefix" followed by the number (built by appending: GCC 12 at -O3 warns
// falsely about prefix + std::to_string).
std::string numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// A framebuffer hides the sd-access entry, so tests that expect it, or that need its absence to
// have another cause, skip on such a machine.
bool have_fb0() { return access("/dev/fb0", F_OK) == 0; }

using ids = std::vector<std::string>;

TEST(EntriesLoad, EmptyDirectoryGivesStockOnly) {
    temp_dir t;
    auto r = load(t.path());
    ASSERT_EQ(r.entries.size(), 1u);
    const entry& s = r.entries[0];
    EXPECT_STREQ(s.id, "stock");
    EXPECT_STREQ(s.label, "Stock");
    EXPECT_EQ(s.kind, 0);
    EXPECT_STREQ(s.script, "");
    EXPECT_STREQ(s.dir, "");
    EXPECT_STREQ(s.version, "");
    EXPECT_STREQ(s.art_path, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(load(t / "missing").ids(), ids{"stock"});
}

TEST(EntriesLoad, BuiltinsAndTheirArtwork) {
    if (have_fb0()) GTEST_SKIP() << "this machine has /dev/fb0; the sd-access entry needs none";
    temp_dir t;
    add_builtins(t.path(), {"vx-akai", "vx-fx", "sd-access"});
    add_native_named(t.path(), "sys", "Sys");
    write_file(t / "boot/art/stock.png", "png");
    write_file(t / "boot/art/vx-fx.png", "png");
    fs::create_directories(t / "boot/art/vx-akai.png"); // a directory is no artwork
    auto r = load(t.path());
    // Installed systems go between the first two built-ins and sd-access, and stock closes the
    // list; the indexes below rest on this order.
    EXPECT_EQ(r.ids(), (ids{"vx-akai", "vx-fx", "sys", "sd-access", "stock"}));
    EXPECT_STREQ(r.entries[0].label, "VI VODO");
    EXPECT_STREQ(r.entries[1].label, "VX FX");
    EXPECT_STREQ(r.entries[3].label, "SD Card Access");
    EXPECT_EQ(r.entries[0].script, t / "boot/vx-akai.sh");
    EXPECT_STREQ(r.entries[0].art_path, "");
    EXPECT_EQ(r.entries[1].art_path, t / "boot/art/vx-fx.png");
    EXPECT_EQ(r.entries[4].art_path, t / "boot/art/stock.png");
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(r.entries[i].kind, 0);
        EXPECT_STREQ(r.entries[i].dir, "");
    }
}

TEST(EntriesLoad, BuiltinNeedsItsScript) {
    temp_dir t;
    add_builtins(t.path(), {"vx-fx"});
    fs::create_directories(t / "boot/vx-akai.sh.d");
    EXPECT_EQ(load(t.path()).ids(), (ids{"vx-fx", "stock"}));
}

TEST(EntriesLoad, NamesFilteredAndSorted) {
    temp_dir t;
    // Left out without a warning are the built-in ids, a leading dot, an = sign and a control
    // byte. Alpha and alpha are two names. With the terminator a name of 63 bytes fills 64, so the
    // one of 64 is left out too.
    for (const char* name : {"beta", "alpha", "Alpha", "stock", "vx-akai", "vx-fx", "sd-access",
                             ".dot", "has=eq", "has\ttab", "caf\xC3\xA9", "cafe"})
        add_native_named(t.path(), name, "L");
    add_native_named(t.path(), std::string(63, 'a'), "L63");
    add_native_named(t.path(), std::string(64, 'b'), "L64");
    write_file(t / "os/plainfile", "x");
    add_native_named(t.path(), "hidden", "H");
    // An empty vx-hidden is enough: the file's presence hides the system, not its content. The
    // dangling link below does the same, so the name is looked at without following it.
    write_file(t / "os/hidden/vx-hidden", "");
    add_native_named(t.path(), "hidden-by-link", "H");
    fs::create_symlink("nowhere", t / "os/hidden-by-link/vx-hidden");
    add_native_named(t.path() / "elsewhere", "linked", "Linked");
    // A link that stays inside the autorun directory; one that leaves it
    // is refused (CardFiles tests).
    fs::create_directory_symlink("../elsewhere/os/linked", t / "os/linked");
    fs::create_symlink("loop", t / "os/loop");
    auto r = load(t.path());
    // Bytes compare unsigned: 0xC3 sorts after 'e'.
    EXPECT_EQ(r.ids(), (ids{"Alpha", std::string(63, 'a'), "alpha", "beta", "cafe", "caf\xC3\xA9",
                            "linked", "stock"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.find("linked")->dir, t / "os/linked");
}

TEST(EntriesLoad, NativeSystem) {
    temp_dir t;
    add_native(t.path(), "force", R"({"name":"Force","version":"3.1","start":"bin/go.sh"})");
    write_script(t / "os/force/bin/go.sh");
    write_file(t / "os/force/rvn-record.png", "png");
    auto r = load(t.path());
    ASSERT_EQ(r.entries.size(), 2u);
    const entry& e = r.entries[0];
    EXPECT_STREQ(e.id, "force");
    EXPECT_STREQ(e.label, "Force");
    EXPECT_STREQ(e.version, "3.1");
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.dir, t / "os/force");
    EXPECT_EQ(e.script, t / "os/force/bin/go.sh");
    EXPECT_EQ(e.art_path, t / "os/force/rvn-record.png");
}

struct override_case {
    const char* what;
    // Null means the file is not written, which differs from a file with an empty first line.
    const char* record;
    const char* sampleboot;
    const char* native_label, *native_version;   // os.json says "Desc", "1.0"
    const char* autorun_label, *autorun_version; // the same files, no os.json
};

TEST(EntriesLoad, LabelFilesOverride) {
    // A record's first line replaces the name and its second the version, each falling back when
    // absent, so Rec alone keeps 1.0. An empty first line voids the whole record: 2.0 is not used
    // either, and sampleboot.txt gets its turn. That file counts where there is no os.json, and
    // the directory name is the last resort.
    const override_case cases[] = {
        {"record with version", "Rec\n2.0\n", nullptr, "Rec", "2.0", "Rec", "2.0"},
        {"record without version", "Rec\n", nullptr, "Rec", "1.0", "Rec", ""},
        {"record with empty first line", "\n2.0\n", "Sample\n", "Desc", "1.0", "Sample", ""},
        {"sampleboot only", nullptr, "Sample\n", "Desc", "1.0", "Sample", ""},
        {"nothing", nullptr, nullptr, "Desc", "1.0", "sys", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        add_native(t.path(), "sys", R"({"name":"Desc","version":"1.0","start":"run.sh"})");
        add_autorun(t / "b", "sys");
        for (const auto& root : {t.path().string(), t / "b"}) {
            if (c.record) write_file(root + "/os/sys/rvn-record.txt", c.record);
            if (c.sampleboot) write_file(root + "/os/sys/sampleboot.txt", c.sampleboot);
        }
        auto native = load(t.path());
        EXPECT_STREQ(native.entries[0].label, c.native_label);
        EXPECT_STREQ(native.entries[0].version, c.native_version);
        auto autorun = load(t / "b");
        EXPECT_EQ(autorun.entries[0].kind, 2);
        EXPECT_STREQ(autorun.entries[0].label, c.autorun_label);
        EXPECT_STREQ(autorun.entries[0].version, c.autorun_version);
    }
}

TEST(EntriesLoad, Warnings) {
    temp_dir t;
    add_native(t.path(), "a-bad", R"({"name":"x",})");
    write_script(t / "os/a-bad/autorun.sh"); // not tried after a bad os.json
    fs::create_directories(t / "os/b-empty");
    add_native(t.path(), "c-nostart", R"({"name":"x","start":"missing.sh"})");
    // The object has 29 characters, so the blanks bring this file to 4095 bytes and the next to
    // 4094. Blanks after the object are valid JSON, so size alone separates the refused file from
    // the accepted one.
    add_native(t.path(), "d-toobig", R"({"name":"x","start":"run.sh"})" +
                                         std::string(4095 - 29, ' '));
    add_native(t.path(), "e-fits", R"({"name":"x","start":"run.sh"})" +
                                       std::string(4094 - 29, ' '));
    // The length is given because the first byte is NUL and would end a C string at once.
    write_file(t / "os/f-garbage/os.json", std::string("\x00\xff{\"name\"\x01", 10));
    add_autorun(t.path(), "g-json-dir");
    fs::create_directories(t / "os/g-json-dir/os.json");
    auto r = load(t.path());
    EXPECT_EQ(r.ids(), (ids{"e-fits", "stock"}));
    // One warning per dropped system, in the order of the names; the autorun.sh in a-bad and
    // g-json-dir is not a second chance.
    EXPECT_EQ(r.err, "vxboot: a-bad: bad os.json\n"
                     "vxboot: b-empty: no os.json, autorun.json or autorun.sh\n"
                     "vxboot: c-nostart: start script missing.sh missing\n"
                     "vxboot: d-toobig: bad os.json\n"
                     "vxboot: f-garbage: bad os.json\n"
                     "vxboot: g-json-dir: bad os.json\n");
}

TEST(EntriesLoad, DescriptorsThatNeverEnd) {
    temp_dir t;
    add_native(t.path(), "zero", "");
    fs::remove(t / "os/zero/os.json");
    fs::create_symlink("/dev/zero", t / "os/zero/os.json");
    add_autorun(t.path(), "zero-json");
    fs::create_symlink("/dev/zero", t / "os/zero-json/autorun.json");
    fs::create_symlink("/dev/zero", t / "os/zero-json/rvn-record.txt");
    add_native(t.path(), "fifo", "");
    fs::remove(t / "os/fifo/os.json");
    ASSERT_EQ(mkfifo((t / "os/fifo/os.json").c_str(), 0644), 0);
    auto r = load(t.path());
    // zero-json stays because its autorun.sh is a proper file; the two endless files beside it are
    // passed over and the label falls back to the directory's name.
    EXPECT_EQ(r.ids(), (ids{"zero-json", "stock"}));
    EXPECT_STREQ(r.entries[0].label, "zero-json");
    EXPECT_EQ(r.err, "vxboot: fifo: bad os.json\nvxboot: zero: bad os.json\n");
}

TEST(EntriesLoad, UnreadableFiles) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop reads";
    temp_dir t;
    add_native(t.path(), "sys", R"({"name":"Native","start":"run.sh"})");
    write_script(t / "os/sys/autorun.sh");
    chmod((t / "os/sys/os.json").c_str(), 0);
    add_native(t.path(), "noexec", R"({"name":"N","start":"run.sh"})");
    chmod((t / "os/noexec/run.sh").c_str(), 0);
    auto r = load(t.path());
    // The unreadable os.json drops its system: it does not start through
    // its autorun.sh.
    EXPECT_EQ(r.ids(), ids{"stock"});
    EXPECT_EQ(r.err, "vxboot: noexec: start script run.sh missing\nvxboot: sys: bad os.json\n");
    chmod((t / "os").c_str(), 0);
    EXPECT_EQ(load(t.path()).ids(), ids{"stock"});
}

// A descriptor or start script that exists but cannot be used is an error
// of the system, never a reason to start it some other way.
struct unusable_case {
    const char* what;
    void (*make)(const std::string& sys); // given the system's directory
    const char* err;                      // for a system called "sys"; "" when listed
    int kind;                             // of the listed entry
};

// ASSERT_EQ leaves just this function on failure; the caller goes on with the FIFO absent.
void fifo_at(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

TEST(EntriesLoad, UnusableFilesAreNotAbsent) {
    const unusable_case cases[] = {
        {"os.json a link to itself",
         [](const std::string& d) { fs::create_symlink("os.json", d + "/os.json"); },
         "vxboot: sys: bad os.json\n", 0},
        {"os.json a dangling link, so absent",
         [](const std::string& d) { fs::create_symlink("gone", d + "/os.json"); }, "", 2},
        {"start script a FIFO",
         [](const std::string& d) {
             write_file(d + "/os.json", R"({"name":"S","start":"pipe"})");
             fifo_at(d + "/pipe");
         },
         "vxboot: sys: start script pipe missing\n", 0},
        {"start script a link to /dev/zero",
         [](const std::string& d) {
             write_file(d + "/os.json", R"({"name":"S","start":"zero"})");
             fs::create_symlink("/dev/zero", d + "/zero");
         },
         "vxboot: sys: start script zero missing\n", 0},
        {"start script a directory",
         [](const std::string& d) {
             write_file(d + "/os.json", R"({"name":"S","start":"bin"})");
             fs::create_directories(d + "/bin");
         },
         "vxboot: sys: start script bin missing\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        add_autorun(t.path(), "sys"); // the autorun.sh that must not be used instead
        c.make(t / "os/sys");
        auto r = load(t.path());
        EXPECT_EQ(r.err, c.err);
        // autorun.sh is present in both outcomes. A dangling os.json counts as absent, so the
        // system is listed through autorun.sh with kind 2; a link to itself is an error and drops
        // the system.
        if (c.err[0]) {
            EXPECT_EQ(r.ids(), ids{"stock"});
        } else {
            ASSERT_EQ(r.ids(), (ids{"sys", "stock"}));
            EXPECT_EQ(r.entries[0].kind, c.kind);
        }
    }
    // A built-in start script that is not a regular file: the entry is left out.
    temp_dir t;
    fs::create_directories(t / "boot");
    fifo_at(t / "boot/vx-akai.sh");
    fs::create_symlink("/dev/zero", t / "boot/vx-fx.sh");
    EXPECT_EQ(load(t.path()).ids(), ids{"stock"});
}

TEST(EntriesLoad, ControlByteInTheAutorunPath) {
    // Every printed path of an entry starts with the autorun directory.
    temp_dir t;
    for (const char* bad : {"auto\nrun", "auto\rrun", "auto\x7frun"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        std::string a = t / bad;
        add_builtins(a, {"vx-akai"});
        add_autorun(a, "sys");
        auto r = load(a);
        // Even the built-in goes, with one warning for the whole tree instead of one per entry.
        EXPECT_EQ(r.ids(), ids{"stock"});
        EXPECT_EQ(r.err, "vxboot: control byte in the autorun directory path\n");
    }
}

// A directory path of exactly len characters below base.
std::string deep_dir(const std::string& base, size_t len) {
    // base must not be longer than len, or the cut below would shorten base itself. Pieces of 40
    // letters keep each name far below the usual limit of 255 bytes.
    std::string deep = base;
    while (deep.size() < len) deep += "/" + std::string(40, 'd');
    deep.resize(len);
    // The cut may fall right after a slash. Turning that slash into a letter keeps the length and
    // avoids a path ending in a separator.
    if (deep.back() == '/') deep.back() = 'd';
    return deep;
}

TEST(EntriesLoad, PathTooLong) {
    temp_dir t;
    // An autorun path that leaves the os path within its buffer; the name's
    // length then puts the system directory and its "run.sh" on either side
    // of 511 characters.
    std::string deep = deep_dir(t.path(), 460);
    const std::string os = deep + "/os/";
    // os is 464 characters long, so this name has 40 and its directory 504; /run.sh adds 7 and
    // makes 511. One letter more gives 512, which does not fit.
    const std::string fits(504 - os.size(), 'a');         // run.sh path 511
    const std::string script_over(505 - os.size(), 'b');  // run.sh path 512
    // The directory itself fits with 511, but its script does not, so the warning is about the
    // script; one letter more and the warning is about the path.
    const std::string dir_fits(511 - os.size(), 'c');     // directory 511
    const std::string dir_over(512 - os.size(), 'e');     // directory 512
    for (const auto& name : {fits, script_over, dir_fits, dir_over, std::string("short"),
                             std::string(60, 'n')})
        add_native_named(deep, name, "N");
    auto r = load(deep);
    EXPECT_EQ(r.ids(), (ids{fits, "short", "stock"}));
    EXPECT_EQ(r.err, "vxboot: " + script_over + ": start script run.sh missing\n"
                     "vxboot: " + dir_fits + ": start script run.sh missing\n"
                     "vxboot: " + dir_over + ": path too long\n"
                     "vxboot: " + std::string(60, 'n') + ": path too long\n");
}

TEST(EntriesLoad, BuiltinArtworkPathLimit) {
    // "<autorun>/boot/art/stock.png" is 19 characters longer than the
    // autorun path; 599 of them fit.
    for (size_t len : {580u, 581u}) {
        SCOPED_TRACE(len);
        temp_dir t;
        std::string a = deep_dir(t.path(), len);
        write_file(a + "/boot/art/stock.png", "png");
        write_file(a + "/boot/art/stock.pn", "png"); // what a cut path would name
        auto r = load(a);
        ASSERT_EQ(r.ids(), ids{"stock"});
        // At 580 the path has 599 characters and is kept; at 581 it would have 600, and the field
        // is left empty instead of cut.
        EXPECT_EQ(r.entries[0].art_path, len == 580 ? a + "/boot/art/stock.png" : "");
    }
}

TEST(EntriesLoad, MenuFull) {
    if (have_fb0()) GTEST_SKIP() << "this machine has /dev/fb0; the test needs none";
    temp_dir t;
    add_builtins(t.path(), {"vx-akai", "vx-fx", "sd-access"});
    for (int i = 0; i < 50; ++i) add_autorun(t.path(), numbered("sys", 100 + i));
    auto r = load(t.path());
    ASSERT_EQ(r.entries.size(), 40u);
    EXPECT_STREQ(r.entries[2].id, "sys100");
    // Of 40 places two go to the first built-ins and one is kept for stock, which leaves 37
    // systems, sys100 to sys136. sd-access finds no place and is dropped without a warning.
    EXPECT_STREQ(r.entries[38].id, "sys136");
    EXPECT_STREQ(r.entries[39].id, "stock");
    EXPECT_EQ(r.find("sd-access"), nullptr);
    std::string want;
    for (int i = 37; i < 50; ++i) want += "vxboot: " + numbered("sys", 100 + i) + ": menu full\n";
    EXPECT_EQ(r.err, want);
}

TEST(EntriesLoad, SmallCapacities) {
    temp_dir t;
    add_builtins(t.path(), {"vx-akai", "vx-fx"});
    add_autorun(t.path(), "sys");
    std::vector<entry> one(1);
    memset(one.data(), 0x5a, sizeof(entry));
    // One place is too few even for stock: the count is 0 and the slot keeps its fill.
    EXPECT_EQ(entries_load(t.path().c_str(), one.data(), 1), 0);
    EXPECT_EQ(static_cast<unsigned char>(one[0].id[0]), 0x5a);
    auto r = load(t.path(), 2);
    EXPECT_EQ(r.ids(), (ids{"vx-akai", "stock"}));
    EXPECT_EQ(r.err, "vxboot: sys: menu full\n");
}

TEST(EntriesLoad, TenThousandDirectories) {
    temp_dir t;
    for (int i = 0; i < 10000; ++i) add_autorun(t.path(), numbered("s", i));
    auto r = load(t.path());
    // The 256 first names in byte order are considered: s0, s1, s10, s100,
    // s1000 ... are listed, the rest of the 256 are "menu full".
    ASSERT_EQ(r.entries.size(), 40u);
    EXPECT_STREQ(r.entries[3].id, "s100");
    EXPECT_STREQ(r.entries[4].id, "s1000");
    EXPECT_TRUE(std::is_sorted(r.entries.begin(), r.entries.end() - 1,
                               [](const entry& a, const entry& b) { return strcmp(a.id, b.id) < 0; }));
    // 40 places less stock take 39 of the 256 names, which leaves 217 lines; names beyond the 256
    // are not reported.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 256 - 39);
}

TEST(EntriesLoad, FirstNamesInByteOrderWhateverTheDirectoryOrder) {
    // 700 names created in shuffled order, with capacity for all of the
    // 256 considered: exactly the 256 first in byte order come out.
    std::vector<std::string> names;
    // The number differs for each i below 1000, as 7919 and 1000 share no factor. 0xC3 would sort
    // before Z if bytes were compared as signed.
    for (int i = 0; i < 700; ++i)
        names.push_back(numbered(i % 3 == 0 ? "Z" : i % 3 == 1 ? "a" : "\xC3", 7919 * i % 1000));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<std::string> shuffled = names;
    std::mt19937 rng(15);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    temp_dir t;
    for (const auto& name : shuffled) add_autorun(t.path(), name);
    fs::create_directories(t / "os/.hidden"); // filtered names take no place
    fs::create_directories(t / "os/!not-a-system"); // nor do directories without a script
    auto r = load(t.path(), 300);
    // The ! sorts before the generated names, so !not-a-system is the first of the 256 considered
    // and these 255 are the others. They are the 234 names with Z and 21 with a.
    ids want(names.begin(), names.begin() + 255);
    want.push_back("stock");
    EXPECT_EQ(r.ids(), want);
    EXPECT_EQ(r.err, "vxboot: !not-a-system: no os.json, autorun.json or autorun.sh\n");
}

} // namespace
