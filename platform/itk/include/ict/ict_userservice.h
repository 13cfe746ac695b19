// ict/ict_userservice.h: user services, functions that clients call by name.
#ifndef ICT_ICT_USERSERVICE_H
#define ICT_ICT_USERSERVICE_H

#include <unidefs.h>

// Argument and return type codes of a user service.
#define USERARG_VOID_TYPE 0
#define USERARG_CHAR_TYPE 1
#define USERARG_INT_TYPE 2
#define USERARG_LOGICAL_TYPE 3
#define USERARG_DOUBLE_TYPE 4
#define USERARG_STRING_TYPE 8
#define USERARG_TAG_TYPE 9

TC_C_BEGIN

typedef int (*USER_function_t)(void *return_value);

TC_API int USERSERVICE_register_method(const char *method_name, USER_function_t function_ptr, int number_of_arguments,
                                       int *argument_list, int return_value_type);

// Inside a service body: the client's arguments, one call per argument, in order.
TC_API int USERARG_get_tag_argument(tag_t *value);
TC_API int USERARG_get_string_argument(char **value);
TC_API int USERARG_get_int_argument(int *value);

TC_C_END

#endif
