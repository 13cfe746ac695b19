// The calendar parts of a moment in the machine's own time zone, on either
// platform (the C library's localtime is not safe beside other threads).
#pragma once

#include <ctime>

namespace tcsim {

inline std::tm local_parts(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &when);
#else
    localtime_r(&when, &parts);
#endif
    return parts;
}

}  // namespace tcsim
