// Which entry the menus open on, as the scripts see it: the order of the
// crash fallback, the one-shot entry, the pin, the entry started last and
// the first entry, through both programs' list and headless pick; and the
// pin and next commands that set them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "autorun_tree.hpp"
#include "run.hpp"
#include "temp_dir.hpp"

namespace {

struct order_case {
    const char* what;
    const char* state; // the state file; null: none
    const char* chosen;
    const char* lines; // what list prints after the entries (vxrecords: no fallback line)
};

// The default's id and the lines after the entries (the theme line left out).
std::pair<std::string, std::string> summary(const std::string& out) {
    std::istringstream in(out);
    std::string line, chosen, rest;
    while (std::getline(in, line)) {
        if (line.rfind("* ", 0) == 0) chosen = line.substr(2, line.find_first_of(" |", 2) - 2);
        else if (line[0] != ' ' && line.rfind("theme ", 0) != 0) rest += line + "\n";
    }
    return {chosen, rest};
}

std::string without_fallback(std::string lines) {
    size_t at = lines.find("fallback:");
    if (at != std::string::npos) lines.erase(at, lines.find('\n', at) - at + 1);
    return lines;
}

TEST(DefaultOrder, ThroughListAndHeadlessPick) {
    const order_case cases[] = {
        {"no state file", nullptr, "vx-akai", ""},
        {"a file of the three lines", "last=other\npending=\ncrashes=0\n", "other", ""},
        {"pin before last", "last=other\npending=\ncrashes=0\npin=sys\n", "sys", "pinned: sys\n"},
        {"next before pin", "last=vx-akai\npending=\ncrashes=0\npin=sys\nnext=other\n", "other",
         "pinned: sys\nnext: other\n"},
        {"fallback before next and pin",
         "last=sys\npending=sys\ncrashes=2\npin=other\nnext=other\n", "stock",
         "fallback: sys crashed 2 times in a row\npinned: other\nnext: other\n"},
        {"paused pin: the entry started last", "last=stock\npending=\ncrashes=0\npin=sys\npin-paused=1\n",
         "stock", "pinned: sys (paused: crashed twice)\n"},
        {"gone: passed over", "last=other\npending=\ncrashes=0\npin=gone\nnext=gone\n", "other",
         "pinned: gone\nnext: gone\n"},
        {"gone, nothing started", "pin=gone\n", "vx-akai", "pinned: gone\n"},
        {"a pause without a pin", "last=sys\npin-paused=1\n", "sys", ""},
    };
    temp_dir t;
    std::string a = t / "autorun", s = t / "state";
    add_builtins(a, {"vx-akai"});
    add_autorun(a, "sys");
    add_autorun(a, "other");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(s);
        if (c.state) write_file(s, c.state);
        for (const char* program : {VXBOOT_PATH, VXRECORDS_PATH}) {
            SCOPED_TRACE(program);
            bool records = program == std::string(VXRECORDS_PATH);
            run_result list = run_program(program, {.args = {"list", a, s}});
            EXPECT_EQ(list.status, 0) << list.err;
            auto [chosen, lines] = summary(list.out);
            EXPECT_EQ(chosen, c.chosen);
            EXPECT_EQ(lines, records ? without_fallback(c.lines) : c.lines);
            run_result pick =
                run_program(program, {.args = {"pick", a, s}, .env = {"VXBOOT_HEADLESS="}});
            EXPECT_EQ(pick.status, 0);
            EXPECT_EQ(pick.out.substr(0, pick.out.find('\n')), c.chosen);
        }
    }
}

struct command_step {
    std::vector<std::string> args; // "S" stands for the state file
    int status;
    std::string state; // the file afterwards
};

TEST(DefaultOrder, PinAndNextCommands) {
    temp_dir t;
    std::string s = t / "state";
    const std::string three = "last=\npending=\ncrashes=0\n";
    const command_step steps[] = {
        {{"pin", "S", ""}, 0, "<missing>"},
        {{"pin", "S", "sys"}, 0, three + "pin=sys\n"},
        {{"next", "S", "other x"}, 0, three + "pin=sys\nnext=other x\n"},
        {{"next", "S", ""}, 0, three + "pin=sys\n"},
        {{"next", "S", "other"}, 0, three + "pin=sys\nnext=other\n"},
        // A start of any entry uses up the one-shot entry.
        {{"started", "S", "vx-akai"}, 0, "last=vx-akai\npending=vx-akai\ncrashes=1\npin=sys\n"},
        {{"pin", "S", "a\nb"}, 1, "last=vx-akai\npending=vx-akai\ncrashes=1\npin=sys\n"},
        {{"next", "S", std::string(64, 'n')}, 1, "last=vx-akai\npending=vx-akai\ncrashes=1\npin=sys\n"},
        {{"pin", "S", ""}, 0, "last=vx-akai\npending=vx-akai\ncrashes=1\n"},
    };
    for (const auto& step : steps) {
        std::vector<std::string> args = step.args;
        for (auto& word : args)
            if (word == "S") word = s;
        SCOPED_TRACE(testing::PrintToString(args));
        run_result r = run_program(VXBOOT_PATH, {.args = args});
        EXPECT_EQ(r.status, step.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, step.status ? "vxboot: bad id\n" : "");
        EXPECT_EQ(read_file(s), step.state);
    }
    std::string missing = t / "nodir/state";
    for (const char* cmd : {"pin", "next"}) {
        run_result r = run_program(VXBOOT_PATH, {.args = {cmd, missing, "sys"}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, missing + ".tmp: No such file or directory\n");
    }
}

} // namespace
