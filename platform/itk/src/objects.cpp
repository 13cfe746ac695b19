// The object table: objects with typed properties, locks and saves. The
// types they are of are in types.cpp, the relations between them in
// relations.cpp.
#include <cstdio>

#include <tccore/aom.h>
#include <tccore/workspaceobject.h>

#include "server.hpp"

namespace tcs {

// Holds the server's objects and answers the AOM and WSOM calls on them. A property has a stored
// value and may have a pending one: write_property needs the lock and fills the pending value,
// save_object moves it into the stored one, and drop_unsaved discards it. Reads go through
// value_in_place, which prefers the pending value and makes some properties on the spot. A caller
// therefore locks, sets, saves and then unlocks, because unlocking drops what was not saved. The
// tcs functions work on the same table, and put_property there skips both lock and events.
Value text_value(const std::string &s) {
    // A Value is its kind, whether it is a list, and its items. A single value keeps its one item
    // in the same container a list uses, so readers take items[0].
    return {Kind::text, false, {s}};
}
// An empty input still gives a value of kind text marked as a list, so the type checks of
// write_property and read_in_place work on it too.
Value text_list_value(const std::vector<std::string> &items) {
    Value v{Kind::text, true, {}};
    for (auto &i : items) v.items.emplace_back(i);
    return v;
}
Value date_value(const date_t &d) {
    return {Kind::date, false, {d}};
}
Value tag_value(tag_t t) {
    return {Kind::tag, false, {t}};
}
Value tag_list_value(const std::vector<tag_t> &tags) {
    Value v{Kind::tag, true, {}};
    for (auto t : tags) v.items.emplace_back(t);
    return v;
}
Value int_value(int i) {
    return {Kind::integer, false, {i}};
}
Value logical_value(bool b) {
    return {Kind::logical, false, {b}};
}

// A tag is the object's position in the table plus one: tag 1 is slot 0, and a table of 5 objects
// answers tags 1 to 5. NULLTAG, a tag past the end and an empty slot give null, so callers test
// the result. The table keeps ownership of the object.
Object *find(tag_t tag) {
    Server &s = server();
    if (tag == NULLTAG || tag > s.objects.size()) return nullptr;
    return s.objects[tag - 1].get();
}

// The properties the object's type and its ancestors declare.
static void put_declared_properties(Object &o) {
    // Climbs from the object's own type through its parents until a tag is not a type. A name
    // already present is left alone, so the nearest declaration wins: when a type and its parent
    // both declare a property, the type's empty value is the one used.
    for (Object *t = find(o.type); t && t->type_info; t = find(t->type_info->parent))
        for (const auto &[name, empty] : t->type_info->properties)
            if (!o.properties.count(name)) o.properties[name].stored = empty;
}

tag_t new_object(tag_t type, const std::string &reference) {
    Server &s = server();
    auto o = std::make_unique<Object>();
    // Taken from the size before the push below, so nothing may add to the table in between, or
    // the tag would no longer match the slot.
    o->tag = static_cast<tag_t>(s.objects.size() + 1);
    o->type = type;
    o->reference = reference;
    put_declared_properties(*o);
    tag_t tag = o->tag;
    s.objects.push_back(std::move(o));
    // An object without a reference is left out of the index, so find_object cannot reach it. A
    // reference used a second time leads to the newer object from then on.
    if (!reference.empty()) s.by_reference[reference] = tag;
    return tag;
}

// The parts are made on first request, so a caller gets a reference it can use at once. Objects
// that were not asked have none, which is why has_unsaved, drop_unsaved and save_object test for
// them.
DatasetParts &dataset_parts(Object &object) {
    if (!object.dataset) object.dataset = std::make_unique<DatasetParts>();
    return *object.dataset;
}

tag_t create_object(const std::string &type_name, const std::string &reference) {
    return new_object(find_type(type_name), reference);
}

// Sets the stored value directly, with no lock, type check or event, and adds the property if the
// object lacks it. A pending value is left in place and still hides the new one from readers. An
// unknown tag is ignored.
void put_property(tag_t object, const std::string &name, const Value &value) {
    Object *o = find(object);
    if (o) o->properties[name].stored = value;
}

// Returns a copy of the stored value, leaving pending changes and derived properties aside. An
// unknown object and a missing property both give nullopt.
std::optional<Value> stored_property(tag_t object, const std::string &name) {
    Object *o = find(object);
    if (!o) return std::nullopt;
    auto it = o->properties.find(name);
    if (it == o->properties.end()) return std::nullopt;
    return it->second.stored;
}

// Here nullopt can also mean that the property exists but has no change waiting.
std::optional<Value> unsaved_property(tag_t object, const std::string &name) {
    Object *o = find(object);
    if (!o) return std::nullopt;
    auto it = o->properties.find(name);
    if (it == o->properties.end()) return std::nullopt;
    return it->second.pending ? std::optional<Value>(*it->second.pending) : std::nullopt;
}

bool is_locked(tag_t object) {
    Object *o = find(object);
    return o && o->locked;
}

void set_owner(tag_t object, tag_t user) {
    if (Object *o = find(object)) o->owner = user;
}

tag_t find_object(const std::string &reference) {
    auto &refs = server().by_reference;
    auto it = refs.find(reference);
    return it == refs.end() ? NULLTAG : it->second;
}

std::string reference_of(tag_t object) {
    Object *o = find(object);
    return o ? o->reference : std::string();
}

// A type is itself an object in the table, so the name takes two lookups. The result is empty when
// the tag is unknown or its type carries no type_info.
std::string type_name_of(tag_t object) {
    Object *o = find(object);
    Object *t = o ? find(o->type) : nullptr;
    return t && t->type_info ? t->type_info->name : std::string();
}

// The tags come in table order as a separate copy, so a caller may create objects while walking
// it; the new ones are not in the copy.
std::vector<tag_t> all_objects() {
    std::vector<tag_t> tags;
    for (auto &o : server().objects)
        if (o) tags.push_back(o->tag);
    return tags;
}

// Lists the entries the object holds. A property that value_in_place would derive, such as
// owning_user without an entry, is not among them.
std::vector<std::string> property_names(tag_t object) {
    std::vector<std::string> names;
    if (Object *o = find(object))
        for (auto &p : o->properties) names.push_back(p.first);
    return names;
}

}  // namespace tcs

using namespace tcs;

namespace {

// The value a reader sees, in place where the object holds it: its own
// unsaved change, else the stored value. Some properties are derived from
// the object rather than stored: its type, its owner, a revision's master
// forms, and everything a BOM line answers; those are made into `derived`,
// which `out` then points at.
int value_in_place(tag_t object, const char *name, Value &derived, const Value *&out) {
    out = &derived;
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    if (!name) return fail(err::bad_call);
    std::string_view prop = name;
    auto it = o->properties.find(prop);
    bool stored = it != o->properties.end();
    // For the names tested here, an entry the object holds wins over derivation; hence the test
    // for stored in these branches.
    if (prop == "object_type" && !stored) {
        derived = text_value(type_name_of(object));
    } else if (prop == "owning_user" && !stored) {
        derived = tag_value(o->owner);
    } else if (prop == "IMAN_master_form_rev" && !stored && type_is_a(o->type, "ItemRevision")) {
        derived = tag_list_value(secondary_objects(object, "IMAN_master_form"));
    } else if (is_bom_line(*o)) {
        // The order of the tests matters. A BOM line reaches this branch even for a name it holds
        // as an entry, so its own entries do not answer, while object_type and owning_user without
        // an entry were settled above.
        return bom_line_value(object, prop, derived);
    } else if (!stored && derived_value(object, name, derived)) {
        return ITK_ok;
    } else {
        if (!stored) return fail(err::no_such_property, name);
        // This points into the object, so the caller must finish with it before the property is
        // written, saved or dropped: a new write frees the old pending value.
        out = it->second.pending ? it->second.pending.get() : &it->second.stored;
    }
    return ITK_ok;
}

// Leaves the result in the caller's own value, which stays good after later writes. A derived
// value was already built in it, so a copy is needed just when the object holds the value.
int current_value(tag_t object, const char *name, Value &out) {
    const Value *value = nullptr;
    int status = value_in_place(object, name, out, value);
    if (status == ITK_ok && value != &out) out = *value;
    return status;
}

// A read of one kind of value, in place (see value_in_place).
int read_in_place(tag_t object, const char *name, Kind kind, bool list, Value &derived, const Value *&out) {
    if (int st = value_in_place(object, name, derived, out)) return st;
    // Kind and list flag must both match. Asking for a single text of a text list fails with
    // wrong_value_type instead of giving the list's first item.
    if (out->kind != kind || out->list != list) return fail(err::wrong_value_type, name);
    return ITK_ok;
}

int read_property(tag_t object, const char *name, Kind kind, bool list, Value &out) {
    const Value *value = nullptr;
    int status = read_in_place(object, name, kind, list, out, value);
    if (status == ITK_ok && value != &out) out = *value;
    return status;
}

// Needs an existing entry, so a property that is purely derived fails with no_such_property. That
// is tested before the lock, so an unlocked object with an unknown name reports the name, not the
// lock.
int write_property(tag_t object, const char *name, const Value &value) {
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    if (!name) return fail(err::bad_call);
    auto it = o->properties.find(name);
    if (it == o->properties.end()) return fail(err::no_such_property, name);
    if (!o->locked) return fail(err::not_locked);
    // The stored value fixes the property's type, even when it is empty, so a write cannot turn a
    // single value into a list or a text into a date.
    if (it->second.stored.kind != value.kind || it->second.stored.list != value.list)
        return fail(err::wrong_value_type, name);
    if (listening()) {
        Event e{Event::Kind::property_set};
        e.object = object;
        e.name = name;
        // The value a reader saw until now, taken before the pending one is replaced. With A
        // stored and B pending, writing C reports a change from B to C.
        e.before = it->second.pending ? *it->second.pending : it->second.stored;
        e.after = value;
        emit(e);
    }
    // The stored value stays untouched until save_object, which is what lets drop_unsaved go back
    // to it.
    it->second.pending = std::make_unique<Value>(value);
    return ITK_ok;
}

// For a dataset it counts whether a pending list exists, not whether it has entries: emptying the
// named references is a change to be saved as well.
bool has_unsaved(const Object &o) {
    for (auto &p : o.properties)
        if (p.second.pending) return true;
    return o.dataset && o.dataset->pending_named_references.has_value();
}

void drop_unsaved(Object &o) {
    // Sent while the pending values are still there, and skipped when nothing would be lost.
    if (has_unsaved(o)) emit_object_event(Event::Kind::changes_dropped, o.tag);
    for (auto &p : o.properties) p.second.pending.reset();
    if (o.dataset) o.dataset->pending_named_references.reset();
}

void set_locked(Object &o, bool locked) {
    // Locking a locked object, or unlocking an unlocked one, sends no event. When one is sent, the
    // flag still has its old value.
    if (o.locked != locked) emit_object_event(locked ? Event::Kind::lock_taken : Event::Kind::lock_released, o.tag);
    o.locked = locked;
}

std::vector<NamedReferenceView> reference_views(const std::vector<NamedReference> &refs) {
    std::vector<NamedReferenceView> out;
    for (auto &r : refs) out.push_back({r.name, r.type, r.referenced});
    return out;
}

// Makes pending changes permanent and leaves the lock as it is. It does not check the lock itself:
// AOM_save tests it first, and set_property_as_client takes it.
void save_object(Object &o) {
    tag_t object = o.tag;
    // Must come before the loop, which clears the pending values that has_unsaved looks for.
    if (has_unsaved(o)) emit_object_event(Event::Kind::object_saved, object);
    for (auto &p : o.properties) {
        if (p.second.pending) p.second.stored = *p.second.pending;
        p.second.pending.reset();
    }
    if (o.dataset && o.dataset->pending_named_references) {
        DatasetParts &d = *o.dataset;
        if (listening()) {
            Event e{Event::Kind::references_saved};
            e.object = object;
            e.references_before = reference_views(d.named_references);
            e.references_after = reference_views(*d.pending_named_references);
            emit(e);
        }
        // The pending list replaces the saved one as a whole. The event above needs both lists, so
        // it is built before this step.
        d.named_references = *d.pending_named_references;
        d.pending_named_references.reset();
    }
}

// Keep this in step with name_of_value_type: AOM_ask_value_type returns both answers for the same
// kind, and they must agree.
PROP_value_type_t value_type_of(Kind kind) {
    switch (kind) {
    case Kind::text: return PROP_string;
    case Kind::date: return PROP_date;
    case Kind::tag: return PROP_typed_reference;
    case Kind::integer: return PROP_int;
    case Kind::logical: return PROP_logical;
    case Kind::real: return PROP_double;
    }
    return PROP_untyped;
}

const char *name_of_value_type(Kind kind) {
    switch (kind) {
    case Kind::text: return "string";
    case Kind::date: return "date";
    case Kind::tag: return "typed_reference";
    case Kind::integer: return "int";
    case Kind::logical: return "logical";
    case Kind::real: return "double";
    }
    return "untyped";
}

std::string display_of(const Scalar &item) {
    if (auto s = std::get_if<std::string>(&item)) return *s;
    if (auto d = std::get_if<date_t>(&item)) {
        // Year 0 stands for a date that is not set, as in the date_t{} that AOM_ask_value_date
        // gives for an empty value.
        if (d->year == 0) return "";
        static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[32];
        // Months count from 0: day 5, month 0, year 2024 at 9:30 gives "05-Jan-2024 09:30". The
        // remainder makes a month of 12 or more wrap round instead of reading past the names.
        std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d", d->day, months[d->month % 12], d->year, d->hour,
                      d->minute);
        return text;
    }
    if (auto t = std::get_if<tag_t>(&item)) {
        Object *o = find(*t);
        if (!o) return "";
        auto name = o->properties.find("object_name");
        // The saved name is shown, so an unsaved rename does not appear here. An object without a
        // usable name is shown by its reference.
        if (name != o->properties.end() && name->second.stored.kind == Kind::text && !name->second.stored.items.empty())
            return std::get<std::string>(name->second.stored.items[0]);
        return o->reference;
    }
    if (auto i = std::get_if<int>(&item)) return std::to_string(*i);
    if (auto b = std::get_if<bool>(&item)) return *b ? "True" : "False";
    if (auto r = std::get_if<double>(&item)) {
        char text[32];
        // Six significant digits at most, without trailing zeros: 0.5 gives "0.5" and 1234567
        // gives "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", *r);
        return text;
    }
    return "";
}

// std::get throws when the item is of another type, so the kind must be checked first, as
// read_in_place does. T must be the item type itself, which is why logicals are read as bool.
template <typename T>
T first_or(const Value &v, T fallback) {
    return v.items.empty() ? fallback : std::get<T>(v.items[0]);
}

// A text value's first text, in place; the empty text when it holds none.
const std::string &first_text(const Value &v) {
    // Static, so that the reference returned for an empty value outlives the call.
    static const std::string empty;
    return v.items.empty() ? empty : std::get<std::string>(v.items[0]);
}

// The two property settings that send their message to the property's
// post-actions once the value is set.
int set_tags(tag_t object, const char *name, const std::vector<tag_t> &tags) {
    // A refused write ends here, so post-actions run for accepted values. Their status becomes the
    // result, but a failure in them does not take back the pending value; that is left to the
    // caller.
    if (int st = write_property(object, name, tag_list_value(tags))) return st;
    return run_property_post_actions(object, name, "PROP_set_value_tags", static_cast<int>(tags.size()),
                                     tags.empty() ? static_cast<const tag_t *>(nullptr) : tags.data());
}

int set_date(tag_t object, const char *name, date_t date) {
    if (int st = write_property(object, name, date_value(date))) return st;
    return run_property_post_actions(object, name, "PROP_set_value_date", date);
}

}  // namespace

namespace tcs {

// Locks, sets, saves and unlocks in one call. It takes tag lists and single dates that are not
// empty, the two forms whose setters run post-actions; other values fail with wrong_value_type.
// The save or drop covers the whole object, so changes already pending on other properties share
// the outcome, and the lock is released even if it was held before.
int set_property_as_client(tag_t object, const std::string &name, const Value &value) {
    SyslogFlushedOnReturn flushed;
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    set_locked(*o, true);
    int status = ITK_ok;
    if (value.kind == Kind::tag && value.list) {
        std::vector<tag_t> tags;
        for (const Scalar &item : value.items) tags.push_back(std::get<tag_t>(item));
        status = set_tags(object, name.c_str(), tags);
    } else if (value.kind == Kind::date && !value.list && !value.items.empty()) {
        status = set_date(object, name.c_str(), std::get<date_t>(value.items[0]));
    } else {
        status = fail(err::wrong_value_type, name);
    }
    // The status covers both the write and its post-actions, so a failing post-action also
    // discards the new value.
    if (status == ITK_ok)
        save_object(*o);
    else
        drop_unsaved(*o);
    set_locked(*o, false);
    return status;
}

// On success value may still be nullopt, when the property's method returned no text. That differs
// from an empty text, which is what a stored property without items gives.
int ask_property_as_client(tag_t object, const std::string &name, std::optional<std::string> &value) {
    SyslogFlushedOnReturn flushed;
    value.reset();
    if (!find(object)) return fail(err::invalid_tag);
    if (METHOD_function_t base = property_base_method(object, name, "PROP_ask_value_string")) {
        char *text = nullptr;
        int status = call_method(base, object, name.c_str(), tag_of_property(object, name), &text);
        // Copied into value before the method's buffer is freed on the next line.
        if (text) value = text;
        MEM_free(text);
        return status;
    }
    Value v;
    if (int st = read_property(object, name.c_str(), Kind::text, false, v)) return st;
    value = first_or<std::string>(v, "");
    return ITK_ok;
}

}  // namespace tcs

extern "C" {

// Nothing is fetched: the call just tells whether the tag names an object.
int AOM_load(tag_t object) {
    TCS_ENTER("AOM_load", object);
    return find(object) ? ITK_ok : fail(err::invalid_tag);
}

int AOM_lock(tag_t object) {
    TCS_ENTER("AOM_lock", object);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    // The lock is a flag and not a count, so locking twice succeeds and one unlock releases it.
    set_locked(*o, true);
    return ITK_ok;
}

int AOM_unlock(tag_t object) {
    TCS_ENTER("AOM_unlock", object);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    // Changes are dropped while the object is still locked, so listeners hear of the loss before
    // the release.
    drop_unsaved(*o);
    set_locked(*o, false);
    return ITK_ok;
}

// The lock stays after a save, so a caller may go on setting values and save again.
int AOM_save(tag_t object) {
    TCS_ENTER("AOM_save", object);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    if (!o->locked) return fail(err::not_locked);
    save_object(*o);
    return ITK_ok;
}

// Goes back to the saved values whichever way lock is given, then takes, keeps or releases the
// lock to match it.
int AOM_refresh(tag_t object, logical lock) {
    TCS_ENTER("AOM_refresh", object, lock);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    drop_unsaved(*o);
    set_locked(*o, lock);
    return ITK_ok;
}

// Like the other ask calls here, it clears its out parameter before checking anything, so a failed
// call leaves a defined value. The pointer itself must not be null.
int AOM_ask_owner(tag_t object, tag_t *owner) {
    *owner = NULLTAG;
    TCS_ENTER("AOM_ask_owner", object);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    *owner = o->owner;
    return ITK_ok;
}

// Three sources are tried in turn: the property's own method, a BOM line's text, and the general
// read. The first two skip the type check of read_in_place.
int AOM_ask_value_string(tag_t object, const char *prop_name, char **value) {
    *value = nullptr;
    TCS_ENTER("AOM_ask_value_string", object, prop_name);
    // A runtime property has no stored value: its method answers.
    if (find(object) && prop_name)
        if (METHOD_function_t base = property_base_method(object, prop_name, "PROP_ask_value_string"))
            return call_method(base, object, prop_name, tag_of_property(object, prop_name), value);
    // A line's texts are copied once, from where the window keeps them.
    if (prop_name)
        if (const std::string *text = bom_line_text(object, prop_name)) {
            *value = copy_text(*text);
            return ITK_ok;
        }
    // Must live until the text is copied, because v may point at it.
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::text, false, derived, v)) return st;
    *value = copy_text(first_text(*v));
    return ITK_ok;
}

int AOM_ask_value_strings(tag_t object, const char *prop_name, int *count, char ***values) {
    *count = 0;
    *values = nullptr;
    TCS_ENTER("AOM_ask_value_strings", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::text, true, derived, v)) return st;
    std::vector<std::string> texts;
    for (auto &i : v->items) texts.push_back(std::get<std::string>(i));
    *count = static_cast<int>(texts.size());
    *values = copy_texts(texts);
    return ITK_ok;
}

int AOM_ask_value_date(tag_t object, const char *prop_name, date_t *value) {
    *value = date_t{};
    TCS_ENTER("AOM_ask_value_date", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::date, false, derived, v)) return st;
    *value = first_or<date_t>(*v, date_t{});
    return ITK_ok;
}

// NULLTAG may mean an empty value or a failed read; the returned status tells them apart.
int AOM_ask_value_tag(tag_t object, const char *prop_name, tag_t *value) {
    *value = NULLTAG;
    TCS_ENTER("AOM_ask_value_tag", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::tag, false, derived, v)) return st;
    *value = first_or<tag_t>(*v, NULLTAG);
    return ITK_ok;
}

int AOM_ask_value_tags(tag_t object, const char *prop_name, int *count, tag_t **values) {
    *count = 0;
    *values = nullptr;
    TCS_ENTER("AOM_ask_value_tags", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::tag, true, derived, v)) return st;
    std::vector<tag_t> tags;
    tags.reserve(v->items.size());
    for (auto &i : v->items) tags.push_back(std::get<tag_t>(i));
    *count = static_cast<int>(tags.size());
    *values = copy_tags(tags);
    return ITK_ok;
}

int AOM_ask_value_int(tag_t object, const char *prop_name, int *value) {
    *value = 0;
    TCS_ENTER("AOM_ask_value_int", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::integer, false, derived, v)) return st;
    *value = first_or<int>(*v, 0);
    return ITK_ok;
}

int AOM_ask_value_logical(tag_t object, const char *prop_name, logical *value) {
    *value = false;
    TCS_ENTER("AOM_ask_value_logical", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::logical, false, derived, v)) return st;
    *value = first_or<bool>(*v, false);
    return ITK_ok;
}

int AOM_ask_value_double(tag_t object, const char *prop_name, double *value) {
    *value = 0;
    TCS_ENTER("AOM_ask_value_double", object, prop_name);
    Value derived;
    const Value *v = nullptr;
    if (int st = read_in_place(object, prop_name, Kind::real, false, derived, v)) return st;
    *value = first_or<double>(*v, 0.0);
    return ITK_ok;
}

// Looks at the object's entries alone, so a derived property without one fails here although its
// value can be read. A text and a list of texts both report PROP_string.
int AOM_ask_value_type(tag_t object, const char *prop_name, PROP_value_type_t *value_type, char **value_type_name) {
    *value_type = PROP_untyped;
    *value_type_name = nullptr;
    TCS_ENTER("AOM_ask_value_type", object, prop_name);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    if (!prop_name) return fail(err::bad_call);
    auto it = o->properties.find(prop_name);
    if (it == o->properties.end()) return fail(err::no_such_property, prop_name);
    *value_type = value_type_of(it->second.stored.kind);
    *value_type_name = copy_text(name_of_value_type(it->second.stored.kind));
    return ITK_ok;
}

int AOM_UIF_ask_value(tag_t object, const char *prop_name, char **display_value) {
    *display_value = nullptr;
    TCS_ENTER("AOM_UIF_ask_value", object, prop_name);
    Value v;
    if (int st = current_value(object, prop_name, v)) return st;
    std::string shown;
    // Items are joined by a comma without a space, and one that shows as empty keeps its place:
    // "A", an unknown tag and "B" give "A,,B".
    for (std::size_t i = 0; i < v.items.size(); ++i) shown += (i ? "," : "") + display_of(v.items[i]);
    *display_value = copy_text(shown);
    return ITK_ok;
}

int AOM_set_value_string(tag_t object, const char *prop_name, const char *value) {
    TCS_ENTER("AOM_set_value_string", object, prop_name, value);
    // A null value is written as one empty text, not as a value without items.
    return write_property(object, prop_name, text_value(value ? value : ""));
}

int AOM_set_value_strings(tag_t object, const char *prop_name, int count, const char **values) {
    TCS_ENTER("AOM_set_value_strings", object, prop_name, count);
    std::vector<std::string> texts;
    // A null element becomes an empty text, so the later ones keep their positions. A count of 0
    // or less writes an empty list.
    for (int i = 0; i < count; ++i) texts.emplace_back(values[i] ? values[i] : "");
    return write_property(object, prop_name, text_list_value(texts));
}

int AOM_set_value_date(tag_t object, const char *prop_name, date_t value) {
    char shown[32];
    // One is added to the month for the trace text alone, so month 0 shows as 01; the value itself
    // is passed on unchanged.
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month + 1, value.day,
                  value.hour, value.minute, value.second);
    TCS_ENTER("AOM_set_value_date", object, prop_name, shown);
    return set_date(object, prop_name, value);
}

int AOM_set_value_tag(tag_t object, const char *prop_name, tag_t value) {
    TCS_ENTER("AOM_set_value_tag", object, prop_name, value);
    return write_property(object, prop_name, tag_value(value));
}

int AOM_set_value_tags(tag_t object, const char *prop_name, int count, const tag_t *values) {
    TCS_ENTER("AOM_set_value_tags", object, prop_name, count);
    // Checked before the vector is built from the two pointers. A count of 0 with a null pointer
    // is accepted and writes an empty list.
    if (count < 0 || (count > 0 && !values)) return fail(err::bad_call);
    return set_tags(object, prop_name, std::vector<tag_t>(values, values + count));
}

int AOM_set_value_int(tag_t object, const char *prop_name, int value) {
    TCS_ENTER("AOM_set_value_int", object, prop_name, value);
    return write_property(object, prop_name, int_value(value));
}

int AOM_set_value_logical(tag_t object, const char *prop_name, logical value) {
    TCS_ENTER("AOM_set_value_logical", object, prop_name, value);
    return write_property(object, prop_name, logical_value(value));
}

int AOM_set_value_double(tag_t object, const char *prop_name, double value) {
    TCS_ENTER("AOM_set_value_double", object, prop_name, value);
    return write_property(object, prop_name, Value{Kind::real, false, {value}});
}

// The caller's buffer must have room for WSO_name_size_c characters and the closing zero.
int WSOM_ask_object_type(tag_t object, char type_name[WSO_name_size_c + 1]) {
    type_name[0] = '\0';
    TCS_ENTER("WSOM_ask_object_type", object);
    if (!find(object)) return fail(err::invalid_tag);
    copy_name(type_name, WSO_name_size_c, type_name_of(object));
    return ITK_ok;
}

int WSOM_ask_name(tag_t object, char name[WSO_name_size_c + 1]) {
    name[0] = '\0';
    TCS_ENTER("WSOM_ask_name", object);
    Value v;
    // An unsaved rename is returned here, unlike in display_of, which shows the saved name.
    if (int st = read_property(object, "object_name", Kind::text, false, v)) return st;
    copy_name(name, WSO_name_size_c, first_or<std::string>(v, ""));
    return ITK_ok;
}

}  // extern "C"
