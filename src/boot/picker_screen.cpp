// The picker's frame. Painted back to front: header, body (list or
// carousel), crash warning, bottom panel. Everything it shows comes from the
// arguments, so equal arguments give equal frames and the pick loop can skip
// a redraw when none of them changed.
#include "picker_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boot_draw.hpp"
#include "colours.hpp"
#include "display.hpp"
#include "splash.hpp"

namespace {

constexpr int LIST_ROWS = 10;
constexpr int LIST_TOP = 25, ROW_HEIGHT = 16;
constexpr int VERSION_MAX_WIDTH = 72;

constexpr int CAROUSEL_Y = 99;
constexpr int SLOT_SPACING = 106;
constexpr int ITEM_HALF = 32; // half-width and half-height of a full-size item
constexpr int SIDE_HALF_WIDTH = 16;
// Half-widths of the spinning centre item, by phase mod 12.
constexpr int SPIN_WIDTH[12] = {32, 31, 28, 23, 16, 8, 2, 8, 16, 23, 28, 31};
// A shape's answer for a point that is not part of it.
constexpr uint32_t OUTSIDE = 0xFFFFFFFFu;

constexpr int WARNING_ICON = 6;
// Rows of the pin mark, a diamond: its half-width on each row.
constexpr int PIN_MARK_HALF[] = {0, 1, 2, 1, 0};

void right_aligned(const font& f, int left, int width, int y, const char* text, uint32_t c) {
    int w = text_width(f, text);
    T(f, w <= width ? left + width - w : left, y, width, text, c);
}

void outlined_box(int x, int y, int w, int h, uint32_t inside, uint32_t line) {
    fill(x, y, w, h, inside);
    fill(x, y, w, 1, line);
    fill(x, y + h - 1, w, 1, line);
    fill(x, y, 1, h, line);
    fill(x + w - 1, y, 1, h, line);
}

// The pinned entry's mark centred on (cx, top + 2): accent while the pin
// is in effect, dim while it is paused.
void pin_mark_at(int cx, int top, int paused) {
    uint32_t c = paused ? colour::dim : colour::accent;
    for (int row = 0; row < 5; row++)
        fill(cx - PIN_MARK_HALF[row], top + row, 2 * PIN_MARK_HALF[row] + 1, 1, c);
}

// ---- List mode.

// Keeps the selection on the sixth row while the list can still scroll.
int list_first_row(int n, int sel) {
    if (n > LIST_ROWS && sel > 4) return std::min(sel - 5, n - LIST_ROWS);
    return 0;
}

void selected_row_frame(int y) {
    outlined_box(4, y, 312, ROW_HEIGHT, colour::row_fill, colour::accent);
    fill(5, y + 1, 3, 14, colour::accent);
    fill(8, y + 1, 307, 1, colour::bevel_light);
    fill(8, y + 14, 307, 1, colour::bevel_dark);
}

void list_row(const entry& e, int number, int y, bool selected, int pin) {
    if (selected) selected_row_frame(y);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%d", number);
    right_aligned(FONT_S, 8, 16, y + 3, digits, selected ? colour::accent : colour::dim);
    // Between the number and the label.
    if (pin) pin_mark_at(28, y + 6, pin == PIN_MARK_PAUSED);
    // The version ends at x 312 and takes at most 72 pixels; the label gets the rest.
    int v = e.version[0] ? std::min(text_width(FONT_S, e.version, ENTRY_TEXT), VERSION_MAX_WIDTH) : 0;
    T(FONT_M, 32, y + 1, 272 - v, e.label, selected ? colour::bright : colour::row_text, ENTRY_TEXT);
    if (v != 0) T(FONT_S, 312 - v, y + 3, v, e.version, colour::dim, ENTRY_TEXT);
}

// The mark of entry i: 0, PIN_SET or PIN_MARK_PAUSED.
int mark_of(int i, const picker_frame& frame) {
    if (i != frame.pinned) return 0;
    return frame.pin_paused ? PIN_MARK_PAUSED : PIN_SET;
}

void list_body(const entry* ent, int n, int sel, const picker_frame& frame) {
    int first = list_first_row(n, sel);
    for (int i = first; i < n && i < first + LIST_ROWS; i++)
        list_row(ent[i], i + 1, LIST_TOP + ROW_HEIGHT * (i - first), i == sel, mark_of(i, frame));
}

// ---- Carousel mode.

enum class shape { disc, card };

struct item {
    shape form;
    int centre;     // frame column of the item's centre
    int half_width; // R: columns -R..R are painted
    bool back;      // seen from behind: mirrored, contacts instead of label
    uint32_t label;
};

// d = u^2 + dy^2: a hole, a label, grooves every third band of 40, the rim.
uint32_t disc_pixel(int u, int dy, uint32_t label) {
    int d = u * u + dy * dy;
    if (d > 1024) return OUTSIDE;
    if (d <= 6) return colour::background;
    if (d <= 125) return label;
    if (d <= 930 && (d / 40) % 3 != 0) return colour::shade;
    return colour::edge;
}

// A card with its top right corner cut; contacts on the back, a label on the front.
uint32_t card_pixel(int u, int dy, bool back, uint32_t label) {
    if (u < -26 || u > 26 || dy < -29 || dy > 29) return OUTSIDE;
    if (u >= 15 && dy < u - 43) return OUTSIDE;
    if (u == -26 || u == 26 || dy == 29) return colour::edge;
    if (back) {
        int contact = u + 18;
        bool on_contact = dy < -12 && contact >= 0 && contact <= 37 && contact % 7 <= 3;
        return on_contact ? label : colour::shade;
    }
    return dy >= -7 && dy <= 20 && u >= -19 && u <= 19 ? label : colour::shade;
}

void paint_item(const item& it) {
    const int r = it.half_width;
    const int first = std::max(-r, -it.centre);
    const int last = std::min(r, SCREEN_W - 1 - it.centre);
    if (first > last) return;
    // The normalised column of each painted column, computed once per item.
    int u_of[2 * ITEM_HALF + 1];
    for (int c = first; c <= last; c++) {
        int u = c * ITEM_HALF / r;
        u_of[c - first] = it.back ? -u : u;
    }
    for (int dy = -ITEM_HALF; dy <= ITEM_HALF; dy++) {
        uint32_t* row = screen + (CAROUSEL_Y + dy) * SCREEN_W + it.centre;
        for (int c = first; c <= last; c++) {
            int u = u_of[c - first];
            uint32_t p = it.form == shape::disc ? disc_pixel(u, dy, it.label)
                                                : card_pixel(u, dy, it.back, it.label);
            if (p != OUTSIDE) row[c] = p;
        }
    }
}

// With one entry only the centre; with two, the neighbour on the side the
// last slide came from; with three or more every slot.
bool slot_used(int k, int n, int slide) {
    if (n == 1) return k == 0;
    if (n == 2) return k == 0 || k == (slide >= 0 ? 1 : -1);
    return true;
}

item slot_item(const entry* ent, int index, int k, int centre, int phase) {
    bool sd_card = std::strcmp(ent[index].id, "sd-access") == 0;
    item it{sd_card || index % 2 ? shape::card : shape::disc, centre, SIDE_HALF_WIDTH, false,
            k == 0 ? colour::accent : colour::dim};
    if (sd_card) {
        it.half_width = ITEM_HALF;
    } else if (k == 0) {
        int step = (phase % 24 + 24) % 24;
        it.half_width = SPIN_WIDTH[step % 12];
        it.back = step >= 6 && step <= 17;
    }
    return it;
}

void page_dots(int n, int sel) {
    for (int i = 0; i < n; i++)
        fill(160 - 4 * n + 8 * i, 181, 4, 2, i == sel ? colour::accent : colour::edge);
}

void carousel_body(const entry* ent, int n, int sel, const picker_frame& frame) {
    for (int k = -2; k <= 2; k++) {
        int centre = SCREEN_W / 2 + SLOT_SPACING * k + frame.slide;
        if (!slot_used(k, n, frame.slide) || centre < -ITEM_HALF || centre > SCREEN_W + ITEM_HALF)
            continue;
        int index = (sel + 2 * n + k) % n;
        paint_item(slot_item(ent, index, k, centre, frame.phase));
        // Above the item, clear of its widest turn.
        if (int pin = mark_of(index, frame)) pin_mark_at(centre, CAROUSEL_Y - ITEM_HALF - 8, pin == PIN_MARK_PAUSED);
    }
    C(FONT_M, 32, 145, 256, ent[sel].label, colour::bright, ENTRY_TEXT);
    C(FONT_S, 32, 165, 256, ent[sel].version, colour::dim, ENTRY_TEXT);
    page_dots(n, sel);
}

// ---- Warning and bottom panel.

void crash_warning() {
    draw_icon(WARNING_ICON, 8, 192, colour::warning);
    T(FONT_M, 22, 189, 290, "Last OS crashed twice: Stock", colour::warning);
}

// What a pin did, in the warning's place while it shows.
void pin_note(const char* note) {
    pin_mark_at(12, 194, 0);
    T(FONT_M, 22, 189, 290, note, colour::bright, ENTRY_TEXT);
}

// The accent arc loses a fifth of the ring each second over the last five.
void countdown_ring(int seconds) {
    arc(colour::edge, 180);
    arc(colour::accent, seconds > 5 ? 180.0f : float(seconds * 72 - 180));
}

void bottom_panel(const entry& selected, int seconds) {
    outlined_box(2, 206, 316, 32, colour::shade, colour::edge);
    char status[64];
    if (seconds > 0) {
        std::snprintf(status, sizeof status, "%s in %d", selected.label, seconds);
        countdown_ring(seconds);
    } else {
        std::snprintf(status, sizeof status, "%s", "Push the encoder to start");
    }
    // The label leads the status text, and the rest is ASCII.
    T(FONT_M, 12, 208, 270, status, colour::bright, ENTRY_TEXT);
    T(FONT_S, 12, 224, 270, "TURN or PADS pick    PUSH start", colour::dim);
}

} // namespace

void picker_draw(const entry* ent, int n, int sel, int fallback, const picker_frame& frame) {
    boot_header();
    right_aligned(FONT_S, 120, 194, 5, "pick what runs", colour::dim);
    if (frame.carousel)
        carousel_body(ent, n, sel, frame);
    else
        list_body(ent, n, sel, frame);
    if (frame.note)
        pin_note(frame.note);
    else if (fallback)
        crash_warning();
    bottom_panel(ent[sel], frame.seconds);
}
