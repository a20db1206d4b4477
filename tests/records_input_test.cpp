// handle: surface messages applied to the records menu, fed through the
// shared message assembler as the pick loop and simulate do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clock.hpp"
#include "input.hpp"
#include "records.hpp"
#include "records_support.hpp"
#include "surface.hpp"
#include "temp_dir.hpp"

namespace {

// Checks handle by feeding it whole byte streams and comparing the menu state left in globals such
// as sel, asking, shift, theme and note_. Each test builds a menu with menu_of, sets the starting
// state, then calls feed, which turns hex text into bytes with hex_bytes, assembles them into
// messages and passes each complete one to handle. Because that state is global and outlives a
// call to feed, a menu must be built before the state is set, and a later feed continues from
// where the last one ended.
std::vector<uint8_t> hex_bytes(const std::string& text) {
    std::vector<uint8_t> out;
    // Each byte takes two digits and one separator, so "90 6F 7F" (8 characters) is read at 0, 3
    // and 6.
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Feeds the bytes; the first non-zero result of handle, or 0.
int feed(const std::string& hex, int* changed) {
    // A fresh assembler per call means running status does not carry over from one feed to the
    // next, while the menu's own state does.
    midi_assembler assembler{};
    for (uint8_t b : hex_bytes(hex))
        if (midi_feed(assembler, b))
            if (int result = handle(assembler.msg, changed))
                return result;
    return HANDLE_NOTHING;
}

// The last entry is "stock" and those before it are numbered: 4 gives os0, os1, os2, stock, and 1
// gives stock alone.
void menu_of(int entries) {
    records_reset();
    for (int i = 0; i < entries; i++)
        add_entry(i == entries - 1 ? "stock" : ("os" + std::to_string(i)).c_str(), "OS");
}

// One row: the menu size and state before the bytes, then the result and state expected after
// them. A row's entries must exceed its start_sel.
struct handle_case {
    const char* what;
    const char* bytes;
    int entries, start_sel, start_asking;
    int result, sel, changed, asking, shift;
};

TEST(Handle, MessagesAsTheMenuReadsThem) {
    // A turn moves one entry whatever its size: 3F from entry 3 of 4 wraps to 0, and 40 from entry
    // 2 goes back to 1. Pad notes do not run in entry order: 25 (37) is entry 0, 24 (36) is entry
    // 1 and 35 (53) is entry 15.
    const handle_case cases[] = {
        {"push boots", "90 6F 7F", 4, 2, 0, HANDLE_BOOT, 2, 0, 0, 0},
        {"push released", "90 6F 00", 4, 2, 0, 0, 2, 0, 0, 0},
        {"note-off push", "80 6F 40", 4, 2, 0, 0, 2, 0, 0, 0},
        {"push on channel 1", "91 6F 7F", 4, 2, 0, 0, 2, 0, 0, 0},
        {"turn forward", "B0 64 01", 4, 0, 0, 0, 1, 1, 0, 0},
        {"turn forward, largest", "B0 64 3F", 4, 3, 0, 0, 0, 1, 0, 0},
        {"turn back from 0 wraps", "B0 64 7F", 4, 0, 0, 0, 3, 1, 0, 0},
        {"turn back, 64", "B0 64 40", 4, 2, 0, 0, 1, 1, 0, 0},
        {"turn of 0", "B0 64 00", 4, 2, 0, 0, 2, 0, 0, 0},
        {"turn on channel 1", "B1 64 01", 4, 2, 0, 0, 2, 0, 0, 0},
        {"other controller", "B0 65 01", 4, 2, 0, 0, 2, 0, 0, 0},
        {"pad 2 (note 36)", "99 24 0C", 4, 0, 0, 0, 1, 1, 0, 0},
        {"pad velocity 11", "99 24 0B", 4, 0, 0, 0, 0, 0, 0, 0},
        {"pad re-selected", "99 25 0C", 4, 0, 0, 0, 0, 1, 0, 0},
        {"pad beyond the entries", "99 24 0C", 1, 0, 0, 0, 0, 0, 0, 0},
        {"pad 16 of 16 entries", "99 35 40", 16, 0, 0, 0, 15, 1, 0, 0},
        {"pad note on channel 1", "90 24 7F", 4, 0, 0, 0, 0, 0, 0, 0},
        {"pad note on channel 9", "98 24 7F", 4, 0, 0, 0, 0, 0, 0, 0},
        {"pad note-off", "89 24 40", 4, 0, 0, 0, 0, 0, 0, 0},
        {"SHIFT pressed", "90 31 7F", 4, 0, 0, 0, 0, 0, 0, 1},
        {"SHIFT by running status", "90 31 7F 31 00", 4, 0, 0, 0, 0, 0, 0, 0},
        {"system exclusive leaves no trace", "F0 47 7F 5C 6F 7F F7 90 6F 7F", 4, 1, 0,
         HANDLE_BOOT, 1, 0, 0, 0},
        {"real time inside a message", "90 F8 6F FF 7F", 4, 1, 0, HANDLE_BOOT, 1, 0, 0, 0},
        {"data before any status", "6F 7F 90 6F 7F", 4, 1, 0, HANDLE_BOOT, 1, 0, 0, 0},
        {"asking: turn ignored", "B0 64 01", 4, 0, 1, 0, 0, 0, 1, 0},
        {"asking: pad ignored", "99 24 0C", 4, 0, 1, 0, 0, 0, 1, 0},
        {"asking: push ignored", "90 6F 7F", 4, 0, 1, 0, 0, 0, 1, 0},
        {"asking: B3 powers off", "90 0E 7F", 4, 0, 1, HANDLE_POWER_OFF, 0, 0, 1, 0},
        {"asking: B1 closes", "90 0C 7F", 4, 0, 1, 0, 0, 1, 0, 0},
        {"asking: B1 released", "90 0C 00", 4, 0, 1, 0, 0, 0, 1, 0},
        {"asking: B3 released", "80 0E 40", 4, 0, 1, 0, 0, 0, 1, 0},
        {"asking: SHIFT still followed", "90 31 7F", 4, 0, 1, 0, 0, 0, 1, 1},
        {"browsing: B3 means nothing", "90 0E 7F", 4, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // shift and note_ are not set per row, so the values expected below rely on this reset
        // clearing what an earlier row left.
        menu_of(c.entries);
        sel = c.start_sel;
        asking = c.start_asking;
        int changed = 0;
        EXPECT_EQ(feed(c.bytes, &changed), c.result) << c.what;
        EXPECT_EQ(sel, c.sel) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(asking, c.asking) << c.what;
        EXPECT_EQ(shift, c.shift) << c.what;
        // No row pushes on the information entry or turns with SHIFT held, so no note may appear.
        EXPECT_EQ(note_[0], '\0') << c.what;
    }
}

TEST(Handle, NeverClearsTheChangeFlag) {
    menu_of(4);
    // Starts set, then feeds a turn of 0 and a push release, which change nothing; the flag must
    // survive so that a caller can gather changes over several messages.
    int changed = 1;
    EXPECT_EQ(feed("B0 64 00 90 6F 00", &changed), 0);
    EXPECT_EQ(changed, 1);
}

TEST(Handle, PushOnTheInformationEntryShowsTheNote) {
    menu_of(3);
    info_entry_insert();
    sel = 2;
    // The inserted entry takes index 2, where stock stood; the checks below mean nothing if the
    // selection is on another entry.
    ASSERT_STREQ(ent[sel].id, "mrv-info");
    int changed = 0;
    // Read before the call so that note_until can be bounded from both sides, however long the
    // call takes.
    int64_t before = now_ms();
    EXPECT_EQ(feed("90 6F 7F", &changed), HANDLE_NOTHING);
    EXPECT_STREQ(note_, "Needs 1.3.0.12 - turn to go back");
    EXPECT_GE(note_until, before + 4000);
    EXPECT_LE(note_until, now_ms() + 4000);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(sel, 2);
}

TEST(Handle, ShiftTurnSwitchesAndSavesTheTheme) {
    temp_dir dir;
    menu_of(4);
    std::snprintf(conf, sizeof conf, "%s", (dir / "rvn-boot.conf").c_str());
    // The VOLUME line is there to show that saving the theme rewrites only its own line.
    write_file(conf, "VOLUME=3\nTHEME=records\n");
    int changed = 0;
    int64_t before = now_ms();
    EXPECT_EQ(feed("90 31 7F B0 64 01", &changed), 0);
    EXPECT_EQ(theme, 1);
    // With SHIFT held the turn switches the theme instead of moving the selection.
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_STREQ(note_, "THEME: SD CARD");
    EXPECT_GE(note_until, before + 1500);
    EXPECT_LE(note_until, now_ms() + 1500);
    EXPECT_EQ(read_file(conf), "VOLUME=3\nTHEME=sdcard\n");
    // The direction does not matter; SHIFT is still held.
    EXPECT_EQ(feed("B0 64 7F", &changed), 0);
    EXPECT_EQ(theme, 0);
    EXPECT_STREQ(note_, "THEME: RECORDS");
    EXPECT_EQ(read_file(conf), "VOLUME=3\nTHEME=records\n");
}

TEST(Handle, ThemeThatCannotBeSavedStaysSwitched) {
    temp_dir dir;
    menu_of(4);
    // The directory "missing" is never created, so the save has nowhere to write and fails.
    std::snprintf(conf, sizeof conf, "%s", (dir / "missing/rvn-boot.conf").c_str());
    shift = 1;
    int changed = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(feed("B0 64 01", &changed), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Only the presence of a report is required, not its wording.
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(theme, 1);
    EXPECT_STREQ(note_, "THEME SD CARD (NOT SAVED)");
    EXPECT_EQ(changed, 1);
}

} // namespace
