// charset.cpp - conversions with glibc's iconv.
#include "charset.hpp"

#include <iconv.h>

#include <cerrno>

namespace {

// Runs `cd` over all of `text`; on a byte it cannot take, `on_bad` decides:
// true to append a replacement and skip the byte, false to give up.
template <typename OnBad>
bool run_iconv(iconv_t cd, const std::string &text, std::string &out, OnBad on_bad) {
    std::string result;
    char buffer[4096];
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
        char *next = buffer;
        size_t out_left = sizeof buffer;
        size_t r = iconv(cd, &in, &in_left, &next, &out_left);
        result.append(buffer, static_cast<size_t>(next - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (!on_bad(result)) return false;
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A stateful target encoding may still owe its reset sequence.
    char *next = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &next, &out_left) == static_cast<size_t>(-1)) return false;
    result.append(buffer, static_cast<size_t>(next - buffer));
    out = std::move(result);
    return true;
}

}  // namespace

bool convert_charset(const std::string &text, const char *from, const char *to, std::string &out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    bool ok = run_iconv(cd, text, out, [](std::string &) { return false; });
    iconv_close(cd);
    return ok;
}

bool utf8_to_gbk(const std::string &utf8, std::string &gbk) { return convert_charset(utf8, "UTF-8", "GBK", gbk); }

std::string gbk_to_utf8(const std::string &gbk) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    run_iconv(cd, gbk, out, [](std::string &so_far) {
        so_far += "\xEF\xBF\xBD";
        return true;
    });
    iconv_close(cd);
    return out;
}
