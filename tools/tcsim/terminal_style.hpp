// What tcsim writes differently for a person at a terminal: colour on the
// verdicts (green passed, red failed), only on a terminal and never when
// NO_COLOR is set (to anything but the empty text), so that a pipe, a file
// or a CI log receives the plain text.
#pragma once

#include <cstdio>
#include <string>

namespace tcsim {

// Whether `stream` is a terminal.
bool is_terminal(FILE *stream);

// `text` in green (passed) or red, when `stream` is a terminal that may show colour.
std::string verdict_coloured(FILE *stream, const std::string &text, bool passed);

}  // namespace tcsim
