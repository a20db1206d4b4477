#pragma once
// The files that the programs read because the card holds them: labels,
// descriptors, artwork, the loading picture and the theme file. Anyone may
// have written the card, so such a file is read only when it lies beneath
// the autorun directory (no link or ".." leads out of it), only when it is
// a regular file, without waiting on a FIFO, and only up to a bound.
#include <cstddef>

// Opens path for reading: path is root, a '/' and a path beneath root, as
// "%s/..." of root forms it; an empty root stands for "/". A device node or
// FIFO is never opened for reading, since opening one can act on a device
// or wait. Returns the descriptor, or -1 with errno set: ENOENT when there
// is no such file, EACCES when reaching it leaves root, EISDIR or EINVAL
// when it is a directory or another kind of file, ELOOP when links go round
// too long, or the error of an open.
int card_open(const char* root, const char* path);

// Reads at most size - 1 bytes of the card file path (as card_open opens
// it) into buf and terminates them. Returns the number of bytes, or -1 with
// errno set (size 0: EINVAL); *whole tells whether the end of the file was
// reached.
long card_read(const char* root, const char* path, char* buf, size_t size, bool* whole);

// Reads the open file fd into buf until cap bytes, its end or an error;
// an interrupted read is retried. Returns the number of bytes, or -1 with
// errno set after a failed read; *whole tells whether the end was reached.
long read_upto(int fd, void* buf, size_t cap, bool* whole);

// Reads at most size - 1 bytes of fd into buf and terminates them: as
// read_upto, for text.
long read_text(int fd, char* buf, size_t size, bool* whole);

// fd when it is open on a regular file; otherwise fd is closed and the
// result is -1 with errno EISDIR (a directory), EINVAL (another kind of
// file) or that of the failed fstat. -1 stays -1.
int keep_regular(int fd);
