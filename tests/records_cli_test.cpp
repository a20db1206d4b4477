// vxrecords as the scripts run it: usage and exit codes, the information
// entry, the list lines and the preview image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "autorun_tree.hpp"
#include "back_buffer.hpp"
#include "png_fixture.hpp"
#include "run.hpp"
#include "temp_dir.hpp"

namespace {

const std::string USAGE =
    "usage: vxrecords pick|list <autorun> <state> | simulate <autorun> <state> <hex midi> | "
    "preview <autorun> <state> <out.ppm> <index> [records|sdcard] | show <autorun> <state> "
    "<index> [theme]\n";

run_result vxrecords(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return run_program(VXRECORDS_PATH, {.args = std::move(args), .env = std::move(env)});
}

TEST(RecordsCli, VersionAndHelpOnStandardOutput) {
    run_result version = vxrecords({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::regex_match(
        version.out, std::regex("vxrecords " VX_PROJECT_VERSION "( \\(git [^()\n]+\\))?\n")))
        << version.out;
    run_result help = vxrecords({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(vxrecords({"-h"}).out, help.out);
    for (const char* word :
         {"list <autorun> <state>", "simulate <autorun> <state> <hex midi>",
          "show <autorun> <state> <index> [records|sdcard]",
          "preview <autorun> <state> <out.ppm> <index> [records|sdcard]", "pick <autorun> <state>",
          "--version", "--help", "-h", "VXBOOT_MRV_INFO", "VXRECORDS_ASK", "VXRECORDS_LOADING",
          "VXBOOT_TIMEOUT=", "VXBOOT_TIMEOUT_BROWSE=", "VXBOOT_NOAUTO=", "VXBOOT_HEADLESS"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(RecordsCli, FewerThanThreeArgumentsPrintUsage) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"list"}, {"list", "/a"}, {"-v"}, {"--Help"},
          {"--version", "/a"}}) {
        run_result r = vxrecords(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, USAGE);
        EXPECT_EQ(r.out, "");
    }
}

TEST(RecordsCli, OtherModesAndCountsExitSilently) {
    temp_dir dir;
    std::string a = dir / "autorun", s = dir / "state", out = dir / "out.ppm";
    const std::vector<std::vector<std::string>> cases = {
        {"bogus", a, s},
        {"--version", a, s},
        {"LIST", a, s},
        {"show", a, s},
        {"show", a, s, "0", "records", "extra"},
        {"show", a, s, "1"}, // index n: only the stock entry
        {"show", a, s, "-1"},
        {"show", a, s, "4294967296"}, // not cut down to an int
        {"show", a, s, "-4294967296"},
        {"preview", a, s, out, "99999999999999999999"},
        {"show", a, s, "0", "disco"},
        {"preview", a, s, out},
        {"preview", a, s, out, "0", "records", "extra"},
        {"preview", a, s, out, "1"},
        {"preview", a, s, out, "0", "Records"},
        {"preview", a, s, dir / "missing/out.ppm", "0"},
    };
    for (const auto& args : cases) {
        run_result r = vxrecords(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args.size();
        EXPECT_EQ(r.out + r.err, "") << args[0] << " " << args.size();
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RecordsCli, ThemePathTooLongExitsSilently) {
    // "%s/rvn-boot.conf" reaches 700 characters.
    std::string a(700 - std::string("/rvn-boot.conf").size(), 'a');
    a[0] = '/';
    run_result r = vxrecords({"list", a, "/nonexistent"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out + r.err, "");
    a.pop_back();
    EXPECT_EQ(vxrecords({"list", a, "/nonexistent"}).status, 0);
}

TEST(RecordsList, MissingAutorunDirectory) {
    run_result r = vxrecords({"list", "/nonexistent/autorun", "/nonexistent/state", "extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "* stock|Stock||builtin|text\ntheme records\n");
}

// An autorun directory with a built-in entry, a native and an autorun
// system, a state file and a theme file.
class RecordsTree : public testing::Test {
protected:
    void SetUp() override {
        add_builtins(a, {"vx-akai"});
        add_native_named(a, "synth", "Synth OS", "2.1");
        add_autorun(a, "looper");
        write_file(state, "last=synth\npending=\ncrashes=0\n");
    }
    run_result list(std::vector<std::string> env = {}) {
        return vxrecords({"list", a, state}, std::move(env));
    }
    temp_dir dir;
    std::string a = dir / "autorun", state = dir / "state";
};

TEST_F(RecordsTree, ListsEntriesArtworkAndTheme) {
    write_png(a + "/os/synth/rvn-record.png", 32, 32, 0xFF2060A0u);
    write_file(a + "/rvn-boot.conf", "# settings\nTHEME=sdcard\r\n");
    run_result r = list();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  vx-akai|VI VODO||builtin|text\n"
                     "  looper|looper||autorun|text\n"
                     "* synth|Synth OS|2.1|native|art\n"
                     "  stock|Stock||builtin|text\n"
                     "theme sdcard\n");
}

// A state file that is no regular file: list and a theme change in
// simulate finish (the deadline turns a hang into a failure), and the
// special file stays as it was. The theme file's cases are in the card
// file table below.
TEST_F(RecordsTree, SpecialStateFilesNeverHang) {
    const std::pair<const char*, void (*)(const std::string&)> cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        std::filesystem::remove(state);
        make(state);
        auto type = std::filesystem::symlink_status(state).type();
        const std::string err = state + ": Invalid argument\n";
        run_result r = run_program(VXRECORDS_PATH, {.args = {"list", a, state}, .timeout_ms = 5000});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.ends_with("|text\ntheme records\n")) << r.out;
        EXPECT_EQ(r.err, err);
        // SHIFT held and one turn: the theme changes and is saved.
        r = run_program(VXRECORDS_PATH,
                        {.args = {"simulate", a, state, "90 31 7f b0 64 01"}, .timeout_ms = 5000});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(std::filesystem::symlink_status(state).type(), type);
        EXPECT_EQ(read_file(a + "/rvn-boot.conf"), "THEME=sdcard\n");
        std::filesystem::remove(state);
        std::filesystem::remove(a + "/rvn-boot.conf");
    }
}

TEST_F(RecordsTree, UnusableArtworkIsReportedAndListedAsText) {
    write_file(a + "/os/synth/rvn-record.png", "not a picture");
    run_result r = list();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("* synth|Synth OS|2.1|native|text\n"), std::string::npos);
    EXPECT_NE(r.err.find("vxrecords: " + a + "/os/synth/rvn-record.png: unusable artwork PNG\n"),
              std::string::npos);
}

TEST_F(RecordsTree, InformationEntrySecondToLast) {
    run_result r = list({"VXBOOT_MRV_INFO="});
    EXPECT_EQ(r.out, "  vx-akai|VI VODO||builtin|text\n"
                     "  looper|looper||autorun|text\n"
                     "* synth|Synth OS|2.1|native|text\n"
                     "  mrv-info|Morvane OS 0.4.0|Requires firmware 1.3.0.12|builtin|text\n"
                     "  stock|Stock||builtin|text\n"
                     "theme records\n");
    write_png(a + "/boot/art/mrv-info.png", 40, 20, 0xFFFFFFFFu);
    EXPECT_NE(list({"VXBOOT_MRV_INFO=1"}).out.find("  mrv-info|Morvane OS 0.4.0|"
                                                   "Requires firmware 1.3.0.12|builtin|art\n"),
              std::string::npos);
    EXPECT_EQ(list().out.find("mrv-info"), std::string::npos);
}

TEST_F(RecordsTree, InformationEntryIsNeverTheDefault) {
    write_file(state, "last=mrv-info\n");
    run_result r = list({"VXBOOT_MRV_INFO="});
    EXPECT_EQ(r.out.substr(0, 2), "* ");
    EXPECT_NE(r.out.find("  mrv-info|"), std::string::npos);
}

TEST(RecordsInfoEntry, AloneWithStockTheDefaultIsStock) {
    temp_dir dir;
    write_file(dir / "state", "last=mrv-info\n");
    run_result r = vxrecords({"list", dir / "autorun", dir / "state"}, {"VXBOOT_MRV_INFO="});
    EXPECT_EQ(r.out, "  mrv-info|Morvane OS 0.4.0|Requires firmware 1.3.0.12|builtin|text\n"
                     "* stock|Stock||builtin|text\n"
                     "theme records\n");
}

TEST(RecordsInfoEntry, FullCatalogueHasNoRoom) {
    temp_dir dir;
    std::string a = dir / "autorun";
    for (int i = 0; i < 45; i++)
        add_autorun(a, "sys" + std::to_string(100 + i));
    run_result r = vxrecords({"list", a, dir / "state"}, {"VXBOOT_MRV_INFO="});
    EXPECT_EQ(r.out.find("mrv-info"), std::string::npos);
    EXPECT_NE(r.out.find("  stock|Stock||builtin|text\ntheme records\n"), std::string::npos);
}

// The preview image: its header, size and a few pixels.
class RecordsPreview : public testing::Test {
protected:
    run_result preview(std::vector<std::string> extra, std::vector<std::string> env = {}) {
        std::vector<std::string> args = {"preview", a, dir / "state", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return vxrecords(args, std::move(env));
    }
    uint32_t ppm_pixel(const std::string& image, int x, int y) {
        size_t at = 15 + (static_cast<size_t>(y) * 320 + x) * 3;
        auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(image[i])); };
        return byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    }
    temp_dir dir;
    std::string a = dir / "autorun", out = dir / "out.ppm";
};

TEST_F(RecordsPreview, WritesTheFrameAsBinaryPpm) {
    add_native_named(a, "synth", "Synth OS", "2.1");
    run_result r = preview({"0", "sdcard"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string image = read_file(out);
    ASSERT_EQ(image.size(), 15u + 320 * 240 * 3);
    EXPECT_EQ(image.substr(0, 15), "P6\n320 240\n255\n");
    EXPECT_EQ(ppm_pixel(image, 2, 2), 0x08090Bu);
    EXPECT_EQ(ppm_pixel(image, 110, 104), 0x1B1C20u); // the centre card's body
    EXPECT_EQ(ppm_pixel(image, 4, 225), 0xFF2028u);
}

// The pinned entry's badge at the top of the selected record or card: amber,
// grey while paused; no layout fault in either theme.
TEST_F(RecordsPreview, PinnedBadgeInBothThemes) {
    add_native_named(a, "synth", "Synth OS", "2.1");
    struct {
        const char* state;
        uint32_t badge;
    } cases[] = {{"pin=synth\n", 0xFFB020u}, {"pin=synth\npin-paused=1\n", 0x6A6C70u}};
    for (const auto& c : cases) {
        write_file(dir / "state", c.state);
        for (const char* theme : {"records", "sdcard"}) {
            SCOPED_TRACE(std::string(c.state) + theme);
            run_result r = preview({"0", theme});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ppm_pixel(read_file(out), 160, 45), c.badge);
            write_file(dir / "state", "");
            ASSERT_EQ(preview({"0", theme}).status, 0);
            EXPECT_NE(ppm_pixel(read_file(out), 160, 45), c.badge);
            write_file(dir / "state", c.state);
        }
    }
}

TEST_F(RecordsPreview, IndexWithoutDigitsIsTheFirstEntry) {
    add_native_named(a, "synth", "Synth OS", "2.1");
    ASSERT_EQ(preview({"0"}).status, 0);
    std::string first = read_file(out);
    EXPECT_EQ(preview({"next"}).status, 0);
    EXPECT_EQ(read_file(out), first);
    EXPECT_EQ(preview({"1"}).status, 0);
    EXPECT_NE(read_file(out), first);
}

TEST_F(RecordsPreview, QuestionAndLoadingFromTheEnvironment) {
    add_native_named(a, "rvn-os", "RVN OS");
    ASSERT_EQ(preview({"0"}, {"VXRECORDS_ASK="}).status, 0);
    std::string image = read_file(out);
    int red = 0;
    for (int x = 100; x < 220; x++)
        red += ppm_pixel(image, x, 188) == 0xFF2028u; // "POWER OFF?"
    EXPECT_GT(red, 0);
    ASSERT_EQ(preview({"0"}, {"VXRECORDS_LOADING="}).status, 0);
    EXPECT_EQ(ppm_pixel(read_file(out), 2, 2), 0x121212u);
}

// The bundled example's "Tracker du Nörd": its label line shows the ö, and
// is centred as 15 characters wide.
TEST_F(RecordsPreview, BundledExampleShowsItsUtf8Name) {
    a = VX_SOURCE_DIR "/examples/autorun";
    run_result list = vxrecords({"list", a, dir / "state"});
    size_t at = list.out.find("tracker-du-nord|Tracker du N\xC3\xB6rd|");
    ASSERT_NE(at, std::string::npos) << list.out;
    int index = static_cast<int>(std::count(list.out.begin(), list.out.begin() + at, '\n'));
    run_result r = preview({std::to_string(index), "sdcard"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string image = read_file(out);
    auto pixel_at = [&](int x, int y) { return ppm_pixel(image, x, y); };
    int left = 8 + (304 - 15 * 8) / 2;
    EXPECT_TRUE(shows_latin1(FONT_M, 0xF6, left + 12 * 8, 182, 0xF4E8D3, 0x08090B, pixel_at));
    // Nothing of the label before its first letter.
    for (int y = 182; y < 198; y++) EXPECT_EQ(ppm_pixel(image, left - 1, y), 0x08090Bu);
}

TEST_F(RecordsPreview, LabelTooWideIsALayoutFault) {
    add_native_named(a, "wide", std::string(39, 'M'));
    add_native_named(a, "fits", std::string(38, 'M'));
    run_result r = preview({"1"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "vxrecords: 1 layout faults\n");
    EXPECT_FALSE(std::filesystem::exists(out));
    r = preview({"0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// Card files that lead out of the autorun directory, or are no regular
// files: the programs use each as they use an empty file in its place
// (the baseline), so every standard output, exit status and frame is the
// baseline's, and nothing of what they name outside reaches the card. A link
// that stays inside is followed. Every run has a deadline, so that a FIFO or
// a device that blocks fails the test instead of hanging it.
enum class hostile { inside, up_and_out, absolute_out, fifo, dev_zero, stdin_link, systems_out,
                     art_out };

struct card_row {
    const char* what;
    hostile how;
    bool systems_dropped; // the systems are unusable, their files unread
};

constexpr uint32_t MARK_COLOUR = 0xFF13579Bu;
const std::string MARK = "MARK";

// The card files, each in a system of its own so that one refused file
// does not hide the others, and the content each has where its link leads.
struct card_file {
    const char* path;
    std::string content;
};
const std::vector<card_file>& card_files() {
    static const std::vector<card_file> files = {
        {"os/lab/rvn-record.txt", MARK + " label\n" + MARK + " version\n"},
        {"os/samp/sampleboot.txt", MARK + " sample\n"},
        {"os/desc/os.json", "{\"name\":\"" + MARK + " desc\",\"start\":\"run.sh\"}"},
        {"os/auto/autorun.json", "{\"path\":\"" + MARK + ".sh\"}"},
        {"os/art/rvn-record.png", png_encode(32, 32, std::vector<uint32_t>(32 * 32, MARK_COLOUR))},
        {"os/icon/icon.png", png_encode(32, 32, std::vector<uint32_t>(32 * 32, MARK_COLOUR))},
        {"boot/art/rvn-loading.png",
         png_encode(248, 75, std::vector<uint32_t>(248 * 75, MARK_COLOUR))},
        {"rvn-boot.conf", "THEME=sdcard\n" + MARK + "=1\n"},
    };
    return files;
}

// The systems that hold card files, with their descriptors and scripts.
constexpr const char* CARD_SYSTEMS[] = {"lab", "samp", "desc", "auto", "art", "icon"};

// What every tree holds besides the card files: the systems, and "rvn-os",
// whose start shows the loading picture.
void add_systems(const std::string& root, bool with_card_systems = true) {
    add_native_named(root, "rvn-os", "RVN");
    if (!with_card_systems) return;
    add_native_named(root, "lab", "Lab");
    add_autorun(root, "samp");
    write_script(root + "/os/desc/run.sh");
    add_autorun(root, "auto");
    write_script(root + "/os/auto/" + MARK + ".sh");
    add_native_named(root, "art", "Art");
    add_autorun(root, "icon");
}

// Writes every card file under root: marked with its content, or empty.
void add_card_files(const std::string& root, bool marked) {
    for (const auto& f : card_files()) write_file(root + "/" + f.path, marked ? f.content : "");
}

void link_to(const std::filesystem::path& target, const std::string& at) {
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    std::filesystem::create_symlink(target, at);
}

// The card of a row: the marked files lie outside it (or, for the inside
// row, in a store on it) and the card names them as the row says.
void make_card(const temp_dir& t, hostile how) {
    namespace fs = std::filesystem;
    std::string card = t / "card", outside = t / "outside";
    add_systems(card);
    add_card_files(outside, true);
    if (how == hostile::systems_out || how == hostile::art_out) {
        add_card_files(card, false);
        add_systems(outside);
        for (const char* name : CARD_SYSTEMS) {
            if (how != hostile::systems_out) break;
            fs::remove_all(card + "/os/" + name);
            link_to(fs::path("../../outside/os") / name, card + "/os/" + name);
        }
        if (how == hostile::art_out) {
            fs::remove_all(card + "/boot/art");
            link_to("../../outside/boot/art", card + "/boot/art");
        }
        return;
    }
    if (how == hostile::inside) add_card_files(card + "/store", true);
    for (const auto& f : card_files()) {
        std::string at = card + "/" + f.path;
        fs::path from = fs::path(at).parent_path();
        switch (how) {
        case hostile::inside:
            link_to(fs::relative(card + "/store/" + f.path, from), at);
            break;
        case hostile::up_and_out:
            link_to(fs::relative(outside + "/" + f.path, from), at);
            break;
        case hostile::absolute_out:
            link_to(outside + "/" + f.path, at);
            break;
        case hostile::fifo:
            fs::create_directories(from);
            ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
            break;
        case hostile::dev_zero:
            link_to("/dev/zero", at);
            break;
        default:
            link_to("/proc/self/fd/0", at);
        }
    }
}

// The marked standard input, for the links to /proc/self/fd/0.
const std::string MARKED_INPUT = MARK + " input\n";

run_result card_run(const char* program, std::vector<std::string> args,
                    std::vector<std::string> env = {}) {
    run_result r = run_program(program, {.args = std::move(args), .env = std::move(env),
                                         .input = MARKED_INPUT, .timeout_ms = 10000});
    EXPECT_FALSE(r.timed_out) << program << " " << r.err;
    return r;
}

// Everything the programs show of a card: outputs, statuses and frames.
struct card_view {
    std::vector<std::string> outputs;
    std::vector<std::string> frames;
};

card_view view_of(const temp_dir& t) {
    std::string card = t / "card", state = t / "state", frame = t / "frame.ppm";
    card_view v;
    // Outputs without the card's own path, which differs from tree to tree.
    auto add = [&](const run_result& r) {
        std::string out = std::to_string(r.status) + "\n" + r.out;
        for (size_t at; (at = out.find(card)) != std::string::npos;)
            out.replace(at, card.size(), "<card>");
        v.outputs.push_back(out);
    };
    run_result list = card_run(VXRECORDS_PATH, {"list", card, state});
    add(list);
    add(card_run(VXBOOT_PATH, {"list", card, state}));
    add(card_run(VXRECORDS_PATH, {"pick", card, state}, {"VXBOOT_HEADLESS=1"}));
    long entries = std::count(list.out.begin(), list.out.end(), '\n') - 1;
    for (long i = 0; i < entries; ++i) {
        add(card_run(VXRECORDS_PATH, {"preview", card, state, frame, std::to_string(i)}));
        v.frames.push_back(read_file(frame));
    }
    size_t rvn = list.out.find("rvn-os|");
    std::string index = std::to_string(std::count(list.out.begin(), list.out.begin() + rvn, '\n'));
    add(card_run(VXRECORDS_PATH, {"preview", card, state, frame, index}, {"VXRECORDS_LOADING="}));
    v.frames.push_back(read_file(frame));
    // Last, as it saves the theme: SHIFT held and a turn, SHIFT let go and
    // a push, which prints the choice.
    add(card_run(VXRECORDS_PATH, {"simulate", card, state, "90 31 7f b0 64 01 80 31 00 90 6f 7f"}));
    return v;
}

// Regular files on the card (links not followed) that hold the mark.
std::vector<std::string> marked_files_on(const std::string& card) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(card))
        if (e.is_regular_file() && !e.is_symlink() &&
            read_file(e.path().string()).find(MARK) != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

TEST(RecordsCard, RefusedFilesAreUnusableFiles) {
    // The baselines: every card file regular and empty, and the same without
    // the systems that hold them.
    temp_dir base, bare;
    add_systems(base / "card");
    add_card_files(base / "card", false);
    add_systems(bare / "card", false);
    add_card_files(bare / "card", false);
    for (const char* name : CARD_SYSTEMS) std::filesystem::remove_all(bare / "card/os/" + name);
    const card_view baselines[] = {view_of(base), view_of(bare)};
    for (const auto& b : baselines)
        for (const auto& out : b.outputs) EXPECT_EQ(out.find(MARK), std::string::npos) << out;

    const card_row rows[] = {
        {"links that climb out", hostile::up_and_out, false},
        {"absolute links out", hostile::absolute_out, false},
        {"FIFOs", hostile::fifo, false},
        {"links to /dev/zero", hostile::dev_zero, false},
        {"links to standard input", hostile::stdin_link, false},
        // A system directory outside is refused as a whole, with the line
        // of an unusable os.json.
        {"system directories linked out", hostile::systems_out, true},
        {"artwork directory linked out", hostile::art_out, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir t;
        make_card(t, row.how);
        card_view v = view_of(t);
        const card_view& baseline = baselines[row.systems_dropped ? 1 : 0];
        EXPECT_EQ(v.outputs, baseline.outputs);
        EXPECT_EQ(v.frames.size(), baseline.frames.size());
        for (size_t i = 0; i < std::min(v.frames.size(), baseline.frames.size()); ++i)
            EXPECT_TRUE(v.frames[i] == baseline.frames[i]) << "frame " << i;
        EXPECT_EQ(marked_files_on(t / "card"), std::vector<std::string>{});
        // The theme save refused the file and left it as it was.
        if (row.how != hostile::systems_out && row.how != hostile::art_out) {
            EXPECT_FALSE(std::filesystem::is_regular_file(
                std::filesystem::symlink_status(t / "card/rvn-boot.conf")));
        }
    }
}

TEST(RecordsCard, LinksInsideAreFollowed) {
    temp_dir t;
    make_card(t, hostile::inside);
    std::string card = t / "card";
    run_result r = card_run(VXRECORDS_PATH, {"list", card, t / "state"});
    EXPECT_EQ(r.out, "* art|Art||native|art\n"
                     "  auto|auto||autorun|text\n"
                     "  desc|" + MARK + " desc||native|text\n"
                     "  icon|icon||autorun|art\n"
                     "  lab|" + MARK + " label|" + MARK + " version|native|text\n"
                     "  rvn-os|RVN||native|text\n"
                     "  samp|" + MARK + " sample||autorun|text\n"
                     "  stock|Stock||builtin|text\n"
                     "theme sdcard\n");
    r = card_run(VXBOOT_PATH, {"list", card, t / "state"});
    EXPECT_NE(r.out.find(card + "/os/auto/" + MARK + ".sh\n"), std::string::npos) << r.out;
    r = card_run(VXRECORDS_PATH, {"preview", card, t / "state", t / "frame.ppm", "5"},
                 {"VXRECORDS_LOADING="});
    std::string frame = read_file(t / "frame.ppm");
    // The loading picture, opaque at (36, 59).
    size_t at = 15 + (59 * 320 + 36) * 3;
    EXPECT_EQ(frame.substr(at, 3), "\x13\x57\x9B");
    // A link is never replaced by the theme save: "(NOT SAVED)".
    r = card_run(VXRECORDS_PATH, {"simulate", card, t / "state", "90 31 7f b0 64 01"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, card + "/rvn-boot.conf: Too many levels of symbolic links\n");
    EXPECT_TRUE(std::filesystem::is_symlink(card + "/rvn-boot.conf"));
    EXPECT_EQ(read_file(card + "/store/rvn-boot.conf"), "THEME=sdcard\n" + MARK + "=1\n");
}

} // namespace
