// The local calendar time of a moment. The C library's localtime shares one
// result between all threads of the server; each platform has its own
// reentrant form, with its own name and argument order.
#ifndef CORE_PLATFORM_TIME_H
#define CORE_PLATFORM_TIME_H

#include <time.h>

static inline void local_calendar_time(const time_t *moment, struct tm *local) {
#if defined(_WIN32)
    localtime_s(local, moment);
#else
    localtime_r(moment, local);
#endif
}

#endif
