#pragma once
// The menu module shared by vxboot and vxrecords: the catalogue of boot
// entries read from the autorun directory, the boot state file with its crash
// fallback, and the decoding of surface messages into menu actions.
#include <cstddef>
#include <cstdint>

#include "characters.hpp"

// One menu entry; every string lives inside the record, NUL-terminated.
// label and version are drawn as ENTRY_TEXT: os.json gives them in UTF-8,
// while the label files and directory names arrive as ASCII, every other
// byte already replaced by '?'.
struct entry {
    char id[64];
    char label[40];
    char version[32];
    char script[512];
    char dir[512];
    char art_path[600];
    int32_t kind; // 0 built-in, 1 native (os.json), 2 autorun
};

inline constexpr text_encoding ENTRY_TEXT = text_encoding::utf8;

// "native", "autorun", or "builtin" for every other value.
const char* kind_name(int kind);

// Fills out[0..count-1] from the autorun directory and returns the count; the
// last entry is always the stock entry. 0 when capacity < 2.
int entries_load(const char* autorun_dir, entry* out, int capacity);

// Label (and version) of a system directory dir inside the autorun
// directory root: 1 from rvn-record.txt, 2 from sampleboot.txt, 0 when the
// directory name was used. version may be null. The label files are card
// files (card_files.hpp): one that is refused counts as absent.
int label_name(const char* root, const char* dir, const char* name, char* label,
               size_t label_size, char* version, size_t version_size);

// Descriptor readers: 0 when valid, -1 otherwise.
int osjson_parse(const char* text, char* name, size_t name_size, char* version,
                 size_t version_size, char* start, size_t start_size);
// autorun.json is a card file beneath root; one that is refused counts as
// absent.
int autorun_script(const char* root, const char* dir, char* start, size_t start_size);

struct boot_state {
    char last[64];
    char pending[64];
    int32_t crashes; // 0..99
    char pin[64];    // the entry pinned as the default; empty when none
    char next[64];   // the default of the next menu only; empty when none
    // The pinned entry crashed twice: the pin is out of effect until that
    // entry is started and confirmed, or is pinned again.
    int32_t pin_paused;
};

// Fills the record from the state file: 0, with the empty state when there
// is no file; -1 when the file exists but cannot be read, or is not a
// regular file (the system error printed; the record holds the empty state).
int state_load(const char* path, boot_state* st);
// Serialises the load, rule and save of the state file between processes:
// an advisory lock on the directory that holds it. Returns the descriptor
// whose closing releases the lock, or -1 (the system error printed for the
// temporary path).
int state_lock(const char* path);
// Replaces the state file through "<path>.tmp"; the caller holds the lock.
// 0: the new state is in place and flushed to storage; -1: the old state is
// still what a reader sees; STATE_UNFLUSHED: the new state is in place but
// its flush failed, so it may not survive a power cut. Every failure prints
// its line.
inline constexpr int STATE_UNFLUSHED = 1;
int state_save(const char* path, const boot_state* st);
int state_started(boot_state* st, const char* id);
void state_ok(boot_state* st, const char* id);
// Pins id as the default (empty: unpins); a pin made again is in effect again.
void state_pin(boot_state* st, const char* id);
// Makes id the default of the next menu only (empty: cancels).
void state_next(boot_state* st, const char* id);
// The menus' SHIFT+push: unpins id when it is the pin in effect, pins it
// otherwise.
void state_toggle_pin(boot_state* st, const char* id);

// The load, one rule and the save under the lock, so that writers in other
// processes never lose each other's changes. A state that the rule leaves
// as it was is not written again. Returns what state_save returns (0 when
// nothing was written), or -1 when the lock or the load failed; the state
// after the rule goes to *after when the file was read.
using state_rule = void (*)(boot_state* st, const char* id);
int state_change(const char* path, state_rule rule, const char* id, boot_state* after);

// The menus' SHIFT+push on the entry id: the toggle, saved under the lock.
// Returns PIN_SET or PIN_CLEARED, with PIN_NOT_SAVED added when the file
// could not be written (the change is then made in *st only, for this run);
// -1 for the SD card access entry, which is never a default. *st follows
// the file after a save, so that it also shows what other writers changed.
inline constexpr int PIN_CLEARED = 0, PIN_SET = 1, PIN_NOT_SAVED = 2;
int menu_toggle_pin(const char* path, boot_state* st, const char* id);

// How the menus mark an entry: 0 not pinned, PIN_SET pinned, PIN_MARK_PAUSED
// pinned but paused after two crashes.
inline constexpr int PIN_MARK_PAUSED = 2;
int pin_mark(const boot_state* st, const char* id);

// The default entry, in this order: the crash fallback (the stock entry);
// the one-shot entry; the pinned entry unless its pin is paused; the entry
// started last; the first entry. An identifier that names no entry is passed
// over; the SD card access entry gives the stock entry.
int boot_default(const entry* ent, int count, const boot_state* st, int* fallback);

// The lines that follow vxboot list's fallback line: "pinned: <id>" (with
// " (paused: crashed twice)" while paused) and "next: <id>", each when set.
void state_print_choices(const boot_state* st);

// A complete surface message (status, data 1, data 2) as a menu action:
// 0 nothing, 1 selection touched, 2 choose. Defined in menu_input.hpp.
inline int menu_input(const uint8_t msg[3], int count, int* sel);

#include "menu_input.hpp"
