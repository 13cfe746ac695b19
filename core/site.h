// What makes one deliverable different from another as a whole: its names,
// the exits, handlers and services it registers, and the form of its failure
// reports. Each deliverable defines `site` once; the frame in core walks it.
// What a handler does differently in one deliverable is the profile its
// thin handler passes (erp/transfer_handlers.cpp, signoff/signoff_handlers.cpp,
// pdfstamp/pdf_handlers.cpp), not a field here.
#ifndef CORE_SITE_H
#define CORE_SITE_H

#include <epm/epm.h>
#include <ict/ict_userservice.h>
#include <tccore/custom.h>
#include <tccore/method.h>

struct exit_entry {
    const char *exit_name;
    CUSTOM_EXIT_ftn_t function;
    const char *call_text;        // of the failure report
    const char *completion_line;  // console line after the registration, or NULL
};

struct handler_entry {
    const char *name;
    EPM_action_handler_t function;
};

struct service_entry {
    const char *name;
    USER_function_t body;
    int argument_type;
    const char *call_text;  // of the failure report
};

// A post-action on a property's message (METHOD_find_prop_method).
struct property_action_entry {
    const char *type_name;
    const char *prop_name;
    const char *message;
    METHOD_function_t action;
    bool ends_when_missing;  // without the method nothing after it is registered
};

// A post-action on a type's message (METHOD_find_method).
struct type_action_entry {
    const char *type_name;
    const char *message;
    METHOD_function_t action;
    const char *added_line;
    const char *failed_line;   // also when the type has no such method
    const char *missing_line;  // format of the lookup's status and text after a missing method, or NULL
};

// A property's base method (METHOD_register_prop_method).
struct property_method_entry {
    const char *type_name;
    const char *prop_name;
    const char *message;
    METHOD_function_t function;
    const char *failed_line;
};

struct site_profile {
    const char *library_name;  // passed to CUSTOM_register_exit
    const char *banner_line;   // second system-log line of the entry
    const exit_entry *exits;
    int exit_count;
    const handler_entry *handlers;
    int handler_count;
    const service_entry *services;
    int service_count;
    // Third line of report_itk_failure through TC_printf instead of stdout.
    bool error_text_through_tc_printf;
};

extern const site_profile site;

#endif
