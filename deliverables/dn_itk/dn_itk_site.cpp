// dn_itk: the third deployment. No workflow handlers: it hooks object
// events with post-actions, answers one runtime property, and offers six
// user services. Its names, what it registers and its four exported
// functions; the frame in core does the registering.
#include <cstdarg>

#include <tccore/custom.h>

#include "bypass_services.h"
#include "dn_extensions.h"
#include "exports.h"
#include "entry.h"
#include "registration.h"
#include "site.h"

// Describes one deliverable as constant tables and gives the platform its entry points.
// dn_itk_register_callbacks hands over to register_custom_exits, which works from `site`; the
// three exits listed there then pass the service, property and type tables to the registration
// frame. The exits are declared ahead of the tables because `exits` takes their addresses, while
// their bodies need the tables that follow.
DELIVERABLE_EXPORT int USERSERVICE_custom_register_methods(int *decision, va_list args);
DELIVERABLE_EXPORT int USERSERVICE_custom_register_runtime_methods(int *decision, va_list args);
DELIVERABLE_EXPORT int USERSERVICE_custom_register_handlers(int *decision, va_list args);
DELIVERABLE_EXPORT int dn_itk_register_callbacks(void);

// Each row ties a platform exit name to one of the functions above. The call text is printed only
// in a failure report, so it has to be kept in step with the row by hand; a null last field means
// no completion line.
static const exit_entry exits[] = {
    {"USERSERVICE_register_methods", USERSERVICE_custom_register_methods,
     " ifail = CUSTOM_register_exit( \"dn_itk\", \"USERSERVICE_register_methods\", "
     "(CUSTOM_EXIT_ftn_t)USERSERVICE_custom_register_methods)\n",
     "\n libwv\tregistering USERSERVICE_custom_register_methods completed!\n"},
    {"USER_init_module", USERSERVICE_custom_register_runtime_methods,
     " ifail = CUSTOM_register_exit( \"dn_itk\", \"USER_init_module\", "
     "(CUSTOM_EXIT_ftn_t)USERSERVICE_custom_register_runtime_methods)\n",
     nullptr},
    {"USER_gs_shell_init_module", USERSERVICE_custom_register_handlers,
     " ifail = CUSTOM_register_exit(\"dn_itk\",\"USER_gs_shell_init_module\", "
     "(CUSTOM_EXIT_ftn_t)USERSERVICE_custom_register_handlers)\n",
     "\n libwv\tregistering USERSERVICE_custom_register_handlers completed!\n"},
};

// The pieces are joined as adjacent string literals, so `name` must be a literal and not a
// variable. It should be the same name as in the row's first field, since nothing compares the
// two.
#define SERVICE_CALL_TEXT(name)                          \
    " status = USERSERVICE_register_method(\"" name      \
    "\", functionPtr, numberOfArguments, argumentList, " \
    "returnValueType )\n"

// Both bypass pairs share the bodies of the first two deployments.
static const service_entry services[] = {
    {"Talvik_set_bypass", set_bypass_service, USERARG_STRING_TYPE, SERVICE_CALL_TEXT("Talvik_set_bypass")},
    {"ZEPHRA_set_bypass", set_bypass_service, USERARG_STRING_TYPE, SERVICE_CALL_TEXT("ZEPHRA_set_bypass")},
    {"Talvik_close_bypass", close_bypass_service, USERARG_STRING_TYPE, SERVICE_CALL_TEXT("Talvik_close_bypass")},
    {"ZEPHRA_close_bypass", close_bypass_service, USERARG_STRING_TYPE, SERVICE_CALL_TEXT("ZEPHRA_close_bypass")},
    {"PQ_GetProjMsg", get_proj_msg_service, USERARG_STRING_TYPE, SERVICE_CALL_TEXT("PQ_GetProjMsg")},
    {"SendItem", send_item_service, USERARG_TAG_TYPE, SERVICE_CALL_TEXT("SendItem")},
};

// Without the date method nothing follows it; the tooling lists go on.
static const property_action_entry property_actions[] = {
    {"PQ3_GYTRevision", "PQ3_MUJT", "PROP_set_value_tags", PQ3_post_prop_set_MJ, false},
    {"PQ3_GYTRevision", "PQ3_JIANJT", "PROP_set_value_tags", PQ3_post_prop_set_JJ, false},
    {"PQ3_ZPTRevision", "last_mod_date", "PROP_set_value_date", PQ3_mod_date, true},
};

static const property_method_entry property_methods[] = {
    {"MVR6_ProgramInfo", "", "PROP_ask_value_string", PQ3_regist_runtime_prop, "进行Runtime属性注册的时候失败\n"},
};

// The last field decides how much is printed for a missing method: the Item row prints its failed
// line alone, the BOMWindow row adds the lookup's status and text, in the order its %d and %s
// expect.
static const type_action_entry type_actions[] = {
    {"Item", "ITEM_create", PQ3_create_item_post, "regist Item_create pre_action successfully  !\n",
     "regist Item_create pre_action fiald  !\n", nullptr},
    {"BOMWindow", "BOMWindow_save", PQ3_bom_save, "regist BOMWindow BOMWindow_save_msg post_action successfully  !\n",
     "regist BOMWindow BOMWindow_save_msg post_action fiald  !\n", "ERROR:登陆错误 : \"%d\", \"%s\"\n"},
};

// Works on arrays only; given a pointer it would divide the pointer's size by the element's and
// yield a wrong count.
#define COUNT(table) static_cast<int>(sizeof table / sizeof table[0])

// `site` has external linkage through its extern declaration in site.h, which is how core reaches
// it. A null handler table is fine with a count of 0, as the loop over it never runs.
const site_profile site = {
    "dn_itk", "*           dn_itk_register_callbacks  is starting                  *\n",
    exits,    COUNT(exits),
    nullptr,  0,
    services, COUNT(services),
    true,
};

// The services go first because their status is the fallback: register_property_actions returns it
// unchanged when it adds no action at all.
int USERSERVICE_custom_register_methods(int *decision, va_list args) {
    int status = register_user_services();
    *decision = ALL_CUSTOMIZATIONS;
    return register_property_actions(property_actions, COUNT(property_actions), status);
}

int USERSERVICE_custom_register_runtime_methods(int *decision, va_list args) {
    return register_property_methods(property_methods, COUNT(property_methods));
}

// Returns the status of the BOMWindow row, the last in the table, so a failed Item row shows only
// on the console.
int USERSERVICE_custom_register_handlers(int *decision, va_list args) {
    *decision = ALL_CUSTOMIZATIONS;
    int status = register_type_actions(type_actions, COUNT(type_actions));
    *decision = ALL_CUSTOMIZATIONS;
    return status;
}

int dn_itk_register_callbacks(void) {
    return register_custom_exits();
}
