// Items with their revisions and master forms, and further objects of any
// type: the strict reader, the building into the server, and the reading back
// for state.json. An item is referred to by its id, a revision as "ITEM/REV",
// a form, object, BOM view or structure by its "id". The entry points of
// site/objects.hpp are here as well, since items come first in each; units
// and structures join them from site/boms.hpp, the workflows from
// site/workflows.hpp.
#include "site/objects.hpp"

#include <set>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/boms.hpp"
#include "site/values.hpp"
#include "site/workflows.hpp"

namespace tcsim {

namespace {

// ---- reading ----------------------------------------------------------------------

std::string read_name(const Node &node) {
    // A missing name stays empty here, whereas BOM views and structures fall back to their id.
    return node.has("name") ? node.at("name").gbk() : std::string();
}

// What the server keeps for an item's or a revision's make-up, and the state
// shows under keys of their own: a site's properties cannot stand in for them.
const char *const ITEM_MAKE_UP[] = {"item_id",       "object_name", "object_type",  "owning_user",
                                    "revision_list", "uom_tag",     "bom_view_tags"};
// Used both ways: read_own_properties refuses these names in a site, and add_own_properties leaves
// them out of the state. A name added here therefore disappears from both.
const char *const REVISION_MAKE_UP[] = {"item_revision_id",    "object_name",         "object_type",
                                        "owning_user",         "items_tag",           "creation_date",
                                        "release_status_list", "structure_revisions", "IMAN_master_form_rev"};

// N is deduced from the array, so lists of different lengths share this function and need no count
// beside them.
template <std::size_t N>
bool is_make_up(const char *const (&names)[N], const std::string &name) {
    for (const char *n : names)
        if (name == n) return true;
    return false;
}

// Refuses "object_name" because put_properties writes the name first and the properties after it:
// a property of that name would replace the one given as "name".
std::vector<PropertySpec> read_properties(const Node &node) {
    std::vector<PropertySpec> out;
    if (!node.has("properties")) return out;
    for (auto &[name, value] : node.at("properties").members()) {
        if (name == "object_name") value.fail("the name of an object is given as \"name\"");
        out.push_back({to_gbk(name), read_property_value(value)});
    }
    return out;
}

// An item's or a revision's own properties; the names of its make-up are
// refused with the key that gives them.
template <std::size_t N>
std::vector<PropertySpec> read_own_properties(const Node &node, const char *const (&make_up)[N]) {
    // Checks all names before reading a value. "object_name" is in both make-up lists, so here it
    // fails with this message and not with the one of read_properties.
    if (node.has("properties"))
        for (auto &[name, value] : node.at("properties").members())
            if (is_make_up(make_up, name))
                value.fail("\"" + name + "\" is kept by the server itself; give it with its own key, if it has one");
    return read_properties(node);
}

// The default type suits a revision's master form, the one place forms are read from.
FormSpec read_form(const Node &node, Names &names) {
    node.only_keys({"id", "type", "name", "owner", "properties"});
    FormSpec f;
    f.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    f.type = read_type_or(node, names, "ItemRevision Master");
    f.name = read_name(node);
    f.owner = read_owner(node, names);
    f.properties = read_properties(node);
    return f;
}

// `item_id` is the UTF-8 id, from which the claimed name is made.
RevisionSpec read_revision(const Node &node, const std::string &item_id, Names &names) {
    node.only_keys(
        {"rev", "type", "name", "owner", "creation_date", "release_statuses", "properties", "master_form", "bom"});
    RevisionSpec r;
    Node rev = node.at("rev");
    r.rev = rev.gbk();
    // Claims "ITEM/REV" while `r.rev` keeps the bare revision, so "X1/A" and "X2/A" can stand side
    // by side, but "X1/A" can be claimed only once.
    claim(rev, names, item_id + "/" + rev.nonempty_text());
    r.type = read_type_or(node, names, "ItemRevision");
    r.name = read_name(node);
    r.owner = read_owner(node, names);
    // Without the key the spec's default date stays, which build_site_objects still writes to the
    // server.
    if (node.has("creation_date")) r.creation_date = read_date(node.at("creation_date"));
    if (node.has("release_statuses"))
        for (const Node &status : node.at("release_statuses").items())
            r.release_statuses.push_back(to_gbk(status.nonempty_text()));
    r.properties = read_own_properties(node, REVISION_MAKE_UP);
    // The flag tells a revision without a form from one with a form; the build looks at the flag,
    // not at the contents of the spec.
    if (node.has("master_form")) {
        r.has_master_form = true;
        r.master_form = read_form(node.at("master_form"), names);
    }
    if (node.has("bom")) {
        r.has_bom = true;
        r.bom = read_bom(node.at("bom"), names);
    }
    return r;
}

// Claims an item before its revisions and forms. Lines may name items not read yet, so structures
// are checked by check_boms after this loop and not here.
void read_items(const Node &node, SiteObjects &objects, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"item_id", "type", "name", "owner", "unit", "properties", "bom_view", "revisions"});
        ItemSpec entry;
        Node id = item.at("item_id");
        // Kept in UTF-8 for the names of the revisions; `entry.item_id` holds what goes to the
        // server.
        std::string item_id = id.nonempty_text();
        entry.item_id = claim(id, names, item_id);
        entry.type = read_type_or(item, names, "Item");
        entry.name = read_name(item);
        entry.owner = read_owner(item, names);
        if (item.has("unit")) entry.unit = read_unit(item.at("unit"), names);
        entry.properties = read_own_properties(item, ITEM_MAKE_UP);
        if (item.has("bom_view")) {
            entry.has_bom_view = true;
            entry.bom_view = read_bom_view(item.at("bom_view"), names);
        }
        if (item.has("revisions"))
            for (const Node &rev : item.at("revisions").items())
                entry.revisions.push_back(read_revision(rev, item_id, names));
        // One entry per node and in the same order: check_boms uses the index of an entry to find
        // its node for a message.
        objects.items.push_back(entry);
    }
}

// Unlike items, revisions and forms, these objects have no default type, so "type" is read
// directly.
void read_objects(const Node &node, SiteObjects &objects, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"id", "type", "name", "owner", "properties"});
        ObjectSpec entry;
        entry.id = claim(item.at("id"), names, item.at("id").nonempty_text());
        entry.type = read_type(item.at("type"), names);
        entry.name = read_name(item);
        entry.owner = read_owner(item, names);
        entry.properties = read_properties(item);
        objects.objects.push_back(entry);
    }
}

// ---- building -------------------------------------------------------------------------

void put_properties(tag_t object, const std::string &name, const std::vector<PropertySpec> &properties) {
    // Writes the name even when it is empty. The properties cannot overwrite it, as
    // read_properties refuses "object_name".
    tcs::put_property(object, "object_name", tcs::text_value(name));
    for (const PropertySpec &p : properties) tcs::put_property(object, p.name, p.value);
}

// ---- reading back -------------------------------------------------------------------------

// The stored values, and beside them what was set and never saved.
void add_properties(Json::Value &out, tag_t object) {
    // Two objects, because a property can have a stored value and an unsaved one at once; it then
    // shows in both under the same name.
    Json::Value stored(Json::objectValue), unsaved(Json::objectValue);
    for (const std::string &name : tcs::property_names(object)) {
        if (name == "object_name") continue;
        if (auto v = tcs::stored_property(object, name)) stored[gbk_to_utf8(name)] = property_value_json(*v);
        if (auto v = tcs::unsaved_property(object, name)) unsaved[gbk_to_utf8(name)] = property_value_json(*v);
    }
    // Written even when empty, in contrast to add_own_properties; "unsaved" and "locked" show only
    // when there is something to tell.
    out["properties"] = stored;
    if (!unsaved.empty()) out["unsaved"] = unsaved;
    if (tcs::is_locked(object)) out["locked"] = true;
}

// An item's or a revision's properties beyond its make-up, as add_properties
// shows them, but only when it has any: an item of the site data shows as
// it was given.
template <std::size_t N>
void add_own_properties(Json::Value &out, tag_t object, const char *const (&make_up)[N]) {
    // Needs no separate test for "object_name", as both make-up lists contain it.
    Json::Value stored(Json::objectValue), unsaved(Json::objectValue);
    for (const std::string &name : tcs::property_names(object)) {
        if (is_make_up(make_up, name)) continue;
        if (auto v = tcs::stored_property(object, name)) stored[gbk_to_utf8(name)] = property_value_json(*v);
        if (auto v = tcs::unsaved_property(object, name)) unsaved[gbk_to_utf8(name)] = property_value_json(*v);
    }
    if (!stored.empty()) out["properties"] = stored;
    if (!unsaved.empty()) out["unsaved"] = unsaved;
    if (tcs::is_locked(object)) out["locked"] = true;
}

// Serves master forms and further objects alike. The name is shown under its own key, which is why
// add_properties passes over it.
Json::Value object_json(tag_t object, const char *id_key) {
    Json::Value out;
    out[id_key] = gbk_to_utf8(tcs::reference_of(object));
    out["type"] = tcs::type_name_of(object);
    out["name"] = text_of(object, "object_name");
    add_owner(out, object);
    add_properties(out, object);
    return out;
}

// Shown only when the site gave them, as a site file would hold them.
void add_release_facts(Json::Value &out, tag_t revision) {
    // The kind and the count are tested first, because std::get throws when the value holds
    // something other than a date, and items[0] needs an item.
    if (auto created = tcs::stored_property(revision, "creation_date");
        created && created->kind == tcs::Kind::date && !created->items.empty()) {
        std::string text = tcs::format_date(std::get<date_t>(created->items[0]));
        // An empty text means there is no date to show, as for a revision whose site gave none.
        if (!text.empty()) out["creation_date"] = text;
    }
    // The first append turns the missing member into an array, so a revision without statuses gets
    // no key at all.
    for (tag_t status : tcs::release_statuses_of(revision))
        out["release_statuses"].append(text_of(status, "object_name"));
}

// Adds to `shown` whatever it shows inside the item: views, structures and master forms. The
// caller needs that set complete before it lists the further objects.
Json::Value item_json(tag_t item, std::set<tag_t> &shown) {
    Json::Value out;
    out["item_id"] = text_of(item, "item_id");
    out["type"] = tcs::type_name_of(item);
    out["name"] = text_of(item, "object_name");
    add_owner(out, item);
    add_own_properties(out, item, ITEM_MAKE_UP);
    add_unit_and_bom_view(out, item, shown);
    out["revisions"] = Json::Value(Json::arrayValue);
    for (tag_t revision : tcs::revisions_of(item)) {
        Json::Value rev;
        rev["rev"] = text_of(revision, "item_revision_id");
        rev["type"] = tcs::type_name_of(revision);
        rev["name"] = text_of(revision, "object_name");
        add_owner(rev, revision);
        add_release_facts(rev, revision);
        add_own_properties(rev, revision, REVISION_MAKE_UP);
        // Only the first form is shown and marked. A further form on the same relation stays out
        // of `shown` and so can still appear among the objects.
        std::vector<tag_t> forms = tcs::secondary_objects(revision, "IMAN_master_form");
        if (!forms.empty()) {
            rev["master_form"] = object_json(forms[0], "id");
            shown.insert(forms[0]);
        }
        add_bom(rev, revision, shown);
        out["revisions"].append(rev);
    }
    return out;
}

// Objects that no other part of the state shows, and that a scenario can name.
bool shown_elsewhere(tag_t object) {
    // Tested with is_a, so that types derived from these kinds, such as a site's own item type,
    // are covered too.
    static const char *const kinds[] = {"Item",        "ItemRevision", "EPMTask",      "EPMJob", "Signoff",
                                        "Dataset",     "ImanFile",     "User",         "Group",  "Person",
                                        "GroupMember", "ImanType",     "UnitOfMeasure"};
    // Without a reference there is no id to show, and a scenario has nothing to name the object
    // by.
    if (tcs::reference_of(object).empty()) return true;
    for (const char *kind : kinds)
        if (is_a(object, kind)) return true;
    return false;
}

}  // namespace

// The order carries the checks: units are claimed before items refer to them, and structures are
// checked once all items are read. Further objects and workflows come last, so that all earlier
// names are known to them.
void read_site_objects(const Node &site, SiteObjects &objects, Names &names) {
    if (site.has("units")) read_units(site.at("units"), objects, names);
    if (site.has("items")) {
        read_items(site.at("items"), objects, names);
        // Takes the same node that read_items has just read, since both go through it by index.
        check_boms(site.at("items"), objects);
    }
    if (site.has("objects")) read_objects(site.at("objects"), objects, names);
    if (site.has("workflows")) read_workflows(site.at("workflows"), objects.workflows, names);
}

// Builds from the owner down: item, revision, form. Structures wait until every item exists, since
// a line may name a later one, and workflows come when all objects are there.
void build_site_objects(const SiteObjects &objects) {
    for (const ItemSpec &item : objects.items) {
        tag_t item_tag = tcs::create_item(item.type, item.item_id, item.name);
        set_owner(item_tag, item.owner);
        // The name went to create_item already, so the properties are put one by one here and not
        // through put_properties, which would write it again.
        for (const PropertySpec &p : item.properties) tcs::put_property(item_tag, p.name, p.value);
        for (const RevisionSpec &rev : item.revisions) {
            tag_t revision = tcs::create_revision(item_tag, rev.type, rev.rev, rev.name);
            set_owner(revision, rev.owner);
            tcs::put_property(revision, "creation_date", tcs::date_value(rev.creation_date));
            for (const std::string &status : rev.release_statuses) tcs::add_release_status(revision, status);
            for (const PropertySpec &p : rev.properties) tcs::put_property(revision, p.name, p.value);
            // Skips the rest of the loop body: a step meant for every revision has to stand above
            // this line.
            if (!rev.has_master_form) continue;
            const FormSpec &f = rev.master_form;
            tag_t form = tcs::create_object(f.type, f.id);
            put_properties(form, f.name, f.properties);
            set_owner(form, f.owner);
            // item_json finds the form again through this relation, so both must use the same
            // name.
            tcs::add_relation(revision, "IMAN_master_form", form);
        }
    }
    build_boms(objects);
    for (const ObjectSpec &o : objects.objects) {
        tag_t object = tcs::create_object(o.type, o.id);
        put_properties(object, o.name, o.properties);
        set_owner(object, o.owner);
    }
    build_workflows(objects.workflows);
}

// Needs two passes over the objects. A form or structure may come before its item in
// all_objects(), and only after the first pass does `shown` hold all that the items show; in a
// single pass it would be listed twice.
void site_objects_state(Json::Value &site) {
    Json::Value items(Json::arrayValue), objects(Json::arrayValue);
    std::set<tag_t> shown;  // the master forms, which their revisions show
    for (tag_t object : tcs::all_objects())
        if (is_a(object, "Item")) items.append(item_json(object, shown));
    for (tag_t object : tcs::all_objects())
        if (!shown.count(object) && !shown_elsewhere(object)) objects.append(object_json(object, "id"));
    units_state(site);
    // Empty lists are left out, so a site without items or further objects gets no such keys.
    if (!items.empty()) site["items"] = items;
    if (!objects.empty()) site["objects"] = objects;
    workflows_state(site);
}

}  // namespace tcsim
