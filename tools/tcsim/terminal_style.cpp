/*
 * Wraps a verdict in ANSI colour codes when the stream and the environment allow it, and otherwise
 * hands the text back unchanged.
 */
#include "terminal_style.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tcsim {

bool is_terminal(FILE *stream) {
#ifdef _WIN32
    return ::_isatty(::_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

std::string verdict_coloured(FILE *stream, const std::string &text, bool passed) {
    const char *no_color = std::getenv("NO_COLOR");
    if ((no_color && *no_color) || !is_terminal(stream)) return text;
    // The closing reset keeps the colour from running into whatever is printed next.
    return std::string(passed ? "\033[32m" : "\033[31m") + text + "\033[0m";
}

}  // namespace tcsim
