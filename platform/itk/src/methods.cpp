// Methods: the messages that types and their properties answer, the actions
// a library adds to them and the base methods it registers, and the
// dispatch that runs them when an operation sends the message. A type has
// the methods of its messages and inherits its ancestors'; a site whose
// type lacks one has it withheld (host.hpp).
#include <tccore/aom_prop.h>

#include <algorithm>

#include "server.hpp"

using namespace tcs;

namespace {

// Ties a message to the most general type that answers it; type_answers extends this to the types
// derived from it.
struct TypeMessage {
    const char *type_name;
    const char *message;
};
const TypeMessage TYPE_MESSAGES[] = {
    {"Item", "ITEM_create"},
    {"BOMWindow", "BOMWindow_save"},
};

// The property messages apply to whatever property name is asked for, so no type or property is
// listed beside them.
const char *const PROPERTY_MESSAGES[] = {
    "PROP_ask_value_string", "PROP_ask_value_strings", "PROP_ask_value_date",    "PROP_ask_value_tag",
    "PROP_ask_value_tags",   "PROP_set_value_string",  "PROP_set_value_strings", "PROP_set_value_date",
    "PROP_set_value_tag",    "PROP_set_value_tags",
};

// Compares the type name exactly, so withholding a method from a type does not withhold it from
// derived types. Type messages are looked up with an empty property name.
bool withheld(const std::string &type_name, const std::string &prop_name, const std::string &message) {
    for (const MethodAction &m : server().withheld_methods)
        if (m.type_name == type_name && m.prop_name == prop_name && m.message == message) return true;
    return false;
}

bool type_answers(tag_t type, const std::string &message) {
    for (const TypeMessage &m : TYPE_MESSAGES)
        if (message == m.message && type_is_a(type, m.type_name)) return true;
    return false;
}

bool is_property_message(const std::string &message) {
    for (const char *m : PROPERTY_MESSAGES)
        if (message == m) return true;
    return false;
}

// Returns null for an unknown id, including the 0 that the find functions give for "no method".
Method *method_by_id(int id) {
    for (auto &m : server().methods)
        if (m.id == id) return &m;
    return nullptr;
}

// Finds the method or makes it on first request, so asking twice gives the same id. The reference
// points into a vector and holds only until another method is added.
Method &method_for(const std::string &type_name, const std::string &prop_name, const std::string &message) {
    auto &methods = server().methods;
    for (auto &m : methods)
        if (m.type_name == type_name && m.prop_name == prop_name && m.message == message) return m;
    // Ids count from 1 in order of creation: the third method gets id 3. That leaves 0 free to
    // mean no method.
    methods.push_back({static_cast<int>(methods.size() + 1), type_name, prop_name, message, nullptr, {}});
    return methods.back();
}

// The names of the object's type and its ancestors, most general first.
std::vector<std::string> type_chain(tag_t object) {
    std::vector<std::string> chain;
    Object *o = find(object);
    // Climbs from the object's type to its parents and inserts each name at the front, which turns
    // the order round. An object whose type is not found gives an empty chain.
    for (Object *t = o ? find(o->type) : nullptr; t && t->type_info; t = find(t->type_info->parent))
        chain.insert(chain.begin(), t->type_info->name);
    return chain;
}

// Method id and action of every post-action that `message` runs on the object.
std::vector<std::pair<int, METHOD_function_t>> post_actions(tag_t object, const std::string &prop,
                                                            const std::string &message) {
    std::vector<std::pair<int, METHOD_function_t>> actions;
    if (server().methods.empty()) return actions;
    // The outer loop over types sets the order: actions on an ancestor run before those on the
    // object's own type, whichever was added first. Within one method they keep the order in which
    // they were added.
    for (const std::string &type_name : type_chain(object))
        for (const Method &m : server().methods)
            if (m.type_name == type_name && m.prop_name == prop && m.message == message)
                for (const auto &action : m.actions)
                    if (action.first == METHOD_post_action_type) actions.emplace_back(m.id, action.second);
    return actions;
}

}  // namespace

namespace tcs {

bool has_post_actions(tag_t object, const std::string &prop, const std::string &message) {
    return !post_actions(object, prop, message).empty();
}

// One object and property name keep the same tag once it has been made. The two maps mirror each
// other and must be filled together, since PROP_ask_owning_object goes back from the tag to the
// object.
tag_t tag_of_property(tag_t object, const std::string &name) {
    Server &s = server();
    auto key = std::make_pair(object, name);
    auto known = s.property_tags.find(key);
    if (known != s.property_tags.end()) return known->second;
    tag_t tag = new_object(find_type("ImanProperty"), {});
    s.property_tags[key] = tag;
    s.properties_of_tags[tag] = key;
    return tag;
}

// Runs the actions in the order post_actions gives and stops at the first that fails, returning
// its status. The message is a plain pointer because va_start may not follow a reference
// parameter.
int run_post_actions(tag_t object, const std::string &prop, const char *message, ...) {
    // The list is a copy, so an action that itself adds methods or actions does not disturb the
    // loop below.
    std::vector<std::pair<int, METHOD_function_t>> actions = post_actions(object, prop, message);
    if (actions.empty()) return ITK_ok;
    tag_t prop_tag = prop.empty() ? NULLTAG : tag_of_property(object, prop);
    for (const auto &[id, action] : actions) {
        METHOD_message_t msg{{id}, object, prop_tag, prop.empty() ? nullptr : prop.c_str(), nullptr};
        va_list args;
        // Started anew for each action, as the one before has used up its argument list; every
        // action thus reads from the first argument.
        va_start(args, message);
        int status = action(&msg, args);
        va_end(args);
        if (status != ITK_ok) return status;
    }
    return ITK_ok;
}

// Every property read asks, and a site registers few such methods: the
// object's types are only listed when one of the message is there.
METHOD_function_t property_base_method(tag_t object, std::string_view prop, std::string_view message) {
    const std::vector<Method> &methods = server().methods;
    if (std::none_of(methods.begin(), methods.end(), [&](const Method &m) { return m.base && m.message == message; }))
        return nullptr;
    std::vector<std::string> chain = type_chain(object);
    // Walks the chain backwards, so the object's own type comes before its ancestors and the most
    // specific base method wins. Within one type the method made first is taken, and an empty
    // property name matches any property.
    for (auto type = chain.rbegin(); type != chain.rend(); ++type)
        for (const Method &m : server().methods)
            if (m.base && m.type_name == *type && m.message == message && (m.prop_name == prop || m.prop_name.empty()))
                return m.base;
    return nullptr;
}

// Calls one function directly, with message id 0 since no registered method is looked up. The
// arguments after prop reach the function as its va_list.
int call_method(METHOD_function_t function, tag_t object, const char *prop, ...) {
    METHOD_message_t msg{{0}, object, tag_of_property(object, prop), prop, nullptr};
    va_list args;
    va_start(args, prop);
    int status = function(&msg, args);
    va_end(args);
    return status;
}

void withhold_method(const std::string &type_name, const std::string &prop_name, const std::string &message) {
    // The -1 only fills the action type: withheld() compares the three names and nothing else.
    server().withheld_methods.push_back({type_name, prop_name, message, -1});
}

// Lists a base method with action type -1, ahead of the actions added to the same method. A method
// that was merely looked up has neither and does not appear.
std::vector<MethodAction> method_actions() {
    std::vector<MethodAction> out;
    for (auto &m : server().methods) {
        if (m.base) out.push_back({m.type_name, m.prop_name, m.message, -1});
        for (auto &a : m.actions) out.push_back({m.type_name, m.prop_name, m.message, a.first});
    }
    return out;
}

}  // namespace tcs

extern "C" {

// A type without the message gives no method (id 0) and no error; a type
// the site does not have is an error.
int METHOD_find_method(const char *type_name, const char *msg_name, METHOD_id_t *method_id) {
    method_id->id = 0;
    TCS_ENTER("METHOD_find_method", type_name, msg_name);
    if (!type_name || !msg_name) return fail(err::bad_call);
    tag_t type = find_type(type_name);
    if (!type) return fail(err::not_found, type_name);
    // A derived type answers through its ancestor, yet the method made next belongs to the type
    // named by the caller, so its actions do not run for sibling types.
    if (!type_answers(type, msg_name) || withheld(type_name, "", msg_name)) return ITK_ok;
    method_id->id = method_for(type_name, "", msg_name).id;
    return ITK_ok;
}

int METHOD_find_prop_method(const char *type_name, const char *prop_name, const char *msg_name,
                            METHOD_id_t *method_id) {
    method_id->id = 0;
    TCS_ENTER("METHOD_find_prop_method", type_name, prop_name, msg_name);
    if (!type_name || !prop_name || !msg_name) return fail(err::bad_call);
    if (!find_type(type_name)) return fail(err::not_found, type_name);
    // The property name itself is not checked: a name the type does not have still yields a
    // method.
    if (!is_property_message(msg_name) || withheld(type_name, prop_name, msg_name)) return ITK_ok;
    method_id->id = method_for(type_name, prop_name, msg_name).id;
    return ITK_ok;
}

// Needs an id from one of the find or register functions; id 0 or a null action is refused. Adding
// the same action twice makes it run twice.
int METHOD_add_action(METHOD_id_t method_id, METHOD_action_type_t action_type, METHOD_function_t action,
                      TC_argument_list_t *user_args) {
    TCS_ENTER("METHOD_add_action", method_id.id, static_cast<int>(action_type));
    Method *m = method_by_id(method_id.id);
    if (!m || !action) return fail(err::bad_call);
    m->actions.emplace_back(action_type, action);
    return ITK_ok;
}

int METHOD_register_prop_method(const char *type_name, const char *prop_name, const char *msg_name,
                                METHOD_function_t base_action, TC_argument_list_t *user_args, METHOD_id_t *method_id) {
    method_id->id = 0;
    TCS_ENTER("METHOD_register_prop_method", type_name, prop_name, msg_name);
    // Unlike METHOD_find_prop_method, an unknown message is an error here and not an empty answer.
    if (!type_name || !prop_name || !msg_name || !base_action || !is_property_message(msg_name))
        return fail(err::bad_call);
    if (!find_type(type_name)) return fail(err::not_found, type_name);
    Method &m = method_for(type_name, prop_name, msg_name);
    // A method has one base action, so registering again for the same type, property and message
    // replaces the earlier one and returns the same id.
    m.base = base_action;
    method_id->id = m.id;
    return ITK_ok;
}

int PROP_ask_owning_object(tag_t prop_tag, tag_t *owning_object) {
    *owning_object = NULLTAG;
    TCS_ENTER("PROP_ask_owning_object", prop_tag);
    auto known = server().properties_of_tags.find(prop_tag);
    // Only tags handed out by tag_of_property are known. The object is looked up again because its
    // entry in the map can outlast it.
    if (known == server().properties_of_tags.end() || !find(known->second.first)) return fail(err::invalid_tag);
    *owning_object = known->second.first;
    return ITK_ok;
}

}  // extern "C"
