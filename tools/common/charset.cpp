// charset.cpp - conversions with glibc's iconv.
#include "charset.hpp"

#include <iconv.h>

#include <cerrno>
#include <vector>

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

std::size_t first_invalid_utf8(const std::string &text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The allowed range of the second byte narrows for the leads whose
        // plain range would admit overlong forms, surrogates or > U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + length > n) return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return i;
        i += length;
    }
    return std::string::npos;
}

namespace {

// A converter is costly to open and cheap to reset, and a run converts
// thousands of texts: each thread keeps the converters it opened, one per
// pair of code pages, for its life.
class Converters {
public:
    ~Converters() {
        for (Kept &k : kept_) iconv_close(k.cd);
    }

    // The converter from `from` to `to`, in its initial state; null when
    // iconv has none.
    iconv_t get(const char *from, const char *to) {
        for (Kept &k : kept_)
            if (k.from == from && k.to == to) {
                iconv(k.cd, nullptr, nullptr, nullptr, nullptr);
                return k.cd;
            }
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
        kept_.push_back({from, to, cd});
        return cd;
    }

private:
    struct Kept {
        std::string from, to;
        iconv_t cd;
    };
    std::vector<Kept> kept_;
};

iconv_t converter(const char *from, const char *to) {
    thread_local Converters converters;
    return converters.get(from, to);
}

}  // namespace

bool convert_charset(const std::string &text, const char *from, const char *to, std::string &out) {
    iconv_t cd = converter(from, to);
    return cd && run_iconv(cd, text, out, [](std::string &) { return false; });
}

// iconv drops some characters without a word (the tag characters U+E0001 to
// U+E007F) instead of refusing them: only a conversion that comes back the
// same is taken.
bool utf8_to_gbk(const std::string &utf8, std::string &gbk) {
    std::string converted, back;
    if (!convert_charset(utf8, "UTF-8", "GBK", converted) || !convert_charset(converted, "GBK", "UTF-8", back) ||
        back != utf8)
        return false;
    gbk = std::move(converted);
    return true;
}

std::string gbk_to_utf8(const std::string &gbk) {
    std::string out;
    iconv_t cd = converter("GBK", "UTF-8");
    if (!cd) return out;
    run_iconv(cd, gbk, out, [](std::string &so_far) {
        so_far += "\xEF\xBF\xBD";
        return true;
    });
    return out;
}
