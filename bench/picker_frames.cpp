#include "picker_frames.hpp"

#include <cstdio>

void bench_entries(entry* ent, int count) {
    for (int i = 0; i < count; i++) {
        ent[i] = entry{};
        std::snprintf(ent[i].id, sizeof ent[i].id, "system-%02d", i);
        std::snprintf(ent[i].label, sizeof ent[i].label, "Instrument system number %02d", i);
        if (i % 2) std::snprintf(ent[i].version, sizeof ent[i].version, "v%d.%d", i % 10, i % 7);
    }
}
