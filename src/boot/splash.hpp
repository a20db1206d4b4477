#pragma once
// The splash screen and the header that the picker shares with it.

// Background, header band, chequer, rule and the "VX BOOT" title.
void boot_header();
// The full splash: header, logo, credit line, status box with
// "status title" (or the status alone), chequered strip.
void boot_splash(const char* title, const char* status);
