// pom/pom/pom.h: the persistent object manager: the session's user and the
// application bypass of access checking.
#ifndef POM_POM_POM_H
#define POM_POM_POM_H

#include <tc/tc.h>

TC_C_BEGIN

TC_API int POM_get_user(char **user_name, tag_t *user);
TC_API int POM_AM__set_application_bypass(logical bypass);
TC_API int POM_AM__ask_application_bypass(logical *bypass);

TC_C_END

#endif
