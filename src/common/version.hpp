#pragma once

// The suite's version: the release number, and the git description of the
// checkout it was built from, when it was built from one.
extern const char VX_VERSION[];
