// The third deployment's object-event actions, property method and user
// services, as its registration table names them.
#ifndef SITE_DN_DN_EXTENSIONS_H
#define SITE_DN_DN_EXTENSIONS_H

#include <stdarg.h>

#include <string>
#include <vector>

#include <tccore/method.h>

// ---- post_actions.cpp: the post-actions ------------------------------------------

// After ITEM_create: refuses a project item whose customer code another
// project holds (48005, with error 919120 listing every conflict).
int PQ3_create_item_post(METHOD_message_t *message, va_list args);

// After the tooling lists PQ3_MUJT and PQ3_JIANJT are set: their display
// strings copied into the master form. Always 0.
int PQ3_post_prop_set_MJ(METHOD_message_t *message, va_list args);
int PQ3_post_prop_set_JJ(METHOD_message_t *message, va_list args);

// After BOMWindow_save: the classification of the saved structure on the
// console, as "PQsortmapping" selects it. Always 0.
int PQ3_bom_save(METHOD_message_t *message, va_list args);

// One value of "PQsortmapping":
// PREFIX&TOP_CLASS_NAME&TOP_CLASS_ID/F:CHILD_CLASS_NAME:CHILD_CLASS_ID:F|...
struct sort_child_rule {
    std::string first_field, class_name, class_id, fourth_field;
};
struct sort_mapping_entry {
    std::string prefix, top_class_name, top_class_id;
    std::vector<sort_child_rule> rules;
};
// The entries of the values that have the shape above, in order; values of
// another shape, and rules without four fields, are left out.
std::vector<sort_mapping_entry> parse_sort_mapping(const std::vector<std::string> &values);

// ---- type_test.cpp: the type test ---------------------------------------------------

// Whether the object's type is the named type or below it, with its console lines.
bool is_type_or_subtype(tag_t object, const char *type_name);

// ---- services.cpp: the remaining bodies -------------------------------------------------

// Site preference of the dashboard login: the user name, then the password.
#define DASHBOARD_LOGIN_PREFERENCE "PQ3_Dashboard_Login_Info"

// How the password argument shows on the console, whatever its length.
#define DASHBOARD_PASSWORD_MASK "******"

// "PQ_GetProjMsg": starts the project dashboard, not waiting for it.
int get_proj_msg_service(void *return_value);
// "SendItem": reads its one tag argument.
int send_item_service(void *return_value);

// PROP_ask_value_string of "MVR6_ProgramInfo": marks its call, gives no value.
int PQ3_regist_runtime_prop(METHOD_message_t *message, va_list args);
// After PROP_set_value_date of "last_mod_date" on "PQ3_ZPTRevision": marks its call.
int PQ3_mod_date(METHOD_message_t *message, va_list args);

#endif
