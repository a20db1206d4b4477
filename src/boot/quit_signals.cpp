#include "quit_signals.hpp"

#include <csignal>

#include "program.hpp"

void catch_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = on_sig;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
