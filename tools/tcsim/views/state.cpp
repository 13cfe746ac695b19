// Reads the server substitute back into the scenario's site shape, so that
// a person compares what went in with what came out.
#include "views/state.hpp"

#include <map>
#include <set>

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "site/objects.hpp"
#include "site/datasets.hpp"

namespace tcsim {

namespace {

// Builds a JSON picture of the site from the objects the server substitute holds at the time of
// the call. site_state fills in groups, users, login and preferences itself and leaves the other
// objects and the datasets to site_objects_state and datasets_state. Objects are found by type
// name and their links followed by tag; a property that is missing, empty or of another kind reads
// as an empty text or NULLTAG, so an incomplete object does not stop the reading.
std::string text_property(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::text || v->items.empty()) return {};
    return gbk_to_utf8(std::get<std::string>(v->items[0]));
}

tag_t tag_property(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    // The kind is tested before std::get, which throws when the variant holds another type. Only
    // the first item is read.
    if (!v || v->kind != tcs::Kind::tag || v->items.empty()) return NULLTAG;
    return std::get<tag_t>(v->items[0]);
}

std::vector<tag_t> objects_of_type(const std::string &type) {
    std::vector<tag_t> out;
    // Walks all objects on each call and compares the type name exactly, so an object of a subtype
    // is not found under its parent's name.
    for (tag_t t : tcs::all_objects())
        if (tcs::type_name_of(t) == type) out.push_back(t);
    return out;
}

Json::Value users_state() {
    std::map<tag_t, Json::Value> groups_of;
    // Memberships are objects of their own that link a user to a group, so they are gathered by
    // user first. A new map entry starts as null and becomes an array with the first append.
    for (tag_t member : objects_of_type("GroupMember"))
        groups_of[tag_property(member, "user")].append(text_property(tag_property(member, "group"), "name"));
    Json::Value users(Json::arrayValue);
    for (tag_t user : objects_of_type("User")) {
        Json::Value u;
        u["user_id"] = text_property(user, "user_id");
        u["person"] = text_property(tag_property(user, "person"), "user_name");
        // A user without memberships gets [] here, not null.
        u["groups"] = groups_of.count(user) ? groups_of[user] : Json::Value(Json::arrayValue);
        users.append(u);
    }
    return users;
}

const char *scope_name(tcs::Scope scope) {
    switch (scope) {
    case tcs::Scope::user: return "user";
    case tcs::Scope::role: return "role";
    case tcs::Scope::group: return "group";
    case tcs::Scope::site: return "site";
    }
    return "site";
}

Json::Value preferences_state() {
    Json::Value out(Json::arrayValue);
    for (const tcs::PreferenceEntry &p : tcs::preferences()) {
        Json::Value entry;
        entry["name"] = gbk_to_utf8(p.name);
        entry["scope"] = scope_name(p.scope);
        entry["values"] = Json::Value(Json::arrayValue);
        for (const std::string &v : p.values) entry["values"].append(gbk_to_utf8(v));
        out.append(entry);
    }
    return out;
}

}  // namespace

Json::Value site_state(const std::string &out_dir, bool lay_out_files) {
    Json::Value site;
    site["groups"] = Json::Value(Json::arrayValue);
    for (tag_t group : objects_of_type("Group")) site["groups"].append(text_property(group, "name"));
    site["users"] = users_state();
    // With nobody logged in the login member is left out altogether.
    if (tcs::logged_in_user()) {
        site["login"]["user"] = text_property(tcs::logged_in_user(), "user_id");
        site["login"]["group"] = text_property(tcs::logged_in_group(), "name");
    }
    site["preferences"] = preferences_state();
    // Adds its members to `site` in place, unlike the other helpers, which return a value to be
    // assigned.
    site_objects_state(site);
    site["datasets"] = datasets_state(out_dir, lay_out_files);
    return site;
}

}  // namespace tcsim
