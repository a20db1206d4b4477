#include "modes.hpp"

#include <cstdio>
#include <cstdlib>

#include "artwork.hpp"
#include "characters.hpp"
#include "display.hpp"
#include "draw.hpp"
#include "ppm.hpp"
#include "records.hpp"
#include "render.hpp"
#include "script_output.hpp"

namespace {

constexpr int SHOWN_COUNTDOWN = 5;

// Selects the entry and theme of a single frame and draws it: 0, 2 for a bad
// index or theme key, 4 when the frame has layout faults.
int single_frame(const char* index_text, const char* theme_key) {
    long index = std::strtol(index_text, nullptr, 10);
    if (index < 0 || index >= n)
        return 2;
    if (theme_key) {
        int t = theme_index(theme_key);
        if (t < 0)
            return 2;
        theme = t;
    }
    sel = static_cast<int>(index);
    asking = std::getenv("VXRECORDS_ASK") ? 1 : 0;
    render(SHOWN_COUNTDOWN, std::getenv("VXRECORDS_LOADING") ? 1 : 0, static_cast<double>(index));
    if (th_faults) {
        std::fprintf(stderr, "vxrecords: %d layout faults\n", th_faults);
        return 4;
    }
    return 0;
}

} // namespace

// The texts of the card as a terminal shows them without obeying them.
int list(int, char**) {
    for (int i = 0; i < n; i++) {
        uint32_t* image = entry_art(art_root, ent[i]);
        const entry& e = ent[i];
        char id[sizeof e.id], label[sizeof e.label], version[sizeof e.version];
        terminal_text(e.id, id, sizeof id);
        terminal_text(e.label, label, sizeof label);
        terminal_text(e.version, version, sizeof version);
        out_printf("%c %s|%s|%s|%s|%s\n", i == sel ? '*' : ' ', id, label, version,
                   kind_name(e.kind), image ? "art" : "text");
        std::free(image);
    }
    state_print_choices(&boot);
    out_printf("theme %s\n", THEME_KEY[theme]);
    return out_finish() == 0 ? 0 : 2;
}

int show(int argc, char** argv) {
    if (int status = single_frame(argv[4], argc > 5 ? argv[5] : nullptr))
        return status;
    if (fb_open() != 0)
        return 2;
    fb_flush();
    return 0;
}

int preview(int argc, char** argv) {
    if (int status = single_frame(argv[5], argc > 6 ? argv[6] : nullptr))
        return status;
    return ppm_write(argv[4]) == 0 ? 0 : 2;
}
