// sa/am.h: the access manager.
#ifndef SA_AM_H
#define SA_AM_H

#include <tc/tc.h>

TC_C_BEGIN

TC_API int AM__set_application_bypass(logical bypass);
TC_API int AM__ask_application_bypass(logical *bypass);

TC_C_END

#endif
