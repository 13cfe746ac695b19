// Dates as texts: DATE_date_to_string with strftime-style formats and
// ITK_string_to_date, which reads back a small, fixed set of forms (listed
// in fclasses/tc_date.h). Site data and state.json use the same reader and
// the "2026-03-05 08:04:09" form, so a date goes in and out unchanged.
#include <cctype>
#include <cstdio>
#include <ctime>

#include <fclasses/tc_date.h>

#include "server.hpp"

namespace tcs {

namespace {

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month0) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && is_leap(year) ? 29 : days[month0];
}

bool is_valid(const date_t &d) {
    return d.year >= 1 && d.year <= 9999 && d.month <= 11 && d.day >= 1 && d.day <= days_in_month(d.year, d.month) &&
           d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

// Walks a date text; every read either consumes what it expects or fails.
class Reader {
public:
    explicit Reader(const std::string &text) : text_(text) {}

    bool number(int min_digits, int max_digits, int &value) {
        int digits = 0;
        value = 0;
        while (digits < max_digits && at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        return digits >= min_digits;
    }

    bool literal(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // "Jan" to "Dec", letter case aside; the month counts from 0.
    bool month_name(int &month0) {
        static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
        if (at_ + 3 > text_.size()) return false;
        std::string word;
        for (std::size_t i = 0; i < 3; ++i)
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_ + i])));
        for (int m = 0; m < 12; ++m)
            if (word == names[m]) {
                month0 = m;
                at_ += 3;
                return true;
            }
        return false;
    }

    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool at_end() const { return at_ == text_.size(); }

private:
    const std::string &text_;
    std::size_t at_ = 0;
};

struct Fields {
    int year = 0, month0 = -1, day = 0, hour = 0, minute = 0, second = 0;
};

// " HH:MM" or " HH:MM:SS" after the day, or nothing at all.
bool read_time(Reader &in, Fields &f) {
    if (in.at_end()) return true;
    if (!in.literal(' ') || !in.number(1, 2, f.hour) || !in.literal(':') || !in.number(2, 2, f.minute)) return false;
    if (in.at_end()) return true;
    return in.literal(':') && in.number(2, 2, f.second) && in.at_end();
}

// 2026-03-05 or 2026/03/05, then the time.
bool read_numeric_form(const std::string &text, Fields &f) {
    Reader in(text);
    int month = 0;
    if (!in.number(4, 4, f.year)) return false;
    char separator = in.peek();
    if (separator != '-' && separator != '/') return false;
    if (!in.literal(separator) || !in.number(1, 2, month) || !in.literal(separator) || !in.number(1, 2, f.day))
        return false;
    f.month0 = month - 1;
    return read_time(in, f);
}

// 05-Mar-2026, then the time.
bool read_named_month_form(const std::string &text, Fields &f) {
    Reader in(text);
    if (!in.number(1, 2, f.day) || !in.literal('-') || !in.month_name(f.month0) || !in.literal('-') ||
        !in.number(4, 4, f.year))
        return false;
    return read_time(in, f);
}

}  // namespace

bool is_null_date(const date_t &d) {
    return d.year == 0 && d.month == 0 && d.day == 0 && d.hour == 0 && d.minute == 0 && d.second == 0;
}

bool parse_date(const std::string &text, date_t &date) {
    date = date_t{};
    Fields f;
    bool read = read_numeric_form(text, f);
    if (!read) {
        f = Fields{};
        read = read_named_month_form(text, f);
    }
    if (!read) return false;
    if (f.month0 < 0 || f.month0 > 11 || f.hour > 23 || f.minute > 59 || f.second > 59) return false;
    date_t parsed;
    parsed.year = static_cast<short>(f.year);
    parsed.month = static_cast<unsigned char>(f.month0);
    parsed.day = static_cast<unsigned char>(f.day);
    parsed.hour = static_cast<unsigned char>(f.hour);
    parsed.minute = static_cast<unsigned char>(f.minute);
    parsed.second = static_cast<unsigned char>(f.second);
    if (!is_valid(parsed)) return false;
    date = parsed;
    return true;
}

std::string format_date(const date_t &d) {
    if (is_null_date(d)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month + 1, d.day, d.hour, d.minute,
                  d.second);
    return text;
}

}  // namespace tcs

using namespace tcs;

namespace {

// The calendar fields strftime needs, weekday and day of the year included.
std::tm calendar_of(const date_t &d) {
    std::tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    std::tm normalised = t;
#if defined(_WIN32)
    ::_mkgmtime(&normalised);
#else
    ::timegm(&normalised);
#endif
    t.tm_wday = normalised.tm_wday;
    t.tm_yday = normalised.tm_yday;
    return t;
}

// strftime answers 0 both for "did not fit" and for an empty result; a
// blank appended to the format tells the two apart.
bool format_calendar(const std::tm &t, const char *format, std::string &out) {
    const std::string padded = std::string(format) + " ";
    for (std::size_t size = 128; size <= 65536; size *= 2) {
        std::string buffer(size, '\0');
// The format is the caller's by design; strftime is what checks it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::size_t n = std::strftime(&buffer[0], size, padded.c_str(), &t);
#pragma GCC diagnostic pop
        if (n > 0) {
            out = buffer.substr(0, n - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

int DATE_date_to_string(date_t date, const char *format, char **date_str) {
    *date_str = nullptr;
    std::string shown = format_date(date);
    TCS_ENTER("DATE_date_to_string", shown.c_str(), format);
    if (!format) return fail(err::bad_call);
    if (is_null_date(date)) {
        *date_str = copy_text("");
        return ITK_ok;
    }
    if (!is_valid(date)) return fail(err::bad_date, shown);
    std::string text;
    if (!format_calendar(calendar_of(date), format, text)) return fail(err::bad_call);
    *date_str = copy_text(text);
    return ITK_ok;
}

int ITK_string_to_date(const char *date_str, date_t *date) {
    *date = date_t{};
    TCS_ENTER("ITK_string_to_date", date_str);
    if (!date_str) return fail(err::bad_call);
    if (!parse_date(date_str, *date)) return fail(err::bad_date, date_str);
    return ITK_ok;
}

}  // extern "C"
