#pragma once
// What the programs print for the calling script (the chosen-entry block,
// the lists) reaches it whole, or the program says that it did not: a
// script that took a lost block for a choice would start an empty entry.

// Keeps descriptor 1 taken when the caller closed it, by a descriptor that
// cannot be written, so that no file or device the program opens later
// receives the script's text and the text fails to be written as it would
// on a closed descriptor. Called first in main.
void out_hold_descriptor();

// Adds formatted text to what goes to standard output; a text longer than
// the 4 KiB buffer is cut.
__attribute__((format(printf, 1, 2))) void out_printf(const char* format, ...);

// Writes out what is left and reports the first failure of any write since
// the start: 0, or -1 after the line "stdout: <error>" on standard error.
// A pipe that is full is waited on for up to 2 s before it counts as failed.
int out_finish();
