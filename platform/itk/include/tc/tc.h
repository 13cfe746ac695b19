// tc/tc.h: status codes, platform memory, the system log and console, the
// ITK bypass and handler argument lists.
#ifndef TC_TC_H
#define TC_TC_H

#include <unidefs.h>

#define ITK_ok 0

// Name sizes of the platform (characters, without the terminating zero).
#define WSO_name_size_c 128
#define WSO_desc_size_c 240
#define ITEM_id_size_c 128
#define ITEM_name_size_c 128
#define TCTYPE_name_size_c 32
#define TCTYPE_class_name_size_c 32
#define SA_user_size_c 32
#define SA_person_name_size_c 32
#define SA_name_size_c 32
#define IMF_filename_size_c 255
#define SS_MAXPATHLEN 256
#define AE_reference_size_c 32

TC_C_BEGIN

// Memory handed out by the platform; the caller releases it with MEM_free.
TC_API void *MEM_alloc(int size);
TC_API void *MEM_realloc(void *ptr, int size);
TC_API void MEM_free(void *ptr);

// The server's system log and its console print routine.
TC_API void TC_write_syslog(const char *format, ...);
TC_API int TC_printf(const char *format, ...);

// Switches off the ITK-level checks of the session (rules, access).
TC_API int ITK_set_bypass(logical bypass);

// Argument list of a workflow handler, a method or an action.
typedef struct TC_argument_list_s {
    int number_of_arguments;
    char **arguments;
    int next_argument;
} TC_argument_list_t;

TC_API int TC_number_of_arguments(TC_argument_list_t *list);
// The next argument text (owned by the list), NULL past the end.
TC_API char *TC_next_argument(TC_argument_list_t *list);
TC_API void TC_init_argument_list(TC_argument_list_t *list);

// Splits "-name=value" into name and value, both to be released with MEM_free.
TC_API int ITK_ask_argument_named_value(const char *argument, char **name, char **value);

TC_C_END

#endif
