// ae/ae.h: datasets, their revisions and the files they reference by name.
#ifndef AE_AE_H
#define AE_AE_H

#include <tc/tc.h>

typedef enum AE_reference_type_e { AE_ASSOCIATION = 1, AE_PART_OF = 2 } AE_reference_type_t;

TC_C_BEGIN

TC_API int AE_ask_dataset_latest_rev(tag_t dataset, tag_t *latest_revision);
// NULLTAG and type 0 when the dataset has no reference of that name.
TC_API int AE_ask_dataset_named_ref(tag_t dataset, const char *reference_name, AE_reference_type_t *reference_type,
                                    tag_t *referenced_object);
TC_API int AE_remove_dataset_named_ref_by_tag(tag_t dataset, const char *reference_name, tag_t referenced_object);
TC_API int AE_add_dataset_named_ref(tag_t dataset, const char *reference_name, AE_reference_type_t reference_type,
                                    tag_t referenced_object);

TC_C_END

#endif
