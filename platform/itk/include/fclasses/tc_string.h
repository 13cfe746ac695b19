// fclasses/tc_string.h: the platform's text helpers.
#ifndef FCLASSES_TC_STRING_H
#define FCLASSES_TC_STRING_H

#include <tc/tc.h>

TC_C_BEGIN

// Compares two texts with ASCII letter case aside, as strcmp does
// otherwise: below 0, 0 or above 0.
TC_API int tc_strcasecmp(const char *s1, const char *s2);

TC_C_END

#endif
