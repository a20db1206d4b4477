/*
 * Hands the program-wide entry count and selection to the shared pad loop.
 */
#include "lights.hpp"

#include "program.hpp"

void lights(int off) {
    pads_light(BOOT_PAD_COLOURS, n, sel, off);
}
