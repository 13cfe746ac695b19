// charset.cpp - conversion between character sets with glibc's iconv.
#include "charset.hpp"

#include <cerrno>
#include <iconv.h>

// Converts the whole text through a fixed buffer, gathering the output in a local string that
// reaches the caller only when every step succeeded.
bool convert_charset(const std::string &text, const char *from, const char *to, std::string &out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result;
    char buffer[4096];
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    bool ok = true;
    while (ok && in_left > 0) {
        char *next = buffer;
        size_t out_left = sizeof buffer;
        size_t r = iconv(cd, &in, &in_left, &next, &out_left);
        result.append(buffer, static_cast<size_t>(next - buffer));
        // E2BIG only means the buffer is full: iconv has already advanced in and in_left, so the
        // next round goes on from there. Any other error, such as an invalid or cut-off sequence,
        // ends the loop.
        ok = r != static_cast<size_t>(-1) || errno == E2BIG;
    }
    if (ok) {
        // A stateful target encoding may still owe its reset sequence.
        char *next = buffer;
        size_t out_left = sizeof buffer;
        ok = iconv(cd, nullptr, nullptr, &next, &out_left) != static_cast<size_t>(-1);
        result.append(buffer, static_cast<size_t>(next - buffer));
    }
    iconv_close(cd);
    if (ok)
        out = std::move(result);
    return ok;
}
