// The SD card access screens: one static screen each, drawn once.
//
// How it works: confirm mode opens the control surface once, shows the
// question, sends the surface's initialisation message and sleeps in poll()
// until a push, a turn or a signal (or, while a surface that dropped off USB
// is looked for again, the next look). Wait mode shows the eject instruction
// and every 250 ms reads the first line of the medium file (empty once the
// computer ejected the card) and of the USB device controller's state file
// ("configured", then "not attached" once the cable is pulled); it also
// reads the surface when it is free, since until a computer has configured
// the device nothing can have written to the card, and a push may end the
// wait.
#include "sd_access.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "boot_draw.hpp"
#include "clock.hpp"
#include "colours.hpp"
#include "display.hpp"
#include "input_wait.hpp"
#include "program.hpp"
#include "quit_signals.hpp"
#include "surface.hpp"
#include "surface_link.hpp"

namespace {

constexpr int WAIT_PASS_MS = 250;
constexpr int PUSH = 2, DECLINE = 1;
constexpr int NO_ANSWER = -1;

void sd_screen(const char* first_line, const char* second_line) {
    layout_reset();
    fill(0, 0, SCREEN_W, SCREEN_H, colour::background);
    C(FONT_M, 0, 70, SCREEN_W, "SD Card Access", colour::accent);
    C(FONT_M, 0, 112, SCREEN_W, first_line, colour::bright);
    C(FONT_S, 0, 148, SCREEN_W, second_line, colour::row_text);
    fb_flush();
}

// The answer in the bytes read, NO_ANSWER when they hold none. With a count
// of 1 every turn and only the first pad select "entry 0", which declines;
// the other pads do nothing.
int answer(midi_assembler& assembler, const uint8_t* bytes, size_t got) {
    int counter = 0;
    for (size_t i = 0; i < got; i++) {
        if (!midi_feed(assembler, bytes[i])) continue;
        int action = menu_input(assembler.msg, 1, &counter);
        if (action == PUSH) return 0;
        if (action == DECLINE) return 1;
    }
    return NO_ANSWER;
}

// One wait for the surface, at most until wake_at, and the answer in what
// it sent; a surface that came back gets its initialisation message again.
int read_answer(surface_link& link, midi_assembler& assembler, int64_t wake_at) {
    pollfd p{panel, POLLIN, 0};
    wait_input(&p, 1, std::min(wake_at, surface_wake_at(link)), quit);
    uint8_t bytes[64];
    size_t got = surface_read(link, p.revents, bytes, sizeof bytes);
    if (surface_back(link)) panel_init();
    return answer(assembler, bytes, got);
}

int confirm_share() {
    panel = open_card();
    if (panel < 0 || fb_open() < 0) return 2;
    sd_screen("Connect your computer by USB", "PUSH to share   TURN to cancel");
    panel_init();
    midi_assembler assembler{};
    surface_link link{"vxboot", false, 0};
    while (!quit) {
        int result = read_answer(link, assembler, NO_WAKE);
        if (result >= 0) return result;
    }
    return 1;
}

// The first line of a file, or an empty line when it has none; false when
// the file cannot be opened.
bool first_line(const char* path, char* line, int size) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    if (!std::fgets(line, size, f)) line[0] = '\0';
    std::fclose(f);
    return true;
}

// 0 released, 2 failed, -1 still waiting.
int release_state(const char* medium_path, const char* usb_state_path, bool& configured_seen) {
    char medium[80], usb[32];
    if (!first_line(medium_path, medium, sizeof medium)) return 0;
    if (medium[0] == '\0' || std::strcmp(medium, "\n") == 0) return 0;
    if (!first_line(usb_state_path, usb, sizeof usb)) return 2;
    if (std::strcmp(usb, "configured\n") == 0)
        configured_seen = true;
    else if (configured_seen && std::strcmp(usb, "not attached\n") == 0)
        return 0;
    return -1;
}

int wait_release(const char* medium_path, const char* usb_state_path) {
    if (fb_open() < 0) return 2;
    sd_screen("Eject the card on your computer", "Menu returns after eject or USB disconnect");
    // A surface that another process holds, or none, leaves the push out.
    panel = open_card(true);
    if (panel >= 0) panel_init();
    if (quit) return 2;
    midi_assembler assembler{};
    surface_link link{"vxboot", false, 0};
    bool configured_seen = false;
    for (;;) {
        int result = release_state(medium_path, usb_state_path, configured_seen);
        if (result >= 0) return result;
        int64_t next_pass = now_ms() + WAIT_PASS_MS;
        while (!quit && now_ms() < next_pass)
            if (read_answer(link, assembler, next_pass) == 0 && !configured_seen) return 0;
        if (quit) return 2;
    }
}

} // namespace

int sd_access(int confirm, const char* medium_path, const char* usb_state_path) {
    catch_quit_signals(on_sig);
    return confirm ? confirm_share() : wait_release(medium_path, usb_state_path);
}
