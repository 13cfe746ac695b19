// tccore/workspaceobject.h: what every object of a user's workspace offers.
#ifndef TCCORE_WORKSPACEOBJECT_H
#define TCCORE_WORKSPACEOBJECT_H

#include <tc/tc.h>

TC_C_BEGIN

TC_API int WSOM_ask_object_type(tag_t object, char type_name[WSO_name_size_c + 1]);
TC_API int WSOM_ask_name(tag_t object, char name[WSO_name_size_c + 1]);

TC_C_END

#endif
