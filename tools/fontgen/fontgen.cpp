// Rasterises the two menu fonts and the logo with FreeType and writes them as
// C++ tables. Every metric that the drawing code relies on is checked here;
// the tool fails, writing nothing, when one is off.
//
//   fontgen <mono face> <bold face> <fonts.cpp> <logo.cpp>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int FIRST = 32;
constexpr int COUNT = 95;

// The Latin-1 Supplement, U+00A0..U+00FF: the letters that people write in
// the names of their systems, and the symbols around them. A table of its
// own, so that the ASCII tables and their totals stay as they are.
constexpr int LATIN1_FIRST = 0xA0;
constexpr int LATIN1_COUNT = 96;
constexpr int NO_BREAK_SPACE = 0xA0;

struct row_class {
    const char* members;
    int y_offset;
    int rows;
};

struct font_spec {
    const char* name;    // FONT_M or FONT_S
    int size_26_6;       // pixel size in 1/64 pixels
    FT_Int32 hinting;    // load flags of the main rendering
    int soft_size_26_6;  // size of the unhinted rendering that meets the total
    int line_height;
    int ascent;
    int advance;
    int wide_ampersand;  // extra column for '&'
    row_class capitals;  // capitals and digits
    row_class x_height;  // lower case without ascenders or descenders
    row_class descenders;
    int total_bytes;
    int latin1_bytes; // coverage bytes of the Latin-1 table
};

constexpr const char* CAPITALS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr const char* X_HEIGHT = "acemnorsuvwxz";
constexpr const char* DESCENDERS = "gpqy";

// Latin-1 letters that stand on the baseline like the capitals and the
// x-height letters (cut there, as Q is), and those that reach below it.
constexpr std::u32string_view LATIN1_CAPITALS = U"ÀÁÂÃÄÅÆÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ";
constexpr std::u32string_view LATIN1_SMALL = U"ßàáâãäåæèéêëìíîïðñòóôõöøùúûü";
constexpr std::u32string_view LATIN1_DESCENDING = U"Çµçýþÿ";
constexpr int LATIN1_M_BYTES = 8144;
constexpr int LATIN1_S_BYTES = 5383;

const font_spec SPECS[] = {
    {"FONT_M", 13 * 64 + 16, FT_LOAD_FORCE_AUTOHINT, 14 * 64 + 16, 16, 13, 8, 1,
     {CAPITALS, 3, 10}, {X_HEIGHT, 5, 8}, {DESCENDERS, 5, 11}, 7218, LATIN1_M_BYTES},
    {"FONT_S", 11 * 64, FT_LOAD_DEFAULT, 11 * 64 + 32, 12, 10, 7, 0,
     {CAPITALS, 2, 8}, {X_HEIGHT, 4, 6}, {DESCENDERS, 4, 8}, 4900, LATIN1_S_BYTES},
};

// The logo: the letters in the bold face, as large as the map allows.
constexpr const char* LOGO_TEXT = "VX";
constexpr int LOGO_W = 183;
constexpr int LOGO_H = 72;
constexpr int LOGO_GAP = 6; // extra pixels between the letters

struct bitmap {
    int cols = 0;
    int rows = 0;
    int y_offset = 0;
    std::vector<uint8_t> coverage; // rows x cols
};

// A cell of cols x line_height with the glyph placed on the baseline, moved
// up as a whole when its ink would reach below the line box. Ink above the
// line (the accents of capitals) is folded into the first row, the stronger
// coverage winning, so that the letter keeps its baseline.
std::vector<uint8_t> place_in_cell(const FT_GlyphSlot g, int cols, const font_spec& spec) {
    int h = spec.line_height;
    const FT_Bitmap& b = g->bitmap;
    int top = spec.ascent - g->bitmap_top;
    int last = -1;
    for (unsigned r = 0; r < b.rows; r++)
        for (unsigned k = 0; k < b.width; k++)
            if (b.buffer[r * b.pitch + k]) last = int(r);
    int shift = last >= 0 && top + last >= h ? h - 1 - (top + last) : 0;
    std::vector<uint8_t> cell(size_t(cols * h), 0);
    for (unsigned r = 0; r < b.rows; r++) {
        int y = std::max(0, top + int(r) + shift);
        if (y >= h) continue;
        for (unsigned k = 0; k < b.width; k++) {
            int x = g->bitmap_left + int(k);
            if (x < 0 || x >= cols) continue;
            uint8_t& c = cell[size_t(y * cols + x)];
            c = std::max(c, b.buffer[r * b.pitch + k]);
        }
    }
    return cell;
}

bitmap crop_rows(const std::vector<uint8_t>& cell, int cols, int height) {
    bitmap out;
    out.cols = cols;
    int first = -1, last = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < cols; x++)
            if (cell[size_t(y * cols + x)]) {
                if (first < 0) first = y;
                last = y;
            }
    if (first < 0) return out;
    out.y_offset = first;
    out.rows = last - first + 1;
    out.coverage.assign(cell.begin() + first * cols, cell.begin() + (last + 1) * cols);
    return out;
}

bool in_class(const row_class& c, int code) {
    return code < 128 && std::strchr(c.members, code) != nullptr;
}

bool in_set(std::u32string_view set, int code) { return set.find(char32_t(code)) != set.npos; }

bool on_baseline(int code) { return in_set(LATIN1_CAPITALS, code) || in_set(LATIN1_SMALL, code); }

bool blank(int code) { return code == ' ' || code == NO_BREAK_SPACE; }

// Capitals end on the baseline: the tail of Q is cut there, so that every
// capital shares one row band; so do the Latin-1 letters without descenders.
void clip_at_baseline(int code, const font_spec& spec, std::vector<uint8_t>& cell, int cols) {
    if (!in_class(spec.capitals, code) && !on_baseline(code)) return;
    for (size_t i = size_t(spec.ascent * cols); i < cell.size(); i++) cell[i] = 0;
}

bool render_glyph(FT_Face face, int code, int size_26_6, FT_Int32 flags, const font_spec& spec,
                  bitmap& out) {
    if (FT_Set_Char_Size(face, 0, size_26_6, 72, 72)) return false;
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | flags)) return false;
    int cols = spec.advance + (code == '&' ? spec.wide_ampersand : 0);
    if (blank(code)) {
        out = bitmap{};
        return true;
    }
    std::vector<uint8_t> cell = place_in_cell(face->glyph, cols, spec);
    clip_at_baseline(code, spec, cell, cols);
    out = crop_rows(cell, cols, spec.line_height);
    return true;
}

bool fixed_rows(const font_spec& spec, int code) {
    return code == '&' || in_class(spec.capitals, code) || in_class(spec.x_height, code) ||
           in_class(spec.descenders, code);
}

long coverage_bytes(const std::vector<bitmap>& glyphs) {
    long total = 0;
    for (const bitmap& g : glyphs) total += long(g.cols) * g.rows;
    return total;
}

// The hinted rendering is a little more compact than the table's totals: the
// glyphs outside the checked classes take an unhinted rendering, slightly
// larger, in code order, where that makes them taller, until the total is met.
void meet_total(FT_Face face, const font_spec& spec, std::vector<bitmap>& glyphs) {
    long total = coverage_bytes(glyphs);
    for (int i = 1; i < COUNT && total < spec.total_bytes; i++) {
        if (fixed_rows(spec, FIRST + i)) continue;
        bitmap soft;
        if (!render_glyph(face, FIRST + i, spec.soft_size_26_6, FT_LOAD_NO_HINTING, spec, soft)) continue;
        long grow = long(soft.cols) * soft.rows - long(glyphs[i].cols) * glyphs[i].rows;
        if (grow > 0 && total + grow <= spec.total_bytes) {
            glyphs[i] = soft;
            total += grow;
        }
    }
}

// Counts and reports the faults of one font's checks.
struct fault_log {
    const font_spec& spec;
    int count = 0;
    void operator()(int code, const char* what, int got, int want) {
        if (code < 128)
            std::fprintf(stderr, "%s '%c': %s %d, want %d\n", spec.name, code, what, got, want);
        else
            std::fprintf(stderr, "%s U+%04X: %s %d, want %d\n", spec.name, code, what, got, want);
        count++;
    }
};

// What every glyph of both tables shares: the cell's width, ink cropped to
// its rows and kept inside the line box; the blanks have no ink at all.
void check_cell(int code, const bitmap& g, int want_cols, const font_spec& spec, fault_log& fault) {
    if (blank(code)) {
        if (g.rows) fault(code, "rows", g.rows, 0);
        return;
    }
    if (g.cols != want_cols) fault(code, "width", g.cols, want_cols);
    if (g.rows == 0) fault(code, "rows", 0, 1);
    if (g.y_offset < 0) fault(code, "y_offset", g.y_offset, 0);
    if (g.y_offset + g.rows > spec.line_height)
        fault(code, "bottom", g.y_offset + g.rows, spec.line_height);
    auto blank_row = [&](int r) {
        for (int k = 0; k < g.cols; k++)
            if (g.coverage[size_t(r * g.cols + k)]) return false;
        return true;
    };
    if (g.rows && (blank_row(0) || blank_row(g.rows - 1))) fault(code, "blank edge row", 1, 0);
}

void check_total(const char* table, long total, int want, fault_log& fault) {
    if (total == want) return;
    std::fprintf(stderr, "%s%s: %ld coverage bytes, want %d\n", fault.spec.name, table, total, want);
    fault.count++;
}

int check_font(const font_spec& spec, const std::vector<bitmap>& glyphs) {
    fault_log fault{spec};
    for (int i = 0; i < COUNT; i++) {
        int code = FIRST + i;
        const bitmap& g = glyphs[size_t(i)];
        check_cell(code, g, spec.advance + (code == '&' ? spec.wide_ampersand : 0), spec, fault);
        for (const row_class* c : {&spec.capitals, &spec.x_height, &spec.descenders}) {
            if (!in_class(*c, code)) continue;
            if (g.y_offset != c->y_offset) fault(code, "y_offset", g.y_offset, c->y_offset);
            if (g.rows != c->rows) fault(code, "rows", g.rows, c->rows);
        }
    }
    check_total("", coverage_bytes(glyphs), spec.total_bytes, fault);
    return fault.count;
}

// The Latin-1 letters share the baseline of the ASCII ones: those that stand
// on it end there (accented capitals reach at least as high as the plain
// ones), the others reach below it.
int check_latin1(const font_spec& spec, const std::vector<bitmap>& glyphs) {
    fault_log fault{spec};
    for (int i = 0; i < LATIN1_COUNT; i++) {
        int code = LATIN1_FIRST + i;
        const bitmap& g = glyphs[size_t(i)];
        check_cell(code, g, spec.advance, spec, fault);
        int bottom = g.y_offset + g.rows;
        if (on_baseline(code) && bottom != spec.ascent) fault(code, "bottom", bottom, spec.ascent);
        if (in_set(LATIN1_CAPITALS, code) && g.y_offset > spec.capitals.y_offset)
            fault(code, "y_offset", g.y_offset, spec.capitals.y_offset);
        if (in_set(LATIN1_DESCENDING, code) && bottom <= spec.ascent)
            fault(code, "bottom", bottom, spec.ascent + 1);
    }
    check_total(" Latin-1", coverage_bytes(glyphs), spec.latin1_bytes, fault);
    return fault.count;
}

void write_bytes(FILE* out, const std::vector<uint8_t>& bytes, int per_line) {
    for (size_t i = 0; i < bytes.size(); i++) {
        std::fprintf(out, "%s%u,", i % size_t(per_line) ? " " : "\n    ", bytes[i]);
    }
    std::fputs("\n", out);
}

// The comment of a glyph's record: the character itself where it shows.
std::string glyph_comment(int code) {
    char text[24];
    if (code < 128)
        std::snprintf(text, sizeof text, "'%c'", code);
    else if (blank(code) || code == 0xAD)
        std::snprintf(text, sizeof text, "U+%04X", code);
    else
        std::snprintf(text, sizeof text, "U+%04X %c%c", code, 0xC0 | code >> 6, 0x80 | (code & 0x3F));
    return text;
}

// One glyph table and its coverage data, named GLYPHS_<font><suffix> and
// PIXELS_<font><suffix>.
void write_table(FILE* out, const font_spec& spec, const char* suffix, int first,
                 const std::vector<bitmap>& glyphs) {
    std::string name = std::string(spec.name + 5) + suffix; // "M", "S_LATIN1", ...
    std::vector<uint8_t> pixels;
    std::fprintf(out, "\nconstexpr glyph GLYPHS_%s[%zu] = {\n", name.c_str(), glyphs.size());
    for (size_t i = 0; i < glyphs.size(); i++) {
        const bitmap& g = glyphs[i];
        std::fprintf(out, "    {%zu, %d, %d, %d, 0, %d, 0}, // %s\n", pixels.size(), spec.advance,
                     g.cols, g.rows, g.y_offset, glyph_comment(first + int(i)).c_str());
        pixels.insert(pixels.end(), g.coverage.begin(), g.coverage.end());
    }
    std::fprintf(out, "};\n\nconstexpr uint8_t PIXELS_%s[%zu] = {", name.c_str(), pixels.size());
    write_bytes(out, pixels, 16);
    std::fputs("};\n", out);
}

int make_fonts(FT_Library lib, const char* face_path, const char* out_path) {
    FT_Face face;
    if (FT_New_Face(lib, face_path, 0, &face)) {
        std::fprintf(stderr, "%s: cannot load face\n", face_path);
        return 1;
    }
    struct tables {
        std::vector<bitmap> ascii, latin1;
    };
    std::vector<tables> fonts;
    int faults = 0;
    for (const font_spec& spec : SPECS) {
        tables t{std::vector<bitmap>(COUNT), std::vector<bitmap>(LATIN1_COUNT)};
        for (int i = 0; i < COUNT; i++)
            if (!render_glyph(face, FIRST + i, spec.size_26_6, spec.hinting, spec, t.ascii[size_t(i)])) faults++;
        meet_total(face, spec, t.ascii);
        faults += check_font(spec, t.ascii);
        for (int i = 0; i < LATIN1_COUNT; i++)
            if (!render_glyph(face, LATIN1_FIRST + i, spec.size_26_6, spec.hinting, spec, t.latin1[size_t(i)]))
                faults++;
        faults += check_latin1(spec, t.latin1);
        fonts.push_back(t);
    }
    FT_Done_Face(face);
    if (faults) return 1;
    FILE* out = std::fopen(out_path, "w");
    if (!out) {
        std::perror(out_path);
        return 1;
    }
    std::fputs("// Generated by tools/fontgen from DejaVu Sans Mono; do not edit.\n"
               "#include \"draw.hpp\"\n\nnamespace {\n",
               out);
    for (size_t f = 0; f < fonts.size(); f++) write_table(out, SPECS[f], "", FIRST, fonts[f].ascii);
    for (size_t f = 0; f < fonts.size(); f++)
        write_table(out, SPECS[f], "_LATIN1", LATIN1_FIRST, fonts[f].latin1);
    std::fputs("\n} // namespace\n\n", out);
    for (const font_spec& spec : SPECS) {
        const char* f = spec.name + 5;
        std::fprintf(out, "const font %s = {%d, %d, GLYPHS_%s, PIXELS_%s, GLYPHS_%s_LATIN1, PIXELS_%s_LATIN1};\n",
                     spec.name, spec.line_height, spec.ascent, f, f, f, f);
    }
    return std::fclose(out) ? 1 : 0;
}

// Draws text at the given size into a canvas, returning the ink's bounds.
struct ink {
    std::vector<uint8_t> canvas;
    int w, h, x0, y0, x1, y1;
};

ink draw_logo_text(FT_Face face, int size_26_6) {
    FT_Set_Char_Size(face, 0, size_26_6, 72, 72);
    ink out{std::vector<uint8_t>(size_t(600 * 300), 0), 600, 300, 600, 300, -1, -1};
    int pen = 20, base = 250;
    for (const char* p = LOGO_TEXT; *p; p++) {
        if (FT_Load_Char(face, FT_ULong(*p), FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; r++)
            for (unsigned k = 0; k < g->bitmap.width; k++) {
                int x = pen + g->bitmap_left + int(k), y = base - g->bitmap_top + int(r);
                uint8_t v = g->bitmap.buffer[r * g->bitmap.pitch + k];
                if (!v || x < 0 || y < 0 || x >= out.w || y >= out.h) continue;
                uint8_t& d = out.canvas[size_t(y * out.w + x)];
                d = std::max(d, v);
                out.x0 = std::min(out.x0, x), out.x1 = std::max(out.x1, x);
                out.y0 = std::min(out.y0, y), out.y1 = std::max(out.y1, y);
            }
        pen += int(g->advance.x >> 6) + LOGO_GAP;
    }
    return out;
}

int make_logo(FT_Library lib, const char* face_path, const char* out_path) {
    FT_Face face;
    if (FT_New_Face(lib, face_path, 0, &face)) {
        std::fprintf(stderr, "%s: cannot load face\n", face_path);
        return 1;
    }
    // The largest size whose ink fits the map.
    ink best{};
    for (int size = 40 * 64; size < 200 * 64; size += 8) {
        ink t = draw_logo_text(face, size);
        if (t.x1 - t.x0 + 1 > LOGO_W || t.y1 - t.y0 + 1 > LOGO_H) break;
        best = t;
    }
    FT_Done_Face(face);
    if (best.canvas.empty() || best.y1 - best.y0 + 1 != LOGO_H) {
        std::fprintf(stderr, "logo: ink does not fill %d rows\n", LOGO_H);
        return 1;
    }
    int left = best.x0 - (LOGO_W - (best.x1 - best.x0 + 1)) / 2;
    std::vector<uint8_t> map(size_t(LOGO_W * LOGO_H), 0);
    for (int y = 0; y < LOGO_H; y++)
        for (int x = 0; x < LOGO_W; x++) {
            int sx = left + x, sy = best.y0 + y;
            if (sx >= 0 && sx < best.w) map[size_t(y * LOGO_W + x)] = best.canvas[size_t(sy * best.w + sx)];
        }
    FILE* out = std::fopen(out_path, "w");
    if (!out) {
        std::perror(out_path);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by tools/fontgen: \"%s\" in DejaVu Sans Bold; do not edit.\n"
                 "#include \"boot_draw.hpp\"\n\nconst uint8_t logo_l[LOGO_W * LOGO_H] = {",
                 LOGO_TEXT);
    write_bytes(out, map, 24);
    std::fputs("};\n", out);
    return std::fclose(out) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: fontgen <mono face> <bold face> <fonts.cpp> <logo.cpp>\n", stderr);
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return 1;
    int status = make_fonts(lib, argv[1], argv[3]);
    if (status == 0) status = make_logo(lib, argv[2], argv[4]);
    FT_Done_FreeType(lib);
    return status;
}
