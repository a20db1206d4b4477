#pragma once
// The program state of vxrecords, shared by its modes, its input handling
// and its drawing. The process is single-threaded and short-lived, so the
// state is plain file-scope data; only quit is written by a signal handler.
#include <csignal>
#include <cstdint>

#include "menu.hpp"

inline constexpr int MAX_ENTRIES = 40;
inline constexpr int CONF_SIZE = 700;

extern entry ent[MAX_ENTRIES]; // the catalogue; the last entry is the stock system
extern int n;                  // entries in use
extern int sel;                // the selected entry
extern int theme;              // 0 records, 1 SD card
extern int asking;             // the power-off question is on screen
extern int shift;              // SHIFT is held
extern char note_[40];         // transient message, empty when none
extern int64_t note_until;     // note_ is shown while now_ms() is below this
extern volatile sig_atomic_t quit;
extern int fallback;           // the default is stock because the last system crashed twice
extern boot_state boot;        // the boot state as loaded, with the pins made since
extern const char* state_path; // the boot state file
extern char conf[CONF_SIZE];   // path of the theme file
extern const char* art_root;   // the autorun directory, base of artwork lookups

// Artwork cache of the shelf: looked up when an entry is first drawn, kept
// (also when there is none) for the life of the process.
extern uint32_t* art[MAX_ENTRIES];
extern int art_checked[MAX_ENTRIES];

// Entry drawing routines of the two themes: entry index, selected flag,
// centre x, centre y and height in pixels.
using entry_draw = void (*)(int index, int selected, double cx, double cy, double size);

inline constexpr int THEME_COUNT = 2;
inline constexpr const char* THEME_KEY[THEME_COUNT] = {"records", "sdcard"};
inline constexpr const char* THEME_NAME[THEME_COUNT] = {"RECORDS", "SD CARD"};
extern const entry_draw DRAW[THEME_COUNT];

inline constexpr const char* INFO_ID = "mrv-info";

// Index of a THEME_KEY, or -1.
int theme_index(const char* key);

// Loads the boot state and the catalogue, adds the information entry when
// VXBOOT_MRV_INFO is set, chooses the default and reads the theme file.
// -1 when the theme file's path is too long.
int records_start(const char* autorun_dir, const char* state_file);

// Inserts the information entry before the stock entry when there is room.
void info_entry_insert();

// Prints the chosen-entry block of the entry at sel: 0, or 2 when the
// calling script did not get it whole (reported).
int choice();

void on_sig(int signo);
