// What the exits register: the site's workflow action handlers, user
// services and object-event methods, each attempted whatever the earlier
// ones returned.
#include <cstdio>

#include <epm/epm.h>
#include <ict/ict_userservice.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/method.h>

#include "registration.h"
#include "site.h"
#include "tc_log.h"

// Hands each entry of a deliverable's tables to the platform and prints the outcome to the
// console. Action handlers and user services come from the constant `site`; the event tables
// arrive as arguments from the site's exits. A failed call is reported and the loop goes on, so a
// returned status speaks for the late entries only: when the first of two handlers fails and the
// second succeeds, the result is ITK_ok and just the console shows the failure. An empty table
// makes no call.
static const char UNIT[] = "epm_register_handler";

int register_action_handlers(void) {
    int status = ITK_ok;
    for (int i = 0; i < site.handler_count; ++i) {
        const handler_entry &handler = site.handlers[i];
        // The name is passed twice because the second parameter is the handler's description, for
        // which the tables have no text of their own.
        status = EPM_register_action_handler(handler.name, handler.name, handler.function);
        if (status == ITK_ok)
            std::printf("Registering action handler %s completed!\n", handler.name);
        else
            std::printf("Registering action handler %s failed %d!\n", handler.name, status);
    }
    return status;
}

int register_user_services(void) {
    int status = ITK_ok;
    for (int i = 0; i < site.service_count; ++i) {
        const service_entry &service = site.services[i];
        // One element, because each service takes exactly one argument; the count 1 in the
        // registration below must agree with this size.
        int *argument_types = static_cast<int *>(MEM_alloc(sizeof(int)));
        argument_types[0] = service.argument_type;
        status = USERSERVICE_register_method(service.name, service.body, 1, argument_types, USERARG_VOID_TYPE);
        REPORT_ITK_FAILURE(status, service.call_text);
        MEM_free(argument_types);
        if (status == ITK_ok)
            std::printf("\n Registering %s finished\n", service.name);
        else
            std::printf("\n Registering %s failed %d\n", service.name, status);
    }
    return status;
}

// A method that is not there leaves its action out for the life of the
// process; the lines say which.
int register_property_actions(const property_action_entry *entries, int count, int status) {
    for (int i = 0; i < count; ++i) {
        const property_action_entry &entry = entries[i];
        METHOD_id_t method = {0};
        // The lookup's result is kept apart from `status`, so a method that is not found leaves
        // the status of the last addition, or the caller's, as the answer.
        int ifail = METHOD_find_prop_method(entry.type_name, entry.prop_name, entry.message, &method);
        REPORT_ITK_FAILURE(ifail, " ifail = METHOD_find_prop_method( type_name, prop_name, msg_name, &method )\n");
        // The id decides, not `ifail`: `method` is zeroed on each pass, so an id of 0 means this
        // lookup filled in nothing and an earlier entry's method cannot be used by mistake.
        if (method.id == 0) {
            std::printf("not find %s %s \n ", entry.type_name, entry.prop_name);
            if (entry.ends_when_missing) return status;
            continue;
        }
        std::printf("find %s %s \n ", entry.type_name, entry.prop_name);
        status = METHOD_add_action(method, METHOD_post_action_type, entry.action, NULL);
        REPORT_ITK_FAILURE(status, " ifail = METHOD_add_action( method, METHOD_post_action_type, action, NULL )\n");
        if (status == ITK_ok)
            std::printf("success %s \n ", entry.prop_name);
        else
            std::printf("faild %s \n ", entry.prop_name);
    }
    return status;
}

// The lookup's own error, when the site shows why a method is missing; the
// table holds the format, which takes the status and the text.
static void explain_missing(const char *format, int lookup_status) {
    char *error_text = nullptr;
    EMH_ask_error_text(lookup_status, &error_text);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format comes from the table, so the compiler cannot check it: it must take an int first
    // and a string second.
    std::printf(format, lookup_status, error_text ? error_text : "");
#pragma GCC diagnostic pop
    if (error_text) MEM_free(error_text);
}

int register_type_actions(const type_action_entry *entries, int count) {
    int status = ITK_ok;
    for (int i = 0; i < count; ++i) {
        const type_action_entry &entry = entries[i];
        METHOD_id_t method = {0};
        // Here the lookup writes to `status` itself, so when the last entry's method is missing
        // the caller gets the lookup's status.
        status = METHOD_find_method(entry.type_name, entry.message, &method);
        REPORT_ITK_FAILURE(status, " ifail = METHOD_find_method( type_name, msg_name, &method )\n");
        if (method.id == 0) {
            std::fputs(entry.failed_line, stdout);
            if (entry.missing_line) explain_missing(entry.missing_line, status);
            continue;
        }
        status = METHOD_add_action(method, METHOD_post_action_type, entry.action, NULL);
        REPORT_ITK_FAILURE(status, " ifail = METHOD_add_action( method, METHOD_post_action_type, action, NULL )\n");
        std::fputs(status == ITK_ok ? entry.added_line : entry.failed_line, stdout);
    }
    return status;
}

int register_property_methods(const property_method_entry *entries, int count) {
    int status = ITK_ok;
    for (int i = 0; i < count; ++i) {
        const property_method_entry &entry = entries[i];
        METHOD_id_t method = {0};
        status =
            METHOD_register_prop_method(entry.type_name, entry.prop_name, entry.message, entry.function, NULL, &method);
        REPORT_ITK_FAILURE(
            status,
            " ifail = METHOD_register_prop_method( type_name, prop_name, msg_name, function, NULL, &method )\n");
        if (status != ITK_ok) std::fputs(entry.failed_line, stdout);
    }
    return status;
}
