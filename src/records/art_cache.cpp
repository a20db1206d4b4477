/*
 * Both functions share art_checked: art_of sets it even when the lookup gives null, so a missing
 * picture is not searched for again, and the scan skips entries that have it.
 */
#include "art_cache.hpp"

#include <cmath>

#include "artwork.hpp"
#include "records.hpp"
#include "render.hpp"

const uint32_t* art_of(int j) {
    if (!art_checked[j]) {
        art[j] = entry_art(art_root, ent[j]);
        art_checked[j] = 1;
    }
    return art[j];
}

int art_next_ahead(double position, bool sliding) {
    double reach = sliding ? SHELF_REACH : n;
    int nearest = -1;
    double nearest_m = 0;
    for (int j = 0; j < n; j++) {
        double m = std::fabs(shelf_offset(j, position));
        // The strict comparison leaves the lower index chosen when two entries are equally near.
        if (!art_checked[j] && m <= reach && (nearest < 0 || m < nearest_m)) {
            nearest = j;
            nearest_m = m;
        }
    }
    return nearest;
}
