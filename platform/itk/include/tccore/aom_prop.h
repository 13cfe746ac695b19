// tccore/aom_prop.h: reading and writing the properties of an object.
#ifndef TCCORE_AOM_PROP_H
#define TCCORE_AOM_PROP_H

#include <tc/tc.h>

// Declares typed getters and setters that reach a property by object tag and property name.
// AOM_ask_value_type tells which of them fits when the kind is not known beforehand. A change
// takes the order AOM_lock, setter, AOM_save, AOM_unlock; an AOM_refresh before the save drops the
// value set.
typedef enum PROP_value_type_e {
    PROP_untyped = 0,
    PROP_char = 1,
    PROP_date = 2,
    PROP_double = 3,
    PROP_float = 4,
    PROP_int = 5,
    PROP_logical = 6,
    PROP_short = 7,
    PROP_string = 8,
    PROP_typed_reference = 9,
    PROP_untyped_reference = 10,
    PROP_external_reference = 11,
    PROP_note = 12,
    PROP_typed_relation = 13,
    PROP_untyped_relation = 14
} PROP_value_type_t;

TC_C_BEGIN

TC_API int AOM_ask_value_string(tag_t object, const char *prop_name, char **value);
// The array comes from platform memory and is released with MEM_free.
TC_API int AOM_ask_value_strings(tag_t object, const char *prop_name, int *count, char ***values);
// The month counts from 0, so 5 March 2026 arrives as year 2026, month 2, day 5; a date with all
// fields 0 means no date.
TC_API int AOM_ask_value_date(tag_t object, const char *prop_name, date_t *value);
TC_API int AOM_ask_value_tag(tag_t object, const char *prop_name, tag_t *value);
TC_API int AOM_ask_value_tags(tag_t object, const char *prop_name, int *count, tag_t **values);
TC_API int AOM_ask_value_int(tag_t object, const char *prop_name, int *value);
TC_API int AOM_ask_value_logical(tag_t object, const char *prop_name, logical *value);
TC_API int AOM_ask_value_double(tag_t object, const char *prop_name, double *value);
TC_API int AOM_ask_value_type(tag_t object, const char *prop_name, PROP_value_type_t *value_type,
                              char **value_type_name);
// The value as the client shows it: texts joined by ",", dates formatted.
TC_API int AOM_UIF_ask_value(tag_t object, const char *prop_name, char **display_value);

TC_API int AOM_set_value_string(tag_t object, const char *prop_name, const char *value);
TC_API int AOM_set_value_strings(tag_t object, const char *prop_name, int count, const char **values);
TC_API int AOM_set_value_date(tag_t object, const char *prop_name, date_t value);
TC_API int AOM_set_value_tag(tag_t object, const char *prop_name, tag_t value);
// Replaces the whole list. To add one tag to a list of three, read it with AOM_ask_value_tags,
// append, and write back all four.
TC_API int AOM_set_value_tags(tag_t object, const char *prop_name, int count, const tag_t *values);
TC_API int AOM_set_value_int(tag_t object, const char *prop_name, int value);
TC_API int AOM_set_value_logical(tag_t object, const char *prop_name, logical value);
TC_API int AOM_set_value_double(tag_t object, const char *prop_name, double value);

// Leads from a property's tag, such as prop_tag in a METHOD_message_t, to the object that has the
// property.
TC_API int PROP_ask_owning_object(tag_t prop_tag, tag_t *owning_object);

TC_C_END

#endif
