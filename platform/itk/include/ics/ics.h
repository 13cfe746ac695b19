// ics/ics.h: classification. An object sent to classification has a
// classification object, which belongs to a class and holds the class's
// attribute values.
#ifndef ICS_ICS_H
#define ICS_ICS_H

#include <tc/tc.h>

TC_C_BEGIN

// NULLTAG, and no error, when the object is not classified.
TC_API int ICS_ask_classification_object(tag_t object, tag_t *classification_object);
TC_API int ICS_ask_class_of_classification_obj(tag_t classification_object, tag_t *class_tag);
// The class's id and name, each released with MEM_free.
TC_API int ICS_ask_id_name(tag_t class_tag, char **class_id, char **class_name);
// Attribute names and values in the class's order; each array is released
// with one MEM_free.
TC_API int ICS_ask_attributes_of_classification_obj(tag_t classification_object, int *count, char ***names,
                                                    char ***values);

TC_C_END

#endif
