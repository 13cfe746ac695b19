// Dates as the sign-off history formats them and the form handler reads them
// back: DATE_date_to_string with strftime formats, ITK_string_to_date with
// the forms it reads, and the refusals that keep undefined dates out.
#include <gtest/gtest.h>

#include <fclasses/tc_date.h>
#include <tcserver/host.hpp>

#include "signoff_site.hpp"

using signoff_test::date;

namespace {

std::string formatted(const date_t &d, const char *format, int *status = nullptr) {
    char *text = nullptr;
    int st = DATE_date_to_string(d, format, &text);
    if (status) *status = st;
    std::string out = text ? text : "<none>";
    MEM_free(text);
    return out;
}

TEST(DateToString, FormatsWithStrftimeConversions) {
    tcs::reset();
    const date_t d = date("2026-03-05 08:04:09");
    // Day %j counts from 1 January: 31 + 28 + 5 = 64, padded to three digits as 064.
    const std::pair<const char *, const char *> cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2026-03-05 08:04:09"},
        {"%d-%b-%Y %H:%M", "05-Mar-2026 08:04"},
        {"%Y年%m月%d日", "2026年03月05日"},
        {"%A, day %j", "Thursday, day 064"},
        {"", ""},
    };
    for (auto &[format, expected] : cases) EXPECT_EQ(formatted(d, format), expected) << format;
    EXPECT_EQ(formatted(date_t{}, "%Y-%m-%d"), "");  // no date, no text
    int status = 0;
    date_t impossible = d;
    // Months in date_t count from 0, so 11 is December and 12 is the first value out of range.
    impossible.month = 12;
    EXPECT_EQ(formatted(impossible, "%Y", &status), "<none>");
    EXPECT_EQ(status, tcs::err::bad_date);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST(StringToDate, ReadsTheDocumentedFormsAndNothingElse) {
    tcs::reset();
    // Parts of the time that are left out read as zero, and month names match in upper, lower and
    // mixed case.
    const std::pair<const char *, const char *> read[] = {
        {"2026-03-05", "2026-03-05 00:00:00"},           {"2026-03-05 08:04", "2026-03-05 08:04:00"},
        {"2026-03-05 08:04:09", "2026-03-05 08:04:09"},  {"2026/3/5 8:04:09", "2026-03-05 08:04:09"},
        {"05-Mar-2026", "2026-03-05 00:00:00"},          {"5-mar-2026 08:04", "2026-03-05 08:04:00"},
        {"05-MAR-2026 08:04:09", "2026-03-05 08:04:09"}, {"2024-02-29", "2024-02-29 00:00:00"},
    };
    for (auto &[text, expected] : read) {
        date_t d{};
        EXPECT_EQ(ITK_string_to_date(text, &d), ITK_ok) << text;
        EXPECT_EQ(tcs::format_date(d), expected) << text;
    }
    const char *const refused[] = {
        "",           "2026-02-29",           "2026-13-01",     "2026-00-10", "2026-03-05 24:00", "2026-03-05T08:04",
        "05.03.2026", "2026-03-05 08:04:09 ", "2026年03月05日", "2026-03/05", "05-Mrz-2026"};
    for (const char *text : refused) {
        // Starting from a real date shows that a refusal overwrites the result with the null date
        // instead of leaving the old value.
        date_t d = date("2000-01-01 00:00:00");
        EXPECT_EQ(ITK_string_to_date(text, &d), tcs::err::bad_date) << text;
        EXPECT_TRUE(tcs::is_null_date(d)) << text;
    }
}

}  // namespace
