#pragma once
// Pieces of the menu module that its own files share and its tests reach;
// the programs use menu.hpp only.
#include <cstddef>
#include <string_view>

// Reads the JSON string that starts at p (which must be a double quote) into
// out, cut at size - 1 bytes; out may be null to skip it. Returns the
// position after the closing quote, or null when the string is invalid.
const char* read_str(const char* p, char* out, size_t size);

// The first one or two lines of the label file path beneath root (a card
// file), cleaned to printable ASCII and trimmed of blanks; second may be
// null. Returns the number of lines taken.
int read_lines(const char* root, const char* path, char* first, size_t first_size,
               char* second, size_t second_size);

// Reads at most size - 1 bytes of a regular file into buf and terminates
// them; the rest of a longer file is not read. Returns the number of bytes,
// or -1 with errno set: ENOENT when there is no file, EISDIR or EINVAL when
// it is a directory or another kind of file, or the error of the open or
// read.
long read_regular(const char* path, char* buf, size_t size);

// Copies src into dst, cut silently at size - 1 bytes; nothing when size is 0.
void copy_cut(char* dst, size_t size, const char* src);

// True when path names a regular file, symbolic links followed.
bool is_regular(const char* path);

// True when text holds a byte 0x00-0x1F or 0x7F: such text must not reach
// the lines that the scripts read back.
bool has_control(std::string_view text);
