// The catalogue under load, through both programs: ten thousand system
// directories, and descriptor and label files of a gibibyte each (sparse).
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "autorun_tree.hpp"
#include "run.hpp"
#include "temp_dir.hpp"

namespace {

constexpr long GIB = 1L << 30;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A file of size bytes that starts with head; the rest is a hole.
void sparse_file(const std::string& path, const std::string& head, long size) {
    write_file(path, head);
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

std::string numbered(int i) {
    char name[16];
    snprintf(name, sizeof name, "s%05d", i);
    return name;
}

struct program_case {
    const char* path;
    const char* warning_prefix;
    bool lists_scripts;
};

// The catalogue's warnings carry vxboot's prefix in both programs.
const program_case PROGRAMS[] = {{VXBOOT_PATH, "vxboot: ", true},
                                 {VXRECORDS_PATH, "vxboot: ", false}};

TEST(CatalogStress, TenThousandDirectories) {
    temp_dir t;
    add_builtins(t.path(), {"vx-akai", "vx-fx", "sd-access"});
    for (int i = 0; i < 10000; ++i) add_autorun(t.path(), numbered(i));
    for (const program_case& p : PROGRAMS) {
        SCOPED_TRACE(p.path);
        run_result r = run_program(p.path, {.args = {"list", t.path(), t / "state"}});
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        // Both built-in entries, 37 systems and the stock entry.
        std::vector<std::string> listed;
        for (const std::string& line : lines_of(r.out))
            if (line.find(" s0") != std::string::npos || line.find("s0") == 0)
                listed.push_back(line);
        EXPECT_EQ(listed.size(), 37u) << r.out;
        // One "menu full" line for each of the other 219 names considered,
        // in name order, all after the listed ones.
        std::vector<std::string> full;
        for (const std::string& line : lines_of(r.err)) {
            ASSERT_EQ(line.rfind(p.warning_prefix, 0), 0u) << line;
            ASSERT_TRUE(line.ends_with(": menu full")) << line;
            full.push_back(line.substr(8, line.size() - 8 - 11));
        }
        EXPECT_EQ(full.size(), 256u - 37u);
        EXPECT_TRUE(std::is_sorted(full.begin(), full.end()));
        EXPECT_EQ(std::set<std::string>(full.begin(), full.end()).size(), full.size());
        for (const std::string& line : listed) {
            if (!full.empty()) {
                size_t at = line.find("s0");
                EXPECT_LT(line.substr(at, 6), full.front());
            }
        }
    }
}

TEST(CatalogStress, GibibyteDescriptors) {
    temp_dir t;
    // A gibibyte os.json is too large, however good its start.
    write_script(t / "os/big-native/run.sh");
    sparse_file(t / "os/big-native/os.json", R"({"name":"Big","start":"run.sh"})", GIB);
    // A gibibyte autorun.json is read for its first 64 KiB, which name the script.
    write_script(t / "os/big-autorun/go.sh");
    sparse_file(t / "os/big-autorun/autorun.json", R"({"path":"go.sh"})", GIB);
    // Gibibyte label files give their first lines.
    write_script(t / "os/big-labels/autorun.sh");
    sparse_file(t / "os/big-labels/rvn-record.txt", "Big Label\nv9\n", GIB);
    write_script(t / "os/big-sample/autorun.sh");
    sparse_file(t / "os/big-sample/sampleboot.txt", "Sampled\n", GIB);
    // A label file that is one gibibyte of nothing: the name is used.
    write_script(t / "os/hole-label/autorun.sh");
    sparse_file(t / "os/hole-label/rvn-record.txt", "", GIB);

    for (const program_case& p : PROGRAMS) {
        SCOPED_TRACE(p.path);
        run_result r = run_program(p.path, {.args = {"list", t.path(), t / "state"}});
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "vxboot: big-native: bad os.json\n");
        EXPECT_NE(r.out.find("big-autorun"), std::string::npos) << r.out;
        if (p.lists_scripts) {
            EXPECT_NE(r.out.find("/os/big-autorun/go.sh"), std::string::npos) << r.out;
        }
        EXPECT_NE(r.out.find("Big Label"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Sampled"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("hole-label"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("big-native"), std::string::npos) << r.out;
    }
}

} // namespace
