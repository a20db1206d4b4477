#pragma once
// The theme file "rvn-boot.conf" of the autorun directory: one setting a
// line, of which only "THEME=<key>" belongs to this program.

// The file is a card file (card_files.hpp) of the directory that holds it.

// The theme that the file selects: the last line that is exactly
// "THEME=records" or "THEME=sdcard" wins; 0 without one or without a file.
// A file that exists but cannot be read, or is refused, gives 0 after a
// message on standard error.
int theme_read(const char* path);

// Replaces the theme file conf atomically with one whose THEME= line names
// the given theme, keeping every other line. 0, or -1 after a message on
// standard error (the file is then as it was): also when conf is a link, or
// exists but cannot be read.
int theme_save(int theme_index);

// Files larger than this are not rewritten.
inline constexpr long THEME_FILE_MAX = 64 * 1024;
