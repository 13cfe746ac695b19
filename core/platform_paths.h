// The separator between a folder and a name on the platform the library is
// built for.
#ifndef CORE_PLATFORM_PATHS_H
#define CORE_PLATFORM_PATHS_H

#if defined(_WIN32)
#define PATH_SEPARATOR '\\'
#else
#define PATH_SEPARATOR '/'
#endif

#endif
