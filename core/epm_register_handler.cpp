/*
 * What the exits register: the site's workflow action handlers and user
 * services, each attempted whatever the earlier ones returned.
 */
#include <cstdio>

#include <epm/epm.h>
#include <ict/ict_userservice.h>
#include <tc/tc.h>

#include "registration.h"
#include "site.h"
#include "tc_log.h"

static const char UNIT[] = "epm_register_handler";

// The result is the status of the last registration only: if the first of two handlers fails and
// the second succeeds, it is ITK_ok, and the failure shows only in the printed line. A site
// without handlers also gives ITK_ok.
int register_action_handlers(void) {
    int status = ITK_ok;
    for (int i = 0; i < site.handler_count; ++i) {
        const handler_entry &handler = site.handlers[i];
        // The name is passed a second time as the handler's description.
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
        // Each service takes exactly one argument, so the type list has one element, matching the
        // count of 1 passed below. It is released once the registration has returned.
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
