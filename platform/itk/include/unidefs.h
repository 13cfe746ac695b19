// unidefs.h: the basic types every server API header builds on.
//
// Declared here from the platform's published C interface so that extension
// code compiles unchanged against this substitute and against the real SDK.
#ifndef UNIDEFS_H
#define UNIDEFS_H

#ifndef TC_API
#if defined(_WIN32)
#define TC_API __declspec(dllimport)
#else
#define TC_API __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
#define TC_C_BEGIN extern "C" {
#define TC_C_END }
#else
#define TC_C_BEGIN
#define TC_C_END
#endif

// Objects are 32-bit handles into the server's object table; 0 is none.
typedef unsigned int tag_t;
#define NULLTAG ((tag_t)0)

#ifdef __cplusplus
typedef bool logical;
#else
typedef char logical;
#endif

// A calendar date as the server keeps it; month counts from 0 (January).
typedef struct date_s {
    short year;
    unsigned char month;
    unsigned char day;
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
} date_t;

#endif
