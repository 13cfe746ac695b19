// The user services that switch the application bypass on and off.
#ifndef CORE_BYPASS_SERVICES_H
#define CORE_BYPASS_SERVICES_H

#include "site.h"

// Site preference naming the groups, besides "dba", whose members may
// switch the bypass on.
#define BYPASS_GROUPS_PREFERENCE "Cust_Bypass_Allowed_Groups"

// Stored for a caller who may not switch the bypass on (%1$: the user id).
#define BYPASS_REFUSED_ERROR 919030

int set_bypass_service(void *return_value);
int close_bypass_service(void *return_value);

// The pair as the first two deployments register them.
extern const service_entry ZEPHRA_BYPASS_SERVICES[];
extern const int ZEPHRA_BYPASS_SERVICE_COUNT;

#endif
