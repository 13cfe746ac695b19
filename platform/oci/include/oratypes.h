// oratypes.h: the fixed-width integer and text types the Oracle client's C
// interface is declared with.
//
// Written from Oracle's published interface so that code using it compiles
// unchanged against this substitute and against the vendor's client.
#ifndef ORATYPES_H
#define ORATYPES_H

#include <stddef.h>

typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef signed int sword;
typedef unsigned int uword;

// Client texts are byte strings in the client's code page.
typedef unsigned char OraText;

#endif
