// The platform's text helpers. A comparison cannot fail and is not traced;
// the host hears of it (names_compared), which is how it learns the argument
// names a handler compares what it was given with.
#include <cctype>

#include <fclasses/tc_string.h>

#include "server.hpp"

using namespace tcs;

extern "C" int tc_strcasecmp(const char *s1, const char *s2) {
    if (listening()) {
        Event event(Event::Kind::names_compared);
        event.name = s1 ? s1 : "";
        event.text = s2 ? s2 : "";
        emit(event);
    }
    if (!s1 || !s2) return s1 ? 1 : s2 ? -1 : 0;
    for (;; ++s1, ++s2) {
        int a = std::tolower(static_cast<unsigned char>(*s1)), b = std::tolower(static_cast<unsigned char>(*s2));
        if (a != b || a == 0) return a - b;
    }
}
