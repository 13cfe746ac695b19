// The registries through which a library hands its functions to the server
// (custom exits, action handlers, user services; methods have methods.cpp),
// and the host's calls into them: running exits, handlers and services as
// the server would.
#include <tc/tc.h>

#include "server.hpp"

using namespace tcs;

namespace {

// Stores the functions a library registers, and calls them by name for the host. Exits are run
// together and give one ExitCall apiece, while a handler or service is looked up singly and gives
// nullopt when the name is unknown. A handler receives its arguments in a list that it walks with
// TC_next_argument. A service's arguments wait in the server while it runs, and it fetches them in
// order through the USERARG calls, so call_service must set them before the call and clear them
// after it.
int call_exit(CUSTOM_EXIT_ftn_t function, int *decision, ...) {
    va_list args;
    va_start(args, decision);
    int status = function(decision, args);
    va_end(args);
    return status;
}

}  // namespace

namespace tcs {

std::vector<ExitCall> run_exits(const std::string &exit_name) {
    SyslogFlushedOnReturn flushed;
    std::vector<Exit> registered = server().exits;  // an exit may register further exits
    std::vector<ExitCall> calls;
    for (auto &e : registered) {
        if (e.exit_name != exit_name) continue;
        // Set afresh for each exit, so one that leaves its decision alone reports NO_CUSTOMIZATION
        // and not the previous exit's answer.
        int decision = NO_CUSTOMIZATION;
        int status = call_exit(e.function, &decision);
        calls.push_back({e.library, e.exit_name, status, decision});
    }
    return calls;
}

std::vector<std::string> handler_names() {
    std::vector<std::string> names;
    for (auto &h : server().handlers) names.push_back(h.name);
    return names;
}

bool has_handler(const std::string &name) {
    for (auto &h : server().handlers)
        if (h.name == name) return true;
    return false;
}

// nullopt means no such handler, which keeps it apart from a status the handler returned.
std::optional<int> run_handler(const std::string &name, tag_t task, const std::vector<std::string> &arguments) {
    SyslogFlushedOnReturn flushed;
    EPM_action_handler_t function = nullptr;
    for (auto &h : server().handlers)
        if (h.name == name) function = h.function;
    if (!function) return std::nullopt;
    // The handler gets plain char pointers, so it works on copies and cannot alter the caller's
    // texts. Both vectors must stay unchanged and alive until it returns.
    std::vector<std::string> texts = arguments;
    std::vector<char *> pointers;
    for (auto &t : texts) pointers.push_back(t.data());
    TC_argument_list_t list{static_cast<int>(pointers.size()), pointers.data(), 0};
    EPM_action_message_t message{task, EPM_complete_action, 0, NULLTAG, &list, nullptr};
    return function(message);
}

std::vector<std::string> service_names() {
    std::vector<std::string> names;
    for (auto &s : server().services) names.push_back(s.name);
    return names;
}

bool has_service(const std::string &name) {
    for (auto &s : server().services)
        if (s.name == name) return true;
    return false;
}

std::optional<int> call_service(const std::string &name, const std::vector<ServiceArgument> &arguments) {
    SyslogFlushedOnReturn flushed;
    USER_function_t function = nullptr;
    for (auto &s : server().services)
        if (s.name == name) function = s.function;
    if (!function) return std::nullopt;
    // The USERARG calls are given no list of their own, so the arguments are left where
    // next_service_argument looks, with the position back at the first.
    server().service_arguments = arguments;
    server().next_service_argument = 0;
    // Room for the service to write its return value, aligned for a double. The host gets the
    // status, not this value.
    alignas(double) unsigned char return_value[64] = {};
    int status = function(return_value);
    // After this a USERARG call made outside a service finds no arguments and fails with
    // no_more_arguments.
    server().service_arguments.clear();
    return status;
}

}  // namespace tcs

extern "C" {

int CUSTOM_register_exit(const char *context, const char *user_exit, CUSTOM_EXIT_ftn_t function) {
    TCS_ENTER("CUSTOM_register_exit", context, user_exit);
    if (!context || !user_exit || !function) return fail(err::bad_call);
    // Exits are added without looking for an earlier one, so a function registered twice runs
    // twice, in registration order.
    server().exits.push_back({context, user_exit, function});
    return ITK_ok;
}

int EPM_register_action_handler(const char *handler_name, const char *handler_description,
                                EPM_action_handler_t function) {
    TCS_ENTER("EPM_register_action_handler", handler_name, handler_description);
    if (!handler_name || !function) return fail(err::bad_call);
    // Registering a name again replaces the function and description, so run_handler finds one
    // handler per name.
    for (auto &h : server().handlers)
        if (h.name == handler_name) {
            h.description = handler_description ? handler_description : "";
            h.function = function;
            return ITK_ok;
        }
    server().handlers.push_back({handler_name, handler_description ? handler_description : "", function});
    return ITK_ok;
}

int EPM_setup_parser(tag_t task) {
    TCS_ENTER("EPM_setup_parser", task);
    return ITK_ok;
}

int TC_number_of_arguments(TC_argument_list_t *list) {
    return list ? list->number_of_arguments : 0;
}

// Returns the list's own text, not a copy, and moves on by one. Null marks the end, and
// TC_init_argument_list starts the walk again.
char *TC_next_argument(TC_argument_list_t *list) {
    if (!list || list->next_argument >= list->number_of_arguments) return nullptr;
    return list->arguments[list->next_argument++];
}

void TC_init_argument_list(TC_argument_list_t *list) {
    if (list) list->next_argument = 0;
}

// "-name=value": the name runs to the first "="; the value may hold further
// "=" and is empty when there is none.
int ITK_ask_argument_named_value(const char *argument, char **name, char **value) {
    *name = nullptr;
    *value = nullptr;
    TCS_ENTER("ITK_ask_argument_named_value", argument);
    // A lone "-" and "-=x" are refused because the name would be empty.
    if (!argument || argument[0] != '-' || argument[1] == '\0' || argument[1] == '=')
        return fail(err::bad_argument, argument ? argument : "");
    std::string text = argument + 1;
    // "-type=a=b" gives "type" and "a=b". For "-flag" nothing is found, and substr up to npos
    // takes the whole text as the name.
    std::size_t equals = text.find('=');
    *name = copy_text(text.substr(0, equals));
    *value = copy_text(equals == std::string::npos ? std::string() : text.substr(equals + 1));
    return ITK_ok;
}

int USERSERVICE_register_method(const char *method_name, USER_function_t function_ptr, int number_of_arguments,
                                int *argument_list, int return_value_type) {
    TCS_ENTER("USERSERVICE_register_method", method_name, number_of_arguments, return_value_type);
    if (!method_name || !function_ptr || number_of_arguments < 0 || (number_of_arguments > 0 && !argument_list))
        return fail(err::bad_call);
    // The types are copied, so the caller's array need not outlive the call. With no arguments the
    // array may be null.
    std::vector<int> types(argument_list, argument_list + number_of_arguments);
    for (auto &s : server().services)
        if (s.name == method_name) {
            s = {method_name, function_ptr, types, return_value_type};
            return ITK_ok;
        }
    server().services.push_back({method_name, function_ptr, types, return_value_type});
    return ITK_ok;
}

}  // extern "C"

namespace {

template <typename T>
int next_service_argument(T *value) {
    Server &s = server();
    if (s.next_service_argument >= s.service_arguments.size()) return fail(err::no_more_arguments);
    const ServiceArgument &argument = s.service_arguments[s.next_service_argument];
    // An argument of another type is not used up: if the next one is a text, asking for an int
    // fails, and asking for a string then still gets it.
    if (!std::holds_alternative<T>(argument)) return fail(err::no_more_arguments);
    ++s.next_service_argument;
    *value = std::get<T>(argument);
    return ITK_ok;
}

}  // namespace

extern "C" {

int USERARG_get_tag_argument(tag_t *value) {
    *value = NULLTAG;
    TCS_ENTER0("USERARG_get_tag_argument");
    return next_service_argument(value);
}

int USERARG_get_string_argument(char **value) {
    *value = nullptr;
    TCS_ENTER0("USERARG_get_string_argument");
    // Service arguments hold std::string, so the text is read as one first and then copied out as
    // a C string.
    std::string text;
    if (int st = next_service_argument(&text)) return st;
    *value = copy_text(text);
    return ITK_ok;
}

int USERARG_get_int_argument(int *value) {
    *value = 0;
    TCS_ENTER0("USERARG_get_int_argument");
    return next_service_argument(value);
}

}  // extern "C"
