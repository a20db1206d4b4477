#pragma once
// The device's power key, an evdev input device.

// The first of /dev/input/event0..7 named "gpio-keys" or with "pwrkey" in
// its name, open read-only and non-blocking; -1 when there is none.
int power_key_open();

// Drains the events waiting on the key's descriptor; true when one of them
// was a press of KEY_POWER.
bool power_key_pressed(int fd);
