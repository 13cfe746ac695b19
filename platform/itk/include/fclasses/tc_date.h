// fclasses/tc_date.h: turning dates into texts and back.
//
// DATE_date_to_string takes a strftime-style format ("%Y-%m-%d %H:%M:%S").
// ITK_string_to_date reads these forms, and only these, as a whole text:
//     2026-03-05   2026-03-05 08:04   2026-03-05 08:04:09
//     ("/" may stand for "-": 2026/03/05 08:04:09)
//     05-Mar-2026  05-Mar-2026 08:04  05-Mar-2026 08:04:09
//     (English month abbreviations, letter case aside)
// A text of any other form, or a day that the calendar lacks, is refused.
#ifndef FCLASSES_TC_DATE_H
#define FCLASSES_TC_DATE_H

#include <tc/tc.h>

TC_C_BEGIN

// The null date (all fields 0), the platform's "no date", gives the empty text.
TC_API int DATE_date_to_string(date_t date, const char *format, char **date_str);
TC_API int ITK_string_to_date(const char *date_str, date_t *date);

TC_C_END

#endif
