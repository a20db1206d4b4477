/*
 * Hands the menu's current n and sel to the shared pad loop.
 */
#include "lights.hpp"

#include "records.hpp"

void lights(int off) {
    pads_light(RECORDS_PAD_COLOURS, n, sel, off);
}
