// tccore/method.h: methods of types and properties, and the actions that a
// customization adds before or after them.
#ifndef TCCORE_METHOD_H
#define TCCORE_METHOD_H

#include <stdarg.h>
#include <tc/tc.h>

// Declares how a library attaches functions to the methods of types and properties.
// METHOD_find_method or METHOD_find_prop_method fills a METHOD_id_t, which METHOD_add_action takes
// together with the point at which the function runs. METHOD_register_prop_method instead supplies
// the base action of a property's method.
typedef enum METHOD_action_type_e {
    METHOD_pre_condition_type = 0,
    METHOD_pre_action_type = 1,
    METHOD_post_action_type = 2
} METHOD_action_type_t;

TC_C_BEGIN

typedef struct METHOD_id_s {
    int id;
} METHOD_id_t;

typedef struct METHOD_message_s {
    METHOD_id_t method;
    tag_t object_tag;
    tag_t prop_tag;
    const char *prop_name;
    TC_argument_list_t *user_args;
} METHOD_message_t;

// The args hold the method's own parameters; va_arg must take them in order and with their exact
// types, since the compiler cannot check either.
typedef int (*METHOD_function_t)(METHOD_message_t *message, va_list args);

TC_API int METHOD_find_method(const char *type_name, const char *msg_name, METHOD_id_t *method_id);
TC_API int METHOD_find_prop_method(const char *type_name, const char *prop_name, const char *msg_name,
                                   METHOD_id_t *method_id);
TC_API int METHOD_add_action(METHOD_id_t method_id, METHOD_action_type_t action_type, METHOD_function_t action,
                             TC_argument_list_t *user_args);
TC_API int METHOD_register_prop_method(const char *type_name, const char *prop_name, const char *msg_name,
                                       METHOD_function_t base_action, TC_argument_list_t *user_args,
                                       METHOD_id_t *method_id);

TC_C_END

#endif
