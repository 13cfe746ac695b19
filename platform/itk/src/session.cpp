// People and the session: groups, persons, users and their memberships, the
// logged-in user and group member, and the two bypass switches.
#include <pom/pom/pom.h>
#include <sa/am.h>
#include <sa/sa.h>

#include "server.hpp"

namespace tcs {

tag_t create_group(const std::string &name) {
    // The "group:" prefix is a key that other code depends on: SA_find_group puts it before the
    // name it looks up, and create_user cuts exactly these six characters off again.
    tag_t group = create_object("Group", "group:" + name);
    put_property(group, "name", text_value(name));
    put_property(group, "object_name", text_value(name));
    return group;
}

// A user comes with a person of the given name and one group member per group.
tag_t create_user(const std::string &user_id, const std::string &person_name, const std::vector<tag_t> &groups) {
    // The person's name is stored on the person and again on the user as user_name and
    // object_name. SA_ask_user_person_name reads the person's copy, so a change to the user's
    // copies alone does not show there.
    tag_t person = create_object("Person", "person:" + user_id);
    put_property(person, "user_name", text_value(person_name));
    tag_t user = create_object("User", "user:" + user_id);
    put_property(user, "user_id", text_value(user_id));
    put_property(user, "user_name", text_value(person_name));
    put_property(user, "object_name", text_value(person_name));
    put_property(user, "person", tag_value(person));
    for (tag_t group : groups) {
        // substr(6) drops "group:" from the group's reference: user "u1" in the group "group:dba"
        // gets the member "member:u1@dba". The groups passed in must therefore carry references of
        // the form create_group gives them.
        tag_t member = create_object("GroupMember", "member:" + user_id + "@" + reference_of(group).substr(6));
        put_property(member, "user", tag_value(user));
        put_property(member, "group", tag_value(group));
    }
    return user;
}

// Goes through the objects in tag order and returns the first GroupMember whose user and group
// both match, or NULLTAG. Places of removed objects are empty and have to be skipped before their
// tag is read.
static tag_t group_member_of(tag_t user, tag_t group) {
    for (auto &o : server().objects) {
        if (!o || type_name_of(o->tag) != "GroupMember") continue;
        auto u = stored_property(o->tag, "user");
        auto g = stored_property(o->tag, "group");
        if (u && g && std::get<tag_t>(u->items[0]) == user && std::get<tag_t>(g->items[0]) == group) return o->tag;
    }
    return NULLTAG;
}

// The membership is checked before anything is written, so a refused login leaves the earlier
// session as it was. User, group and member are then set together, which keeps the member in step
// with the other two.
bool login(tag_t user, tag_t group) {
    tag_t member = group_member_of(user, group);
    if (!member) return false;
    Server &s = server();
    s.user = user;
    s.group = group;
    s.group_member = member;
    return true;
}

tag_t group_member(tag_t user, tag_t group) {
    return group_member_of(user, group);
}

tag_t logged_in_user() {
    return server().user;
}
tag_t logged_in_group() {
    return server().group;
}
bool application_bypass() {
    return server().application_bypass;
}
bool itk_bypass() {
    return server().itk_bypass;
}

}  // namespace tcs

using namespace tcs;

namespace {

// The users, groups and members are asked for at every line a transfer
// writes: their values are read where the object holds them.
const Value *stored_value_of(tag_t object, const char *prop) {
    Object *o = find(object);
    if (!o) return nullptr;
    auto it = o->properties.find(std::string_view(prop));
    // Only the saved value is returned; one still pending on a locked object is not seen here. The
    // pointer leads into the object itself, so it must not be kept beyond a change to the property
    // or the removal of the object.
    return it == o->properties.end() ? nullptr : &it->second.stored;
}

// Gives an empty text when the object or property is missing, holds another kind of value or has
// no items. The static string is there so that a reference can be returned in those cases too.
const std::string &text_of(tag_t object, const char *prop) {
    static const std::string none;
    const Value *v = stored_value_of(object, prop);
    return v && v->kind == Kind::text && !v->items.empty() ? std::get<std::string>(v->items[0]) : none;
}

// For a property that holds several tags this gives the first one, and NULLTAG where there is no
// tag to give.
tag_t tag_of(tag_t object, const char *prop) {
    const Value *v = stored_value_of(object, prop);
    return v && v->kind == Kind::tag && !v->items.empty() ? std::get<tag_t>(v->items[0]) : NULLTAG;
}

// Compares the name of the object's own type and does not climb to its parents, unlike type_is_a:
// an object of a type defined below "User" is not accepted as a "User" here.
bool is_of_type(tag_t object, const char *type) {
    Object *o = find(object);
    Object *t = o ? find(o->type) : nullptr;
    return t && t->type_info && t->type_info->name == type;
}

}  // namespace

extern "C" {

// What is handed out as user_name is the user_id property, not the person's name. It fails with
// not_found while no user is logged in, and the outputs then stay null and NULLTAG.
int POM_get_user(char **user_name, tag_t *user) {
    *user_name = nullptr;
    *user = NULLTAG;
    TCS_ENTER0("POM_get_user");
    Server &s = server();
    if (!s.user) return fail(err::not_found, "user");
    *user_name = copy_text(text_of(s.user, "user_id"));
    *user = s.user;
    return ITK_ok;
}

// Sets the same switch as AM__set_application_bypass, so a value set through either family of
// calls is read back through both.
int POM_AM__set_application_bypass(logical bypass) {
    TCS_ENTER("POM_AM__set_application_bypass", bypass);
    server().application_bypass = bypass;
    return ITK_ok;
}

int POM_AM__ask_application_bypass(logical *bypass) {
    *bypass = false;
    TCS_ENTER0("POM_AM__ask_application_bypass");
    *bypass = server().application_bypass;
    return ITK_ok;
}

int AM__set_application_bypass(logical bypass) {
    TCS_ENTER("AM__set_application_bypass", bypass);
    server().application_bypass = bypass;
    return ITK_ok;
}

int AM__ask_application_bypass(logical *bypass) {
    *bypass = false;
    TCS_ENTER0("AM__ask_application_bypass");
    *bypass = server().application_bypass;
    return ITK_ok;
}

// This switch is separate from the application bypass: setting one leaves the other unchanged.
int ITK_set_bypass(logical bypass) {
    TCS_ENTER("ITK_set_bypass", bypass);
    server().itk_bypass = bypass;
    return ITK_ok;
}

int SA_ask_user_person_name(tag_t user, char person_name[SA_person_name_size_c + 1]) {
    person_name[0] = '\0';
    TCS_ENTER("SA_ask_user_person_name", user);
    if (!is_of_type(user, "User")) return fail(err::invalid_tag);
    // The name is reached in two steps, from the user to its person and from there to the person's
    // user_name. copy_name limits it to the size of the caller's buffer, so a longer name arrives
    // shortened.
    copy_name(person_name, SA_person_name_size_c, text_of(tag_of(user, "person"), "user_name"));
    return ITK_ok;
}

int SA_ask_user_identifier(tag_t user, char user_id[SA_user_size_c + 1]) {
    user_id[0] = '\0';
    TCS_ENTER("SA_ask_user_identifier", user);
    if (!is_of_type(user, "User")) return fail(err::invalid_tag);
    copy_name(user_id, SA_user_size_c, text_of(user, "user_id"));
    return ITK_ok;
}

int SA_ask_current_groupmember(tag_t *group_member) {
    *group_member = NULLTAG;
    TCS_ENTER0("SA_ask_current_groupmember");
    // The member is the one that login found for the user and group together, so there is none to
    // give before a login has succeeded.
    if (!server().group_member) return fail(err::not_found, "group member");
    *group_member = server().group_member;
    return ITK_ok;
}

int SA_ask_groupmember_user(tag_t group_member, tag_t *user) {
    *user = NULLTAG;
    TCS_ENTER("SA_ask_groupmember_user", group_member);
    if (!is_of_type(group_member, "GroupMember")) return fail(err::invalid_tag);
    *user = tag_of(group_member, "user");
    return ITK_ok;
}

int SA_ask_groupmember_group(tag_t group_member, tag_t *group) {
    *group = NULLTAG;
    TCS_ENTER("SA_ask_groupmember_group", group_member);
    if (!is_of_type(group_member, "GroupMember")) return fail(err::invalid_tag);
    *group = tag_of(group_member, "group");
    return ITK_ok;
}

int SA_find_groupmembers_by_user(tag_t user, int *count, tag_t **group_members) {
    *count = 0;
    *group_members = nullptr;
    TCS_ENTER("SA_find_groupmembers_by_user", user);
    // A tag that is no user is an error, but a user without memberships is not: that call succeeds
    // with count 0.
    if (!is_of_type(user, "User")) return fail(err::invalid_tag);
    std::vector<tag_t> members;
    // Members are collected in tag order. Empty places are skipped, as in group_member_of.
    for (auto &o : server().objects)
        if (o && type_name_of(o->tag) == "GroupMember" && tag_of(o->tag, "user") == user) members.push_back(o->tag);
    *count = static_cast<int>(members.size());
    *group_members = copy_tags(members);
    return ITK_ok;
}

int SA_ask_group_name(tag_t group, char name[SA_name_size_c + 1]) {
    name[0] = '\0';
    TCS_ENTER("SA_ask_group_name", group);
    if (!is_of_type(group, "Group")) return fail(err::invalid_tag);
    copy_name(name, SA_name_size_c, text_of(group, "name"));
    return ITK_ok;
}

// The id is looked up as the reference "user:" plus the id. The result is passed on with ITK_ok
// even when it is NULLTAG, as it is for a null id, so callers must test the tag and not only the
// status.
int SA_find_user(const char *user_id, tag_t *user) {
    *user = NULLTAG;
    TCS_ENTER("SA_find_user", user_id);
    *user = user_id ? find_object(std::string("user:") + user_id) : NULLTAG;
    return ITK_ok;
}

// Works like SA_find_user with the "group:" prefix: "dba" is looked up as "group:dba", and a null
// name gives NULLTAG with ITK_ok.
int SA_find_group(const char *group_name, tag_t *group) {
    *group = NULLTAG;
    TCS_ENTER("SA_find_group", group_name);
    *group = group_name ? find_object(std::string("group:") + group_name) : NULLTAG;
    return ITK_ok;
}

}  // extern "C"
