// tccore/item.h: items and their revisions.
#ifndef TCCORE_ITEM_H
#define TCCORE_ITEM_H

#include <tc/tc.h>

#define ITEM_type_size_c 32

TC_C_BEGIN

// Makes an item of type_name with its first revision; the post-actions of
// ITEM_create run before it returns, and a refusal undoes the creation.
TC_API int ITEM_create_item(const char *item_id, const char *item_name, const char *type_name, const char *rev_id,
                            tag_t *item, tag_t *revision);
TC_API int ITEM_ask_id(tag_t item, char item_id[ITEM_id_size_c + 1]);
TC_API int ITEM_ask_name(tag_t item, char name[ITEM_name_size_c + 1]);
TC_API int ITEM_ask_type(tag_t item, char type_name[ITEM_type_size_c + 1]);
TC_API int ITEM_ask_rev_id(tag_t item_revision, char rev_id[ITEM_id_size_c + 1]);
TC_API int ITEM_ask_rev_type(tag_t item_revision, char type_name[ITEM_type_size_c + 1]);
TC_API int ITEM_ask_item_of_rev(tag_t item_revision, tag_t *item);
// The revisions in the order they were made.
TC_API int ITEM_list_all_revs(tag_t item, int *count, tag_t **revisions);
// NULLTAG when the item has no unit of measure (it is counted in pieces).
TC_API int ITEM_ask_unit_of_measure(tag_t item, tag_t *unit_of_measure);

TC_C_END

#endif
