// tccore/tctype.h: business object types, their parents and their classes.
#ifndef TCCORE_TCTYPE_H
#define TCCORE_TCTYPE_H

#include <tc/tc.h>

// Declares the steps from an object to its type, and from there to the type's name and class.
TC_C_BEGIN

TC_API int TCTYPE_ask_object_type(tag_t object, tag_t *type);
TC_API int TCTYPE_ask_name(tag_t type, char name[TCTYPE_name_size_c + 1]);
TC_API int TCTYPE_ask_class_name(tag_t type, char class_name[TCTYPE_class_name_size_c + 1]);
TC_API int TCTYPE_find_type(const char *type_name, const char *class_name, tag_t *type);
// Follows the parent types, so it also accepts subtypes, which a comparison of names would miss.
TC_API int TCTYPE_is_type_of(tag_t type, tag_t parent_type, logical *answer);

TC_C_END

#endif
