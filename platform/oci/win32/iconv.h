// iconv.h for the Windows build: glibc's interface, for the conversions
// that the database client substitute (GBK to UTF-8 and back) and the
// host-side tools (also a drawing's code page) make, so that their code is
// the same on both platforms. iconv_open knows "UTF-8", "GBK" and the code
// pages of src/iconv_windows.cpp as "CPnnn"; errors are glibc's (EILSEQ,
// EINVAL, E2BIG in errno).
#ifndef TC_WIN32_ICONV_H
#define TC_WIN32_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
