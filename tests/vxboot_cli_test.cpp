// vxboot as the scripts see it: usage rules, list output, and the state file
// that started and ok leave behind.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "autorun_tree.hpp"
#include "menu.hpp"
#include "run.hpp"
#include "state_race.hpp"
#include "temp_dir.hpp"

namespace {

// Compared byte for byte with the error output of wrong command lines, so it has to change
// together with the program's usage text.
const std::string USAGE = "usage: vxboot pick|list <autorun dir> <state file> | "
                          "started|ok|pin|next <state file> <id> | splash <title> <status> | "
                          "sd-access confirm | sd-access wait <medium file> <usb state file> | "
                          "surface-busy\n";

run_result vxboot(std::vector<std::string> args) {
    return run_program(VXBOOT_PATH, {.args = std::move(args)});
}

// Compares both streams in full, so a stray line on either one fails. exited is checked separately
// because a program ended by a signal has no exit status of its own. The checks do not stop at the
// first mismatch, so one run shows all the differences.
void expect_exit(const run_result& r, int status, const std::string& out, const std::string& err) {
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
}

// Commands and options are matched exactly, case included, and extra arguments are refused just
// like missing ones. Standard output stays empty, so a script that captures it does not take the
// usage text for a result.
TEST(VxbootUsage, WrongCountsAndWords) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"list"},
        {"list", "a"},
        {"list", "a", "b", "c"},
        {"started", "s"},
        {"ok", "s", "id", "x"},
        {"pin", "s"},
        {"next", "s", "id", "x"},
        {"List", "a", "b"},
        {"frobnicate", "a", "b"},
        {"sd-access"},
        {"sd-access", "wait", "medium"},
        {"sd-access", "confirm", "x"},
        {"splash", "t"},
        {"pick", "a"},
        {"surface-busy", "x"},
        {""},
        {"-v"},
        {"help"},
        {"--Version"},
        {"--version", "x"},
        {"--help", "a", "b"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        expect_exit(vxboot(args), 1, "", USAGE);
    }
}

TEST(VxbootAbout, VersionAndHelpOnStandardOutput) {
    run_result version = vxboot({"--version"});
    // Passing the output back as its own expectation leaves the status and the empty error stream
    // to be checked here; the text itself is matched below.
    expect_exit(version, 0, version.out, "");
    // The project's version, and the checkout's description when built from one.
    EXPECT_TRUE(std::regex_match(version.out,
                                 std::regex("vxboot " VX_PROJECT_VERSION "( \\(git [^()\n]+\\))?\n")))
        << version.out;
    run_result help = vxboot({"--help"});
    expect_exit(help, 0, help.out, "");
    // The short option must print exactly the same help as the long one.
    expect_exit(vxboot({"-h"}), 0, help.out, "");
    for (const char* word : {"pick <autorun dir> <state file>", "list <autorun dir> <state file>",
                             "started <state file> <id>", "ok <state file> <id>",
                             "splash <title> <status>", "sd-access confirm",
                             "sd-access wait <medium file> <usb state file>", "surface-busy",
                             "--version", "--help", "-h", "VXBOOT_TIMEOUT=",
                             "VXBOOT_TIMEOUT_BROWSE=", "VXBOOT_NOAUTO=", "VXBOOT_HEADLESS"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(VxbootList, EmptyDirectoryAndNoState) {
    temp_dir t;
    expect_exit(vxboot({"list", t.path(), t / "state"}), 0,
                "* stock    Stock                         builtin \n", "");
    // Listing is read-only: it must not create a state file where there was none.
    EXPECT_FALSE(std::filesystem::exists(t / "state"));
}

// The columns are padded to 8, 20 and 8 characters for id, label and version, but longer texts are
// not cut: tracker-du-nord and "1976 edition" push the rest of their row to the right. Padding
// counts characters, so the two-byte letter in the Tracker label takes one place. Script paths are
// joined as written, which leaves "/./run.sh" as it is.
TEST(VxbootList, ExampleDirectory) {
    if (access("/dev/fb0", F_OK) == 0)
        GTEST_SKIP() << "this machine has /dev/fb0, which hides the sd-access entry";
    std::string a = VX_SOURCE_DIR "/examples/autorun";
    temp_dir t;
    auto r = vxboot({"list", a, t / "state"});
    // clang-format off
    expect_exit(r, 0,
        "* vx-akai  VI VODO                       builtin " + a + "/boot/vx-akai.sh\n"
        "  vx-fx    VX FX                         builtin " + a + "/boot/vx-fx.sh\n"
        "  ekko     Ekko Delay Lab       beta 0.9.4 native  " + a + "/os/ekko/ekko.sh\n"
        "  force-live Force Live           3.2.1    native  " + a + "/os/force-live/bin/start.sh\n"
        "  loopstation Loop Station                  autorun " + a + "/os/loopstation/autorun.sh\n"
        "  rvn-os   R.V.N Pro            1.0      native  " + a + "/os/rvn-os/start.sh\n"
        "  tracker-du-nord Tracker du N\xC3\xB6rd               native  " + a + "/os/tracker-du-nord/./run.sh\n"
        "  vintage-rack Vintage Rack         1976 edition autorun " + a + "/os/vintage-rack/scripts/rack.sh\n"
        "  sd-access SD Card Access                builtin " + a + "/boot/sd-access.sh\n"
        "  stock    Stock                         builtin \n",
        "");
    // clang-format on
}

// The example of what the catalogue refuses: each system dropped with its
// reason, the one whose picture is refused still listed.
TEST(VxbootList, BrokenExampleDirectory) {
    std::string a = VX_SOURCE_DIR "/examples/broken";
    temp_dir t;
    // Refusals go to the error stream and the status stays 0, so one broken system does not cost a
    // script the rest of the list.
    expect_exit(vxboot({"list", a, t / "state"}), 0,
                "* wide-label wide-label                    autorun " + a +
                    "/os/wide-label/autorun.sh\n"
                    "  stock    Stock                         builtin \n",
                "vxboot: broken-synth: bad os.json\n"
                "vxboot: empty: no os.json, autorun.json or autorun.sh\n"
                "vxboot: lost-script: start script bin/start.sh missing\n");
}

// Splits at LF alone, so a CR stays inside its line where a comparison can see it. A last piece
// without LF counts as a line, but nothing is added after a final LF: "a\nb\n" gives two lines,
// "a\n\n" gives "a" and an empty one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

// Texts of the card that try to reach the terminal through either list:
// C0 and C1 controls (0x9B is an 8-bit CSI), raw or as os.json escapes, and
// bytes that are no UTF-8, in names, versions, label files, directory names
// and the state file. Each comes out as '?' (one per bad byte, one per
// control character); valid UTF-8 stays, and the columns count characters.
struct terminal_case {
    const char* what;
    // Fills the tree and the state file before the programs run. It is a plain function pointer,
    // so the lambdas in the table cannot capture anything and get both paths as arguments.
    void (*make)(const std::string& autorun, const std::string& state);
    std::string boot_line;    // vxboot list's first line, "<a>" for the autorun directory
    std::string records_line; // vxrecords list's first line
    std::string fallback = ""; // vxboot list's fallback line, if any
};

// The temporary directory's name is known at run time only, so the table writes "<a>" in its
// place. The search starts from the front after each replacement, so a itself must not contain
// "<a>", or the loop would not end.
std::string with_autorun(std::string text, const std::string& a) {
    for (size_t at; (at = text.find("<a>")) != std::string::npos;) text.replace(at, 3, a);
    return text;
}

TEST(VxbootList, NoControlCharacterReachesTheTerminal) {
    const terminal_case cases[] = {
        {"escapes in os.json",
         [](const std::string& a, const std::string&) {
             // In a raw string the backslashes reach os.json as they are, so it is the JSON reader
             // that turns them into control characters. The name a, 9B, 2Jb, 1B, [c, 7F then shows
             // as "a?2Jb?[c?".
             add_native(a, "sys", R"({"name":"a\u009b2Jb\u001b[c\u007f","version":"\u0085v","start":"run.sh"})");
         },
         "* sys      a?2Jb?[c?            ?v       native  <a>/os/sys/run.sh",
         "* sys|a?2Jb?[c?|?v|native|text"},
        {"raw bytes in os.json",
         [](const std::string& a, const std::string&) {
             // C3 B6 is valid and stays. C2 9B encodes one control character and gives one '?',
             // the bare 9B gives another, so two stand before 1m; FF and the two bytes of the
             // unfinished sequence E2 82 give the three after it. EF BF BD is valid UTF-8 and
             // passes unchanged. The literal is split before 1m because a hex escape would take
             // the 1 as another digit.
             add_native(a, "sys", "{\"name\":\"N\xC3\xB6rd\xC2\x9B\x9B" "1m\xFF\xE2\x82\",\"version\":\"\xEF\xBF\xBD\",\"start\":\"run.sh\"}");
         },
         "* sys      N\xC3\xB6rd??1m???          \xEF\xBF\xBD        native  <a>/os/sys/run.sh",
         "* sys|N\xC3\xB6rd??1m???|\xEF\xBF\xBD|native|text"},
        {"label file",
         [](const std::string& a, const std::string&) {
             add_autorun(a, "sys");
             // The first line of this file is the label and the second the version. The literal is
             // split after \x07 and \x9b, since the b of "bel" and the 1 would otherwise be read
             // as further hex digits.
             write_file(a + "/os/sys/rvn-record.txt", "La\x1b]0;x\x07" "bel\n\x9b" "1\n");
         },
         "* sys      La?]0;x?bel          ?1       autorun <a>/os/sys/autorun.sh",
         "* sys|La?]0;x?bel|?1|autorun|text"},
        {"directory name",
         [](const std::string& a, const std::string&) { add_autorun(a, "caf\xC3\xA9\x9b\xC2\x85"); },
         // The label made from the directory name is a byte text, where
         // the catalogue already shows each byte beyond ASCII as '?'.
         "* caf\xC3\xA9??   caf?????" + std::string(22, ' ') + "autorun <a>/os/caf\xC3\xA9??" "/autorun.sh",
         "* caf\xC3\xA9??|caf?????||autorun|text"},
        {"pending id in the state file",
         [](const std::string&, const std::string& state) {
             write_file(state, "pending=x\x9b\x1b\xC2\x85y\ncrashes=2\n");
         },
         "* stock    Stock                         builtin ", "* stock|Stock||builtin|text",
         "fallback: x???y crashed 2 times in a row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        std::string a = t / "autorun", state = t / "state";
        std::filesystem::create_directories(a);
        c.make(a, state);
        run_result boot = vxboot({"list", a, state});
        EXPECT_EQ(boot.status, 0) << boot.err;
        std::vector<std::string> lines = lines_of(boot.out);
        // The first line is read by index below, so an empty output has to end the test here.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], with_autorun(c.boot_line, a));
        if (!c.fallback.empty()) {
            EXPECT_EQ(lines.back(), c.fallback);
        }
        // The same tree goes through the second program, whose list separates its fields with '|'
        // instead of padding them. Both have to clean the texts in the same way.
        run_result records = run_program(VXRECORDS_PATH, {.args = {"list", a, state}});
        EXPECT_EQ(records.status, 0) << records.err;
        EXPECT_EQ(lines_of(records.out)[0], c.records_line);
    }
}


// A tree whose files try to put a line break into a field of list or of the
// pick block; returns the autorun directory to pass.
struct injection_case {
    const char* what;
    std::string (*make)(const std::string& base);
    std::vector<std::string> ids; // what list shows
    std::string sys_script;       // the script printed for "sys", relative to its directory
};

// What a line break costs depends on where it stands. In an autorun.json path the path is ignored
// and autorun.sh is used; in a directory name the entry is dropped; in the autorun directory
// itself just stock is left, since each script path would carry it. In a label or version the
// entry stays and its row remains one line.
TEST(VxbootList, NoFieldCarriesALineBreak) {
    const injection_case cases[] = {
        {"LF in an autorun.json path",
         [](const std::string& b) {
             add_autorun(b, "sys");
             // The script really exists at the path with the break, so the path is refused for its
             // LF and not because the file is missing.
             write_script(b + "/os/sys/go\n/bin/evil.sh");
             write_file(b + "/os/sys/autorun.json", "{\"path\":\"go\n/bin/evil.sh\"}");
             return b;
         },
         {"sys", "stock"}, "autorun.sh"},
        {"CR in an autorun.json path",
         [](const std::string& b) {
             add_autorun(b, "sys");
             // As above, the file is there, so that the CR alone decides.
             write_script(b + "/os/sys/go\r.sh");
             write_file(b + "/os/sys/autorun.json", "{\"path\":\"go\r.sh\"}");
             return b;
         },
         {"sys", "stock"}, "autorun.sh"},
        {"LF in a directory name",
         [](const std::string& b) {
             add_autorun(b, "sys\nstock");
             return b;
         },
         {"stock"}, ""},
        {"LF in the autorun directory",
         [](const std::string& b) {
             std::string a = b + "/auto\nrun";
             add_builtins(a, {"vx-akai"});
             add_autorun(a, "sys");
             return a;
         },
         {"stock"}, ""},
        {"line break escapes in os.json",
         [](const std::string& b) {
             // The raw string leaves the escapes to the JSON reader: the bytes in os.json hold no
             // line break, but the decoded name and version do.
             add_native(b, "sys", R"({"name":"a\nb\u000a","version":"\r\u000D","start":"run.sh"})");
             return b;
         },
         {"sys", "stock"}, "run.sh"},
        {"CR and VT in rvn-record.txt",
         [](const std::string& b) {
             add_autorun(b, "sys");
             write_file(b + "/os/sys/rvn-record.txt", "La\x0b\rbel\nv\x0c1\r\n");
             return b;
         },
         {"sys", "stock"}, "autorun.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        std::string a = c.make(t / "base");
        // Names sys as the last choice, so pick takes it where the entry survived and falls to
        // stock where it was dropped.
        write_file(t / "state", "last=sys\n");
        run_result list = vxboot({"list", a, t / "state"});
        EXPECT_EQ(list.status, 0);
        std::vector<std::string> lines = lines_of(list.out);
        // A break that got through would add a line, so the number of lines has to equal the
        // number of ids.
        ASSERT_EQ(lines.size(), c.ids.size()) << list.out;
        // Skips the two characters of the selection mark and compares the id with the space after
        // it, so that a longer id with the same beginning does not pass.
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(2, c.ids[i].size() + 1), c.ids[i] + " ") << lines[i];

        run_result pick = run_program(VXBOOT_PATH, {.args = {"pick", a, t / "state"},
                                                    .env = {"VXBOOT_HEADLESS="}});
        EXPECT_EQ(pick.status, 0);
        lines = lines_of(pick.out);
        // The block has four lines, the first three being id, script and directory. A break in one
        // of them would shift the rest and change the count.
        ASSERT_EQ(lines.size(), 4u) << pick.out;
        if (c.sys_script.empty()) {
            EXPECT_EQ(lines[0], "stock");
            continue;
        }
        EXPECT_EQ(lines[0], "sys");
        EXPECT_EQ(lines[2], a + "/os/sys");
        EXPECT_EQ(lines[1], lines[2] + "/" + c.sys_script);
    }
}

// Every command whose standard output a script acts on.
struct script_command {
    const char* what;
    const char* program;
    std::vector<std::string> args; // "A" the autorun directory, "S" the state file
    std::vector<std::string> env = {};
};

// Both output tests walk this table, so a row added here is tested with lost output and with a
// slow reader alike.
const script_command SCRIPT_COMMANDS[] = {
    {"vxboot list", VXBOOT_PATH, {"list", "A", "S"}},
    {"vxboot pick, headless", VXBOOT_PATH, {"pick", "A", "S"}, {"VXBOOT_HEADLESS="}},
    {"vxrecords list", VXRECORDS_PATH, {"list", "A", "S"}},
    {"vxrecords pick, headless", VXRECORDS_PATH, {"pick", "A", "S"}, {"VXBOOT_HEADLESS="}},
    {"vxrecords simulate, a choice", VXRECORDS_PATH, {"simulate", "A", "S", "90 6f 7f"}},
    {"vxrecords simulate, power off", VXRECORDS_PATH, {"simulate", "A", "S", "pw 90 0e 7f"}},
};

// Replaces arguments that are exactly "A" or "S" with paths inside t, which must therefore outlive
// the run. The state file is not created here, so the commands start without one.
run_options script_options(const script_command& c, const temp_dir& t) {
    run_options o{.env = c.env};
    for (std::string arg : c.args) {
        if (arg == "A") arg = t / "autorun";
        if (arg == "S") arg = t / "state";
        o.args.push_back(arg);
    }
    return o;
}

// Output that did not reach the script is a failure, never a silent exit 0:
// closed, on a full device, or in a full pipe that nobody drains (waited on
// for a bounded time). All run at once, so the bounded waits overlap.
TEST(ScriptOutput, LostOutputIsAFailure) {
    temp_dir t;
    std::filesystem::create_directories(t / "autorun");
    // Each command gets its own pipe.
    std::vector<std::unique_ptr<lost_stdout>> outputs;
    std::vector<std::unique_ptr<child>> running;
    for (const script_command& c : SCRIPT_COMMANDS) {
        for (const auto& way : outputs.emplace_back(std::make_unique<lost_stdout>())->ways()) {
            run_options o = script_options(c, t);
            o.stdout_fd = way.fd;
            running.push_back(std::make_unique<child>(c.program, o));
        }
    }
    // Children were started in the same nested order as these loops visit them, so k pairs each
    // one with its command and its way of losing output. A change to one pair of loops has to be
    // made in the other.
    size_t k = 0;
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const auto& way : outputs[i]->ways()) {
            SCOPED_TRACE(std::string(SCRIPT_COMMANDS[i].what) + ", " + way.err);
            // Status 2 sets lost output apart from the 1 of a usage error, and the error text must
            // name the cause.
            expect_exit(running[k++]->wait(), 2, "", way.err);
        }
    }
}

TEST(ScriptOutput, AFullPipeDrainedSoonGetsAllOfIt) {
    temp_dir t;
    std::filesystem::create_directories(t / "autorun");
    for (const script_command& c : SCRIPT_COMMANDS) {
        SCOPED_TRACE(c.what);
        // Gives the expected bytes and status. The comparison relies on the command giving the
        // same output when it runs again on the same tree.
        run_result plain = run_program(c.program, script_options(c, t));
        full_pipe p;
        run_options o = script_options(c, t);
        o.stdout_fd = p.write_end();
        child running(c.program, o);
        // Gives the child time to run into the full pipe and wait there; draining at once might
        // not test the wait at all.
        usleep(300 * 1000);
        std::string got = p.read_all();
        // The status is compared with that of the plain run instead of 0: a slow reader must not
        // change it, whatever it is for this command. The expected output is empty because it went
        // to the pipe.
        expect_exit(running.wait(), plain.status, "", "");
        // The pipe returns its filler first and then what the child wrote. The size catches lost
        // or doubled bytes, the tail wrong ones.
        EXPECT_EQ(got.size(), p.filled() + plain.out.size());
        EXPECT_EQ(got.substr(p.filled()), plain.out);
    }
}

// One command with what it must leave behind. The state is the file's exact text, or "<missing>"
// when there must be no file.
struct step {
    std::vector<std::string> args; // "S" stands for the state file
    int status;
    std::string state; // the state file's bytes afterwards
    std::string err = "";
};

// The steps share one state file, so each starts from what the one before left and their order is
// part of the test. After a step no ".tmp" file may remain beside the state file.
void run_steps(const std::vector<step>& steps) {
    temp_dir t;
    std::string state = t / "state";
    for (const auto& s : steps) {
        std::vector<std::string> args = s.args;
        for (auto& a : args)
            if (a == "S") a = state;
        SCOPED_TRACE(testing::PrintToString(args));
        expect_exit(vxboot(args), s.status, "", s.err);
        EXPECT_EQ(read_file(state), s.state);
        EXPECT_FALSE(std::filesystem::exists(state + ".tmp"));
    }
}

// Repeated starts of one id count up, 1, 2, 3, until ok with that same id clears pending and sets
// the count to 0; ok with another id changes nothing. Starting a different id begins again at 1.
// stock is recorded as last but does not become pending, so it collects no crashes. An id that is
// in no catalogue is accepted, as started is given no autorun directory to check it against.
TEST(VxbootState, StartedAndOkSequences) {
    run_steps({
        // Nothing pending: nothing changes, and nothing is written.
        {{"ok", "S", "sys"}, 0, "<missing>"},
        {{"started", "S", "sys"}, 0, "last=sys\npending=sys\ncrashes=1\n"},
        {{"ok", "S", "other"}, 0, "last=sys\npending=sys\ncrashes=1\n"},
        {{"started", "S", "sys"}, 0, "last=sys\npending=sys\ncrashes=2\n"},
        {{"started", "S", "sys"}, 0, "last=sys\npending=sys\ncrashes=3\n"},
        {{"ok", "S", "sys"}, 0, "last=sys\npending=\ncrashes=0\n"},
        {{"started", "S", "a"}, 0, "last=a\npending=a\ncrashes=1\n"},
        {{"started", "S", "b"}, 0, "last=b\npending=b\ncrashes=1\n"},
        {{"started", "S", "stock"}, 0, "last=stock\npending=\ncrashes=0\n"},
        {{"started", "S", "no-such-entry"}, 0, "last=no-such-entry\npending=no-such-entry\ncrashes=1\n"},
    });
}

// An id has to fit into 63 bytes, so 64 is the first length refused, and it may be neither empty
// nor contain control characters. The state file holds one field per line, so a line break inside
// an id would split its field in two.
TEST(VxbootState, BadIdsLeaveTheFileAlone) {
    const std::string before = "last=x\npending=x\ncrashes=1\n";
    const std::vector<std::string> bad = {"", std::string(64, 'a'), "a\nb", "a\rb", "tab\there",
                                          "del\x7f", "\x1f"};
    for (const char* cmd : {"started", "ok"}) {
        for (const auto& id : bad) {
            SCOPED_TRACE(std::string(cmd) + " " + testing::PrintToString(id));
            temp_dir t;
            // The file is written anew for each id, so damage done by one case cannot show up in
            // the next.
            write_file(t / "state", before);
            expect_exit(vxboot({cmd, t / "state", id}), 1, "", "vxboot: bad id\n");
            EXPECT_EQ(read_file(t / "state"), before);
        }
    }
    // The longest identifier that fits, and bytes above 0x7F, are accepted.
    run_steps({
        {{"started", "S", std::string(63, 'a')}, 0,
         "last=" + std::string(63, 'a') + "\npending=" + std::string(63, 'a') + "\ncrashes=1\n"},
        {{"started", "S", "caf\xC3\xA9 x=y"}, 0, "last=caf\xC3\xA9 x=y\npending=caf\xC3\xA9 x=y\ncrashes=1\n"},
    });
}

TEST(VxbootState, UnwritableStateFile) {
    // The line names what could not be made, and an empty path is named as
    // such rather than as a bare system error.
    temp_dir t;
    // The parent directory is deliberately not created, so the ".tmp" file beside the state cannot
    // be made.
    std::string state = t / "nodir/state";
    const std::pair<std::string, std::string> cases[] = {
        {state, state + ".tmp: No such file or directory\n"},
        {"", "state file \"\": No such file or directory\n"},
    };
    for (const auto& [path, err] : cases) {
        for (const char* cmd : {"started", "ok"}) {
            SCOPED_TRACE(std::string(cmd) + " " + testing::PrintToString(path));
            // ok fails here as well, although with no state it would have nothing to write: making
            // the ".tmp" file comes before that is found out.
            expect_exit(run_program(VXBOOT_PATH, {.args = {cmd, path, "sys"}}), 1, "", err);
        }
    }
    // The failed commands must not have created the missing directory or left any other file.
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

TEST(VxbootState, ConcurrentWritersAndAReader) {
    // Six processes at a time on one file: every call succeeds, every start
    // is counted, and the reader only ever sees whole states.
    temp_dir t;
    // Six writers with 16 starts make 96, which keeps below the 99 that the reader still takes as
    // a valid count.
    race_figures f = state_race(VXBOOT_PATH, t / "state", 6, 16, 1);
    // Each start is followed by one ok, which makes 192 calls.
    EXPECT_EQ(f.calls, 6 * 16 * 2);
    EXPECT_EQ(f.succeeded, f.calls);
    EXPECT_EQ(f.lost, 0);
    // Without a single read, the zero bad reads below would prove nothing.
    EXPECT_GT(f.reads, 0);
    EXPECT_EQ(f.bad_reads, 0);
}

// The test takes the lock itself, so the child has to wait. After 300 ms there must still be no
// state file, and once the lock is free the start is recorded as usual.
TEST(VxbootState, WaitsForTheLockHolder) {
    temp_dir t;
    std::string state = t / "state";
    int lock = state_lock(state.c_str());
    ASSERT_GE(lock, 0);
    child c(VXBOOT_PATH, {.args = {"started", state, "sys"}});
    usleep(300 * 1000);
    EXPECT_EQ(read_file(state), "<missing>");
    // Closing the descriptor releases the lock. It has to come before the wait, or the child would
    // still be blocked until it gave up.
    close(lock);
    run_result r = c.wait();
    expect_exit(r, 0, "", "");
    EXPECT_EQ(read_file(state), "last=sys\npending=sys\ncrashes=1\n");
}

TEST(VxbootState, GivesUpOnAHolderThatNeverLetsGo) {
    // After ten seconds: reported, the file untouched; also when the caller
    // left SIGALRM blocked, which the started program inherits.
    for (bool alarm_blocked : {false, true}) {
        SCOPED_TRACE(alarm_blocked ? "SIGALRM blocked" : "plain");
        temp_dir t;
        std::string state = t / "state";
        write_file(state, "last=a\npending=a\ncrashes=1\n");
        int lock = state_lock(state.c_str());
        ASSERT_GE(lock, 0);
        // The 30 seconds lie well above the ten after which the program gives up, so the result is
        // its own error and not the runner's timeout.
        run_options options{.args = {"started", state, "a"}, .timeout_ms = 30000};
        if (alarm_blocked) options.blocked = {SIGALRM};
        run_result r = run_program(VXBOOT_PATH, options);
        // The lock is held for the whole run and let go before the checks, which do not return
        // early, so the next round starts without it.
        close(lock);
        expect_exit(r, 1, "", state + ".tmp: Resource temporarily unavailable\n");
        EXPECT_EQ(read_file(state), "last=a\npending=a\ncrashes=1\n");
    }
}

// State files that are no regular file, or that never end. The deadline
// turns a hang into a failure.
struct special_case {
    const char* what;
    void (*make)(const std::string& state);
    const char* error; // after "<state>: "; null when the file is usable
};

// For the kinds with an error, list still prints the stock line but exits 1, and started and ok
// refuse without replacing what is there. The long file is different: its beginning is a valid
// state and the rest is zero bytes, so it is read as crashes=2 and can be updated.
TEST(VxbootState, SpecialStateFiles) {
    const special_case cases[] = {
        {"link to /dev/zero",
         [](const std::string& s) { std::filesystem::create_symlink("/dev/zero", s); },
         "Invalid argument"},
        {"FIFO", [](const std::string& s) { ASSERT_EQ(mkfifo(s.c_str(), 0644), 0); },
         "Invalid argument"},
        {"directory", [](const std::string& s) { std::filesystem::create_directory(s); },
         "Is a directory"},
        {"link to itself", [](const std::string& s) { std::filesystem::create_symlink(s, s); },
         "Too many levels of symbolic links"},
        {"1 TiB, nearly all a hole",
         [](const std::string& s) {
             write_file(s, "last=sys\npending=sys\ncrashes=2\n");
             // truncate lengthens the file to 2 to the power of 40 bytes without writing them, so
             // it takes hardly any room on disk, while a program that read it to the end would run
             // into the deadline.
             ASSERT_EQ(truncate(s.c_str(), 1L << 40), 0);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir t;
        std::string state = t / "state";
        c.make(state);
        // symlink_status looks at the link and not at its target, so a link replaced by a regular
        // file is noticed below.
        auto type = std::filesystem::symlink_status(state).type();
        auto run = [&](std::vector<std::string> args) {
            run_result r = run_program(VXBOOT_PATH, {.args = std::move(args), .timeout_ms = 5000});
            EXPECT_FALSE(r.timed_out);
            return r;
        };
        // The autorun directory is not created, so stock is the one entry to expect.
        run_result list = run({"list", t / "autorun", state});
        const std::string stock = "* stock    Stock                         builtin \n";
        if (!c.error) {
            expect_exit(list, 0, stock + "fallback: sys crashed 2 times in a row\n", "");
            expect_exit(run({"started", state, "sys"}), 0, "", "");
            // The text must match in full, so the long tail is gone: the update left a short file
            // with the count raised from 2 to 3.
            EXPECT_EQ(read_file(state), "last=sys\npending=sys\ncrashes=3\n");
            continue;
        }
        const std::string err = state + ": " + c.error + "\n";
        expect_exit(list, 1, stock, err);
        for (const char* cmd : {"started", "ok"}) {
            SCOPED_TRACE(cmd);
            expect_exit(run({cmd, state, "sys"}), 1, "", err);
            EXPECT_EQ(std::filesystem::symlink_status(state).type(), type);
        }
    }
}

// Follows the selection mark through a crash and a recovery. Without a state the first entry is
// marked; after one start it is sys, as the last choice; after a second start without an ok it is
// stock, and the fallback line says why.
TEST(VxbootState, CrashFallbackInList) {
    temp_dir t;
    std::string a = t / "autorun", s = t / "state";
    add_builtins(a, {"vx-akai"});
    add_autorun(a, "sys");
    // The rows are kept without their two-character mark, so that each listing below can put "* "
    // before a different one.
    std::string akai = "vx-akai  VI VODO                       builtin " + a + "/boot/vx-akai.sh\n";
    std::string sys = "sys      sys                           autorun " + a + "/os/sys/autorun.sh\n";
    std::string stock = "stock    Stock                         builtin \n";
    expect_exit(vxboot({"list", a, s}), 0, "* " + akai + "  " + sys + "  " + stock, "");
    // The result is not checked here; a start that failed would show in the next listing, where
    // the mark would not have moved.
    vxboot({"started", s, "sys"});
    expect_exit(vxboot({"list", a, s}), 0, "  " + akai + "* " + sys + "  " + stock, "");
    vxboot({"started", s, "sys"});
    expect_exit(vxboot({"list", a, s}), 0,
                "  " + akai + "  " + sys + "* " + stock + "fallback: sys crashed 2 times in a row\n",
                "");
    // ok sets the count back to 0 but leaves last as it is, so the mark returns to sys and the
    // fallback line disappears.
    vxboot({"ok", s, "sys"});
    expect_exit(vxboot({"list", a, s}), 0, "  " + akai + "* " + sys + "  " + stock, "");
}

} // namespace
