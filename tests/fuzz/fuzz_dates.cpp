// Fuzzes the server substitute's date reader and writer (tcs::parse_date,
// tcs::format_date). Properties: a text that reads as a date formats to a
// text that reads back as the same date, and that text is stable; and any
// date, valid or not, formats without harm, and when its text reads as a
// date at all, it is that date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcserver/host.hpp>

namespace {

bool same_date(const date_t &a, const date_t &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    date_t parsed{};
    if (tcs::parse_date(text, parsed)) {
        const std::string shown = tcs::format_date(parsed);
        date_t again{};
        if (shown.empty() || !tcs::parse_date(shown, again) || !same_date(parsed, again)) std::abort();
        if (tcs::format_date(again) != shown) std::abort();
    }

    // The same bytes taken as a date the server holds, as a library may hand
    // over any bit pattern.
    if (size >= sizeof(date_t)) {
        date_t any{};
        std::memcpy(&any, data, sizeof any);
        const std::string shown = tcs::format_date(any);
        date_t read{};
        if (tcs::parse_date(shown, read) && !same_date(read, any)) std::abort();
    }
    return 0;
}
