#pragma once
// vxboot sd-access: the SD card access screens.
//   confirm (1): 0 push (share), 1 turn, first pad or signal (decline),
//                2 no surface or display.
//   wait (0):    0 once the medium is ejected, or the USB state went from
//                "configured" to "not attached"; 2 no display, no USB state
//                file, or a signal.
int sd_access(int confirm, const char* medium_path, const char* usb_state_path);
