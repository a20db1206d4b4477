/*
 * Parses the text of argv[4] into bytes, assembles them into MIDI messages and passes each
 * completed one to handle, until a result other than HANDLE_NOTHING ends the run.
 */
#include "simulate.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input.hpp"
#include "records.hpp"
#include "script_output.hpp"
#include "surface.hpp"

namespace {

const char* skip_separators(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == ',')
        p++;
    return p;
}

// Feeds one byte; the result of handle for a completed message, else 0.
int feed(midi_assembler& assembler, uint8_t byte) {
    if (!midi_feed(assembler, byte))
        return HANDLE_NOTHING;
    int changed = 0;
    return handle(assembler.msg, &changed);
}

} // namespace

// argc goes unread, so the caller must make sure that argv[4] exists.
int simulate(int, char** argv) {
    midi_assembler assembler{};
    asking = 0;
    for (const char* p = skip_separators(argv[4]); *p; p = skip_separators(p)) {
        if (std::strncmp(p, "pw", 2) == 0) {
            asking = 1; // what the power key does on the device
            p += 2;
            continue;
        }
        char* end = nullptr;
        long value = std::strtol(p, &end, 16);
        // Digits run together are one number: "90 3C" gives two bytes, while "903C" gives 36924
        // and is refused.
        if (end == p || value < 0 || value > 255)
            return 2;
        p = end;
        int result = feed(assembler, static_cast<uint8_t>(value));
        if (result == HANDLE_POWER_OFF) {
            out_printf("poweroff\n");
            return out_finish() == 0 ? 0 : 2;
        }
        // Tokens after the deciding byte are not parsed.
        if (result != HANDLE_NOTHING)
            return choice();
    }
    return 3;
}
