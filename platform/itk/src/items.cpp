// Items and their revisions: an item knows its id, name, revisions and unit
// of measure, a revision its id, its item, its creation date and the
// release statuses it was given. The revision's master form
// hangs under the IMAN_master_form relation like any secondary object
// (relations.cpp), which its "IMAN_master_form_rev" property lists.
#include <tccore/item.h>
#include <tccore/uom.h>

#include "server.hpp"

namespace tcs {

namespace {

// The stored value in place, for the readers below that take one piece of it.
const Value *stored_in_place(tag_t object, std::string_view name) {
    // The pointer leads into the object's own property map, so it holds only until that property
    // is rewritten or the object is removed. Null stands for a missing object as well as a missing
    // property, so the readers below need one test for both.
    Object *o = find(object);
    if (!o) return nullptr;
    auto it = o->properties.find(name);
    return it == o->properties.end() ? nullptr : &it->second.stored;
}

}  // namespace

// Gives an empty text when the property is missing, is a list, holds no value or is of another
// kind, so a caller cannot tell an unset text from an empty one. The kind is tested before
// std::get, which throws on a mismatch.
std::string stored_text(tag_t object, std::string_view name) {
    const Value *v = stored_in_place(object, name);
    return v && v->kind == Kind::text && !v->list && !v->items.empty() ? std::get<std::string>(v->items[0])
                                                                       : std::string();
}

// The single-tag counterpart of stored_text: a tag list gives NULLTAG here, even if it holds just
// one tag.
tag_t stored_tag(tag_t object, std::string_view name) {
    const Value *v = stored_in_place(object, name);
    return v && v->kind == Kind::tag && !v->list && !v->items.empty() ? std::get<tag_t>(v->items[0]) : NULLTAG;
}

// Returns a copy in stored order, which callers may extend and put back as create_revision does. A
// single, non-list tag gives an empty vector.
std::vector<tag_t> stored_tags(tag_t object, std::string_view name) {
    std::vector<tag_t> tags;
    const Value *v = stored_in_place(object, name);
    if (v && v->kind == Kind::tag && v->list)
        for (auto &item : v->items) tags.push_back(std::get<tag_t>(item));
    return tags;
}

// Reads one end of a tag list without copying the list. The empty test must come first, as front()
// and back() are undefined on an empty vector.
static tag_t stored_tag_at(tag_t object, std::string_view name, bool last) {
    const Value *v = stored_in_place(object, name);
    if (!v || v->kind != Kind::tag || !v->list || v->items.empty()) return NULLTAG;
    return std::get<tag_t>(last ? v->items.back() : v->items.front());
}

// For "revision_list" this is the oldest revision, since create_revision appends new ones at the
// end.
tag_t first_stored_tag(tag_t object, std::string_view name) {
    return stored_tag_at(object, name, false);
}

// For "revision_list" this is the newest revision; with a single entry it equals first_stored_tag.
tag_t last_stored_tag(tag_t object, std::string_view name) {
    return stored_tag_at(object, name, true);
}

// Also true when the object's type descends from the named one; a tag without an object gives
// false.
bool is_a(tag_t object, const std::string &type_name) {
    Object *o = find(object);
    return o && type_is_a(o->type, type_name);
}

// The item id doubles as the object's reference, which create_revision builds on. The revision
// list is stored empty from the start, and no revision is made here.
tag_t create_item(const std::string &type_name, const std::string &item_id, const std::string &name) {
    tag_t item = create_object(type_name, item_id);
    put_property(item, "item_id", text_value(item_id));
    put_property(item, "object_name", text_value(name));
    put_property(item, "revision_list", tag_list_value({}));
    return item;
}

// The reference joins the item's own with the revision id, so revision "A" of item "000123" gets
// "000123/A". The link is kept on both sides: "items_tag" leads up to the item and "revision_list"
// leads down. The creation date starts as the null date.
tag_t create_revision(tag_t item, const std::string &type_name, const std::string &rev_id, const std::string &name) {
    tag_t revision = create_object(type_name, reference_of(item) + "/" + rev_id);
    put_property(revision, "item_revision_id", text_value(rev_id));
    put_property(revision, "object_name", text_value(name));
    put_property(revision, "items_tag", tag_value(item));
    put_property(revision, "creation_date", date_value(date_t{}));
    put_property(revision, "release_status_list", tag_list_value({}));
    // The list is read, extended and put back whole, because stored_tags hands out a copy.
    // Appending keeps the revisions in order of creation.
    std::vector<tag_t> revisions = stored_tags(item, "revision_list");
    revisions.push_back(revision);
    put_property(item, "revision_list", tag_list_value(revisions));
    return revision;
}

std::vector<tag_t> revisions_of(tag_t item) {
    return stored_tags(item, "revision_list");
}

// Each call makes a new status object, so giving the same name twice leaves two entries. The new
// one goes last, which keeps the list in the order the statuses were given.
tag_t add_release_status(tag_t revision, const std::string &name) {
    std::vector<tag_t> statuses = stored_tags(revision, "release_status_list");
    tag_t status = create_object("ReleaseStatus");
    put_property(status, "object_name", text_value(name));
    statuses.push_back(status);
    put_property(revision, "release_status_list", tag_list_value(statuses));
    return status;
}

std::vector<tag_t> release_statuses_of(tag_t revision) {
    return stored_tags(revision, "release_status_list");
}

// Matches the relation type exactly, so relations of a derived type are not included. The result
// follows the order in which the relations are kept, and a primary without relations gives an
// empty vector.
std::vector<tag_t> secondary_objects(tag_t primary, const std::string &relation_type) {
    tag_t type = find_type(relation_type);
    std::vector<tag_t> found;
    auto related = server().relations.find(primary);
    if (related != server().relations.end())
        for (auto &r : related->second)
            if (r.relation_type == type) found.push_back(r.secondary);
    return found;
}

tag_t owner_of(tag_t object) {
    Object *o = find(object);
    return o ? o->owner : NULLTAG;
}

// The "unit:" prefix sets a unit's reference apart from an item's plain id: symbol "kg" is filed
// as "unit:kg". The symbol also serves as the object's name.
tag_t create_unit_of_measure(const std::string &symbol) {
    tag_t unit = create_object("UnitOfMeasure", "unit:" + symbol);
    put_property(unit, "symbol", text_value(symbol));
    put_property(unit, "object_name", text_value(symbol));
    return unit;
}

void set_unit_of_measure(tag_t item, tag_t unit) {
    put_property(item, "uom_tag", tag_value(unit));
}

tag_t unit_of_measure(tag_t item) {
    return stored_tag(item, "uom_tag");
}

std::string unit_symbol(tag_t unit) {
    return stored_text(unit, "symbol");
}

// Works out properties that are put together from others at the time of reading. False means there
// is no derived value under this name and leaves out untouched.
bool derived_value(tag_t object, const std::string &name, Value &out) {
    bool revision = is_a(object, "ItemRevision");
    // From here on item is the revision's parent, or the object itself when it is no revision, so
    // the code below serves both.
    tag_t item = revision ? stored_tag(object, "items_tag") : object;
    if (name == "item_id" && revision) {
        out = text_value(stored_text(item, "item_id"));
        return true;
    }
    if (name != "object_string" || !is_a(object, "WorkspaceObject")) return false;
    std::string shown = stored_text(object, "object_name");
    // Item "000123" named "Bolt" shows as "000123-Bolt", and its revision "A" of the same name as
    // "000123/A-Bolt". Any other workspace object shows its name alone.
    if (is_a(item, "Item")) {
        std::string id = stored_text(item, "item_id");
        if (revision) id += "/" + stored_text(object, "item_revision_id");
        shown = id + "-" + shown;
    }
    out = text_value(shown);
    return true;
}

// Does nothing for a tag without an object. It removes this one object only: an item's revisions
// have to be removed by the caller, as create_running_methods does.
void remove_object(tag_t object) {
    Object *o = find(object);
    if (!o) return;
    Server &s = server();
    // Must happen while the object still exists, as its reference is the key. Dropping the entry
    // frees the id for a later creation.
    if (!o->reference.empty()) s.by_reference.erase(o->reference);
    s.relations.erase(object);
    // A tag is its slot number plus one, so tag 5 lives in slot 4. The slot is emptied and not
    // erased, because erasing would shift the tags of later objects.
    s.objects[object - 1].reset();
}

namespace {

// The revision type that goes with an item type: "X Revision" beside "X"
// when the site has it, ItemRevision otherwise.
std::string revision_type_for(const std::string &item_type) {
    std::string own = item_type + "Revision";
    return find_type(own) ? own : "ItemRevision";
}

// What ITEM_create_item and a client's creation share: the item and its
// revision made, the caller's properties put on the item, then the
// post-actions; a refused creation is taken back whole.
int create_running_methods(const ItemCreation &creation, tag_t *item, tag_t *revision) {
    *item = NULLTAG;
    *revision = NULLTAG;
    // The refusals come before anything is made, so these returns have nothing to undo.
    tag_t type = find_type(creation.type_name);
    if (!type || !type_is_a(type, "Item")) return fail(err::not_found, creation.type_name);
    if (creation.item_id.empty()) return fail(err::bad_call);
    if (find_object(creation.item_id)) return fail(err::duplicate_item_id, creation.item_id);
    tag_t made = create_item(creation.type_name, creation.item_id, creation.name);
    tag_t made_revision = create_revision(made, revision_type_for(creation.type_name), creation.rev_id, creation.name);
    // Put after the name is set, so an "object_name" among the properties replaces the item's name
    // while the revision keeps creation.name. The post-actions already see these values.
    for (const auto &[name, value] : creation.properties) put_property(made, name, value);
    *item = made;
    *revision = made_revision;
    // The actions read these arguments by position and type: four C strings, then the two tag
    // pointers. Both tags are filled in beforehand, so an action can use the new objects through
    // them.
    int status = run_post_actions(made, "", "ITEM_create", creation.item_id.c_str(), creation.name.c_str(),
                                  creation.type_name.c_str(), creation.rev_id.c_str(), item, revision);
    // One failing action undoes the creation: both objects go and both outputs return to NULLTAG,
    // while the action's own status is passed on.
    if (status != ITK_ok) {
        remove_object(made_revision);
        remove_object(made);
        *item = NULLTAG;
        *revision = NULLTAG;
    }
    return status;
}

}  // namespace

int create_item_as_client(const ItemCreation &creation, tag_t *item) {
    // Declared first so that it outlives the creation and is destroyed only once the result is
    // known.
    SyslogFlushedOnReturn flushed;
    tag_t revision = NULLTAG;
    return create_running_methods(creation, item, &revision);
}

}  // namespace tcs

using namespace tcs;

extern "C" {

// Clears both outputs before the checks, so an error leaves them at NULLTAG. Id and type are
// required, while the name may be null.
int ITEM_create_item(const char *item_id, const char *item_name, const char *type_name, const char *rev_id, tag_t *item,
                     tag_t *revision) {
    *item = NULLTAG;
    *revision = NULLTAG;
    TCS_ENTER("ITEM_create_item", item_id, item_name, type_name, rev_id);
    if (!item_id || !type_name) return fail(err::bad_call);
    // A null name becomes an empty one and a null revision id becomes "A". An empty revision id is
    // not null and stays empty.
    ItemCreation creation{type_name, item_id, item_name ? item_name : "", rev_id ? rev_id : "A", {}};
    return create_running_methods(creation, item, revision);
}

// The caller's buffer needs ITEM_id_size_c characters plus one for the terminator. It is set to an
// empty text first, so it is readable even after an error.
int ITEM_ask_id(tag_t item, char item_id[ITEM_id_size_c + 1]) {
    item_id[0] = '\0';
    TCS_ENTER("ITEM_ask_id", item);
    if (!is_a(item, "Item")) return fail(err::invalid_tag);
    copy_name(item_id, ITEM_id_size_c, stored_text(item, "item_id"));
    return ITK_ok;
}

int ITEM_ask_name(tag_t item, char name[ITEM_name_size_c + 1]) {
    name[0] = '\0';
    TCS_ENTER("ITEM_ask_name", item);
    if (!is_a(item, "Item")) return fail(err::invalid_tag);
    copy_name(name, ITEM_name_size_c, stored_text(item, "object_name"));
    return ITK_ok;
}

int ITEM_ask_type(tag_t item, char type_name[ITEM_type_size_c + 1]) {
    type_name[0] = '\0';
    TCS_ENTER("ITEM_ask_type", item);
    if (!is_a(item, "Item")) return fail(err::invalid_tag);
    copy_name(type_name, ITEM_type_size_c, type_name_of(item));
    return ITK_ok;
}

// Takes a revision, not an item, and returns only its own part of the id: "A", not "000123/A".
int ITEM_ask_rev_id(tag_t item_revision, char rev_id[ITEM_id_size_c + 1]) {
    rev_id[0] = '\0';
    TCS_ENTER("ITEM_ask_rev_id", item_revision);
    if (!is_a(item_revision, "ItemRevision")) return fail(err::invalid_tag);
    copy_name(rev_id, ITEM_id_size_c, stored_text(item_revision, "item_revision_id"));
    return ITK_ok;
}

int ITEM_ask_rev_type(tag_t item_revision, char type_name[ITEM_type_size_c + 1]) {
    type_name[0] = '\0';
    TCS_ENTER("ITEM_ask_rev_type", item_revision);
    if (!is_a(item_revision, "ItemRevision")) return fail(err::invalid_tag);
    copy_name(type_name, ITEM_type_size_c, type_name_of(item_revision));
    return ITK_ok;
}

int ITEM_ask_item_of_rev(tag_t item_revision, tag_t *item) {
    *item = NULLTAG;
    TCS_ENTER("ITEM_ask_item_of_rev", item_revision);
    if (!is_a(item_revision, "ItemRevision")) return fail(err::invalid_tag);
    *item = stored_tag(item_revision, "items_tag");
    return ITK_ok;
}

// The revisions come oldest first, and count and array are taken from the same copy of the list.
int ITEM_list_all_revs(tag_t item, int *count, tag_t **revisions) {
    *count = 0;
    *revisions = nullptr;
    TCS_ENTER("ITEM_list_all_revs", item);
    if (!is_a(item, "Item")) return fail(err::invalid_tag);
    std::vector<tag_t> found = revisions_of(item);
    *count = static_cast<int>(found.size());
    *revisions = copy_tags(found);
    return ITK_ok;
}

// An item without a unit is no error: it returns ITK_ok and leaves NULLTAG in the output.
int ITEM_ask_unit_of_measure(tag_t item, tag_t *unit_of_measure) {
    *unit_of_measure = NULLTAG;
    TCS_ENTER("ITEM_ask_unit_of_measure", item);
    if (!is_a(item, "Item")) return fail(err::invalid_tag);
    *unit_of_measure = stored_tag(item, "uom_tag");
    return ITK_ok;
}

int UOM_ask_symbol(tag_t unit_of_measure, char **symbol) {
    *symbol = nullptr;
    TCS_ENTER("UOM_ask_symbol", unit_of_measure);
    if (!is_a(unit_of_measure, "UnitOfMeasure")) return fail(err::invalid_tag);
    *symbol = copy_text(stored_text(unit_of_measure, "symbol"));
    return ITK_ok;
}

}  // extern "C"
