// tccore/custom.h: custom exits, the hooks through which the server hands
// control to a customization library.
#ifndef TCCORE_CUSTOM_H
#define TCCORE_CUSTOM_H

#include <stdarg.h>
#include <unidefs.h>

// What an exit tells the server about the other libraries' exits.
#define NO_CUSTOMIZATION 0
#define ONLY_CURRENT_CUSTOMIZATION 1
#define ALL_CUSTOMIZATIONS 2

TC_C_BEGIN

typedef int (*CUSTOM_EXIT_ftn_t)(int *decision, va_list args);

TC_API int CUSTOM_register_exit(const char *context, const char *user_exit, CUSTOM_EXIT_ftn_t function);

TC_C_END

#endif
