#pragma once
// The off-line modes of vxrecords, run after the common start-up with the
// whole command line; each returns the exit status.

// Prints the catalogue as the menu shows it, then the theme.
int list(int argc, char** argv);
// One frame on the panel: <index> [theme].
int show(int argc, char** argv);
// One frame into a PPM file: <out.ppm> <index> [theme].
int preview(int argc, char** argv);
