// tccore/grm.h: the generic relationship manager: relations between a
// primary and its secondary objects.
#ifndef TCCORE_GRM_H
#define TCCORE_GRM_H

#include <tc/tc.h>

#define TC_master_form_rtype "IMAN_master_form"
#define TC_specification_rtype "IMAN_specification"
#define TC_attaches_rtype "TC_Attaches"
#define TC_reference_rtype "IMAN_reference"

TC_C_BEGIN

TC_API int GRM_find_relation_type(const char *name, tag_t *relation_type);
TC_API int GRM_list_secondary_objects_only(tag_t primary, tag_t relation_type, int *count, tag_t **secondaries);

TC_C_END

#endif
