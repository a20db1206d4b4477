#pragma once
// Program-wide state of vxboot, shared by its subcommands.
#include <csignal>

#include "menu.hpp"

inline constexpr int MENU_CAPACITY = 40;

extern entry ent[MENU_CAPACITY];
extern int n;
extern int sel;
extern int fallback;
extern volatile sig_atomic_t quit;

void on_sig(int signo);
