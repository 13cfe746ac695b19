// tc/emh.h: the error stack of the session.
#ifndef TC_EMH_H
#define TC_EMH_H

#include <unidefs.h>

// Declares the calls that push a status code with its severity and up to two texts on the error
// stack, read the stack back and empty it.
#define EMH_severity_information 1
#define EMH_severity_warning 2
#define EMH_severity_error 3
#define EMH_severity_user_error 4

TC_C_BEGIN

TC_API int EMH_store_error(int severity, int ifail);
TC_API int EMH_store_error_s1(int severity, int ifail, const char *s1);
TC_API int EMH_store_error_s2(int severity, int ifail, const char *s1, const char *s2);
// The arrays run in parallel and stay the platform's, so they are not freed.
TC_API int EMH_ask_errors(int *n_ifails, const int **severities, const int **ifails, const char ***texts);
TC_API int EMH_ask_error_text(int ifail, char **text);
TC_API int EMH_clear_errors(void);

TC_C_END

#endif
