// The catalogue as the menus load it on every start, and the os.json scanner.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "autorun_tree.hpp"
#include "menu.hpp"
#include "temp_dir.hpp"

namespace {

// A tree of systems, every other one native, plus the built-in scripts.
void build_tree(const temp_dir& t, int systems) {
    add_builtins(t.path(), {"vx-akai", "vx-fx", "sd-access"});
    for (int i = 0; i < systems; ++i) {
        std::string name = "system-";
        name += std::to_string(i);
        if (i % 2) add_native_named(t.path(), name, "System", "1.0");
        else add_autorun(t.path(), name);
        write_file(t / ("os/" + name + "/rvn-record.txt"), "Label\n2.0\n");
    }
}

// Surplus systems warn on standard error; keep that out of the figures.
struct quiet_stderr {
    int saved = dup(2);
    quiet_stderr() {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~quiet_stderr() {
        dup2(saved, 2);
        close(saved);
    }
};

void load_tree(benchmark::State& state) {
    temp_dir t;
    build_tree(t, static_cast<int>(state.range(0)));
    std::vector<entry> ent(40);
    quiet_stderr quiet;
    for (auto _ : state) benchmark::DoNotOptimize(entries_load(t.path().c_str(), ent.data(), 40));
}
BENCHMARK(load_tree)->Name("entries_load/systems")->Arg(40)->Arg(256)->Unit(benchmark::kMicrosecond);

void parse_descriptor(benchmark::State& state) {
    std::string text = "{\n  \"name\": \"Force Live\",\n  \"version\": \"3.2.1\",\n";
    for (int i = 0; text.size() < 3900; ++i) {
        text += "  \"extra";
        text += std::to_string(i);
        text += "\": {\"list\": [1, 2, \"a [bracket]\"], \"text\": \"caf\\u00e9 \\\"q\\\"\"},\n";
    }
    text += "  \"start\": \"bin/start.sh\"\n}\n";
    text.resize(4094, ' ');
    char name[40], version[32], start[256];
    if (osjson_parse(text.c_str(), name, sizeof name, version, sizeof version, start,
                     sizeof start) != 0)
        state.SkipWithError("the descriptor does not parse");
    for (auto _ : state)
        benchmark::DoNotOptimize(osjson_parse(text.c_str(), name, sizeof name, version,
                                              sizeof version, start, sizeof start));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_descriptor)->Name("osjson_parse/4KiB");

} // namespace
