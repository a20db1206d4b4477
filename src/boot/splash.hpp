#pragma once
// The splash screen and the header that the picker shares with it.
#include "characters.hpp"

// Background, header band, chequer, rule and the "VX BOOT" title.
void boot_header();
// The full splash: header, logo, credit line, status box with
// "status title" (or the status alone), chequered strip. That line is read
// in the title's encoding: UTF-8 for an entry's label, which the picker puts
// after its own ASCII words; bytes for the splash command's arguments.
void boot_splash(const char* title, const char* status,
                 text_encoding title_encoding = text_encoding::bytes);

// `vxboot splash <title> <status>`: opens the display, draws the splash and
// presents it. 0, or 2 when there is no usable display.
int splash_command(const char* title, const char* status);
