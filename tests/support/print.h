// How test failures show the program's records.
#pragma once

#include <ostream>

#include "config/display_mode.h"

inline void PrintTo(const TDisplayMode& m, std::ostream* out) {
    *out << m.Width << "x" << m.Height << "x" << m.BitsperPel << "@" << m.Frequency;
}
