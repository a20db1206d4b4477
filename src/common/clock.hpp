#pragma once
#include <cstdint>

// Monotonic clock in milliseconds: countdowns, animations and write deadlines.
int64_t now_ms();
