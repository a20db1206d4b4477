// Finding and opening the control surface's raw MIDI port.
// /proc/asound/cards lists each card as a short line " N [id ]: driver - name"
// followed by a long-name line; the surface is the first card whose short
// line names "Control Surface". Its device 0, /dev/snd/midiCND0, is opened
// non-blocking and its input stream gets a 4096-byte buffer with
// SNDRV_RAWMIDI_IOCTL_PARAMS; the output stream keeps the kernel's defaults.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sound/asound.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "surface.hpp"

static constexpr const char* SURFACE_NAME = "Control Surface";
static constexpr const char* CARDS_PATH = "/proc/asound/cards";
static constexpr size_t CARD_LINE_MAX = 255;

// One line of at most CARD_LINE_MAX characters into line; the rest of a
// longer line is skipped, so that its tail is never taken for a line of its
// own. False at the end of the file.
static bool read_card_line(FILE* f, char (&line)[CARD_LINE_MAX + 1]) {
    size_t len = 0;
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
        if (len < CARD_LINE_MAX)
            line[len++] = char(c);
    }
    line[len] = '\0';
    return c != EOF || len > 0;
}

// The integer that starts the line after optional white space (as " %d"
// reads it), or false when it starts with anything else.
static bool leading_number(const char* line, long* number) {
    char* end = nullptr;
    *number = strtol(line, &end, 10); // saturates, so huge numbers stay out of range
    return end != line;
}

// The number of the first card line naming the surface; -1 when none does
// or its number is negative or out of range.
static int find_card_line(FILE* f) {
    char line[CARD_LINE_MAX + 1];
    while (read_card_line(f, line)) {
        long number = 0;
        if (leading_number(line, &number) && strstr(line, SURFACE_NAME))
            return number >= 0 && number <= INT_MAX ? int(number) : -1;
    }
    return -1;
}

int surface_card(bool quiet) {
    FILE* f = fopen(CARDS_PATH, "r");
    if (!f) {
        if (!quiet)
            perror(CARDS_PATH);
        return -1;
    }
    int card = find_card_line(f);
    fclose(f);
    if (card < 0 && !quiet)
        fprintf(stderr, "no card '%s'\n", SURFACE_NAME);
    return card;
}

static int set_input_params(int fd) {
    snd_rawmidi_params params;
    memset(&params, 0, sizeof params);
    params.stream = SNDRV_RAWMIDI_STREAM_INPUT;
    params.buffer_size = 4096;
    params.avail_min = 1;
    params.no_active_sensing = 0;
    return ioctl(fd, SNDRV_RAWMIDI_IOCTL_PARAMS, &params);
}

int open_card(bool quiet) {
    int card = surface_card(quiet);
    if (card < 0)
        return -1;
    char path[64];
    snprintf(path, sizeof path, "/dev/snd/midiC%dD0", card);
    int fd = open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        if (!quiet)
            fprintf(stderr, "%s: %s\n", path, strerror(errno));
        return -1;
    }
    if (set_input_params(fd) < 0) {
        if (!quiet)
            perror("rawmidi params");
        close(fd);
        return -1;
    }
    return fd;
}
