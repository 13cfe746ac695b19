// Items, revisions with their master forms, further objects and workflows of
// a scenario's site: the strict reader, the building into the server, and
// the reading back for state.json. References follow the scenario format:
// an item by its id, a revision as "ITEM/REV", a form or object by its "id",
// a task by its path from the workflow's name ("job1/审核/perform-signoffs").
#include "site/objects.hpp"

#include <cctype>
#include <map>
#include <set>

#include <epm/cr.h>
#include <epm/epm.h>

#include "charset.hpp"
#include "json_node.hpp"

namespace tcsim {

namespace {

// ---- reading ----------------------------------------------------------------------

std::string to_gbk(const std::string &utf8) {
    // Conversion goes one way, at the point where a text leaves the reader. Checks against Names
    // are made on the UTF-8 form, so converting earlier would break the lookups for non-ASCII
    // references.
    std::string gbk;
    utf8_to_gbk(utf8, gbk);
    return gbk;
}

// Every reference names one object; the GBK form is what the server keeps.
std::string claim(const Node &place, Names &names, const std::string &reference) {
    // Items, revisions, forms, objects, signoffs with an id, workflows and tasks all share this
    // one set, so an item "A1" and a form "A1" collide, and so do revision "A1/01" and a task "01"
    // under a workflow "A1". The set keeps UTF-8, and the caller gets the GBK form back.
    if (!names.objects.insert(reference).second) place.fail("\"" + reference + "\" names two objects of the site");
    return to_gbk(reference);
}

// An empty result means that no owner was given, and set_owner later leaves such an object alone.
// The id is looked up in UTF-8 but returned in GBK, ready for the "user:" reference built from it.
std::string read_owner(const Node &node, const Names &names) {
    if (!node.has("owner")) return {};
    Node owner = node.at("owner");
    std::string user_id = owner.nonempty_text();
    if (!names.user_groups.count(user_id)) owner.fail("unknown user \"" + user_id + "\"");
    return owner.gbk();
}

// Type names are kept as written, like the site's own types.
std::string read_type(const Node &type, const Names &names) {
    // A type passes if the scenario declares it or the server already has it. The name is not
    // converted to GBK, so it must be used as it stands in later calls.
    std::string name = type.nonempty_text();
    if (!names.types.count(name) && !tcs::find_type(name)) type.fail("unknown type \"" + name + "\"");
    return name;
}

// The fallback is returned without the check that a written type goes through, so it has to name a
// type the server can create.
std::string read_type_or(const Node &node, const Names &names, const char *fallback) {
    return node.has("type") ? read_type(node.at("type"), names) : fallback;
}

std::string read_name(const Node &node) { return node.has("name") ? node.at("name").gbk() : std::string(); }

// Exactly "2026-03-05 08:04:09" or "2026-03-05", place by place.
bool has_site_date_form(const std::string &text) {
    static const std::string form = "dddd-dd-dd dd:dd:dd";
    // The length test comes first because it bounds the index into form: a text of 10 characters
    // is compared with the date part, one of 19 with the whole pattern. "2026-3-5" has 8
    // characters and is refused here.
    if (text.size() != 10 && text.size() != form.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
    return true;
}

// The empty text is no date.
date_t read_date(const Node &node) {
    std::string text = node.text();
    date_t date{};
    // An empty text gives the same zeroed date_t as a missing key does in read_optional_date, so
    // the two cannot be told apart afterwards.
    if (text.empty()) return date;
    // The shape is tested before parsing, so parse_date sees nothing but the two accepted layouts.
    // "2026-13-05" has the right shape, for example, and is left for parse_date to judge.
    if (!has_site_date_form(text) || !tcs::parse_date(text, date))
        node.fail(node.where() + " must be a date written as 2026-03-05 08:04:09 or 2026-03-05");
    return date;
}

date_t read_optional_date(const Node &node, const char *key) {
    return node.has(key) ? read_date(node.at(key)) : date_t{};
}

// A text, a whole number, or {"date": "2026-03-05 08:04:09"}.
tcs::Value read_value(const Node &node) {
    // The kind of the JSON value picks the kind of the stored value: "5" in quotes becomes a text,
    // 5 an integer. Dates need the object form because a plain string would be taken as text.
    // Anything else, such as an array or a boolean, falls through to the failure, which must not
    // return since no value follows it.
    if (node.is_string()) return tcs::text_value(node.gbk());
    if (node.is_integer()) return tcs::int_value(node.integer());
    if (node.is_object()) {
        node.only_keys({"date"});
        return tcs::date_value(read_date(node.at("date")));
    }
    node.fail(node.where() + " must be a text, a whole number or {\"date\": \"2026-03-05 08:04:09\"}");
}

std::vector<PropertySpec> read_properties(const Node &node) {
    std::vector<PropertySpec> out;
    if (!node.has("properties")) return out;
    for (auto &[name, value] : node.at("properties").members()) {
        // put_properties writes the name first and these properties after it, so an "object_name"
        // let through here would overwrite the value given as "name".
        if (name == "object_name") value.fail("the name of an object is given as \"name\"");
        out.push_back({to_gbk(name), read_value(value)});
    }
    return out;
}

FormSpec read_form(const Node &node, Names &names) {
    node.only_keys({"id", "type", "name", "owner", "properties"});
    FormSpec f;
    // The id is required, unlike the type, because the form is created under this reference and
    // shown by it in the state.
    f.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    f.type = read_type_or(node, names, "ItemRevision Master");
    f.name = read_name(node);
    f.owner = read_owner(node, names);
    f.properties = read_properties(node);
    return f;
}

RevisionSpec read_revision(const Node &node, const std::string &item_id, Names &names) {
    node.only_keys({"rev", "type", "name", "owner", "master_form"});
    RevisionSpec r;
    Node rev = node.at("rev");
    r.rev = rev.gbk();
    // The revision is claimed under its full reference, so "01" may occur under many items but
    // once per item: item "A1" with revision "01" claims "A1/01". The converted result is dropped
    // because the spec stores the bare revision id, already taken above.
    claim(rev, names, item_id + "/" + rev.nonempty_text());
    r.type = read_type_or(node, names, "ItemRevision");
    r.name = read_name(node);
    r.owner = read_owner(node, names);
    if (node.has("master_form")) {
        r.has_master_form = true;
        r.master_form = read_form(node.at("master_form"), names);
    }
    return r;
}

void read_items(const Node &node, SiteObjects &objects, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"item_id", "type", "name", "owner", "revisions"});
        ItemSpec entry;
        Node id = item.at("item_id");
        // Two forms of the id are needed: this UTF-8 one goes on to read_revision to build the
        // revision references, while claim returns the GBK one kept in the spec.
        std::string item_id = id.nonempty_text();
        entry.item_id = claim(id, names, item_id);
        entry.type = read_type_or(item, names, "Item");
        entry.name = read_name(item);
        entry.owner = read_owner(item, names);
        if (item.has("revisions"))
            for (const Node &rev : item.at("revisions").items())
                entry.revisions.push_back(read_revision(rev, item_id, names));
        objects.items.push_back(entry);
    }
}

void read_objects(const Node &node, SiteObjects &objects, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"id", "type", "name", "owner", "properties"});
        ObjectSpec entry;
        entry.id = claim(item.at("id"), names, item.at("id").nonempty_text());
        // There is no default type here, in contrast to items, revisions and forms: an object
        // without "type" is refused.
        entry.type = read_type(item.at("type"), names);
        entry.name = read_name(item);
        entry.owner = read_owner(item, names);
        entry.properties = read_properties(item);
        objects.objects.push_back(entry);
    }
}

// Maps a word of the scenario to its constant. On an unknown word the message lists the accepted
// ones in the map's sorted order, for example "approve, none, reject" for a decision. The
// comparison is exact, including case.
template <typename T>
T read_choice(const Node &node, const std::map<std::string, T> &choices) {
    std::string text = node.text();
    auto it = choices.find(text);
    if (it != choices.end()) return it->second;
    std::string list;
    for (auto &c : choices) list += (list.empty() ? "" : ", ") + c.first;
    node.fail(node.where() + " must be one of " + list);
}

SignoffSpec read_signoff(const Node &node, Names &names) {
    node.only_keys({"id", "member", "member_type", "decision", "comment", "decision_date"});
    SignoffSpec s;
    // The id is optional. A signoff without one claims nothing, keeps an empty id through
    // building, and is shown without "id" in the state.
    if (node.has("id")) s.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    Node member = node.at("member");
    member.only_keys({"user", "group"});
    std::string user = member.at("user").nonempty_text();
    std::string group = member.at("group").nonempty_text();
    // The user has to be known before the group can be tested, since the groups are held per user.
    // Both lookups use the UTF-8 texts; the GBK forms are taken once the pair is accepted.
    auto found = names.user_groups.find(user);
    if (found == names.user_groups.end()) member.at("user").fail("unknown user \"" + user + "\"");
    if (!found->second.count(group))
        member.at("group").fail("user \"" + user + "\" is not a member of group \"" + group + "\"");
    s.user = member.at("user").gbk();
    s.group = member.at("group").gbk();
    if (node.has("member_type"))
        s.member_type = read_choice<int>(
            node.at("member_type"), {{"group_member", SIGNOFF_GROUPMEMBER}, {"resource_pool", SIGNOFF_RESOURCEPOOL}});
    if (node.has("decision"))
        s.decision = read_choice<int>(
            node.at("decision"),
            {{"none", CR_no_decision}, {"approve", CR_approve_decision}, {"reject", CR_reject_decision}});
    if (node.has("comment")) s.comment = node.at("comment").gbk();
    s.decision_date = read_optional_date(node, "decision_date");
    return s;
}

// Declared ahead because read_task and read_task_fields call each other to walk the task tree. A
// workflow's root enters at read_task_fields directly, as its name and type are handled by
// read_workflows.
void read_task_fields(const Node &node, TaskSpec &task, const std::string &path, Names &names);

TaskSpec read_task(const Node &node, const std::string &parent_path, Names &names) {
    node.only_keys({"name", "type", "owner", "creation_date", "last_mod_date", "tasks", "signoffs"});
    TaskSpec task;
    Node name = node.at("name");
    task.name = name.gbk();
    // The path grows by one name per level, so sub-task "perform-signoffs" of "审核" in "job1"
    // claims "job1/审核/perform-signoffs". Equal task names are therefore allowed under different
    // parents but not side by side.
    std::string path = parent_path + "/" + name.nonempty_text();
    claim(name, names, path);
    task.type = read_type_or(node, names, "EPMTask");
    read_task_fields(node, task, path, names);
    return task;
}

void read_task_fields(const Node &node, TaskSpec &task, const std::string &path, Names &names) {
    task.owner = read_owner(node, names);
    task.creation_date = read_optional_date(node, "creation_date");
    task.last_mod_date = read_optional_date(node, "last_mod_date");
    if (node.has("tasks"))
        for (const Node &sub : node.at("tasks").items()) task.tasks.push_back(read_task(sub, path, names));
    if (node.has("signoffs"))
        for (const Node &s : node.at("signoffs").items()) task.signoffs.push_back(read_signoff(s, names));
}

void read_workflows(const Node &node, SiteObjects &objects, Names &names) {
    std::vector<std::pair<Node, std::string>> targets;  // checked once every task is known
    for (const Node &item : node.items()) {
        // The root task is described by the workflow entry itself. "type" and "signoffs" are not
        // among the keys, so the root's type is fixed and signoffs can be given on the tasks below
        // it, not on the root.
        item.only_keys({"name", "owner", "creation_date", "last_mod_date", "targets", "tasks"});
        WorkflowSpec wf;
        Node name = item.at("name");
        std::string path = name.nonempty_text();
        claim(name, names, path);
        wf.root.name = name.gbk();
        wf.root.type = "EPMTask";
        read_task_fields(item, wf.root, path, names);
        if (item.has("targets"))
            for (const Node &target : item.at("targets").items()) {
                // The node is kept with the reference so that a failure found after the loop still
                // points at the place in the scenario. The spec gets the GBK form, while the later
                // check needs this UTF-8 one.
                targets.emplace_back(target, target.nonempty_text());
                wf.targets.push_back(to_gbk(targets.back().second));
            }
        objects.workflows.push_back(wf);
    }
    // A target may name a task of its own workflow or of another one, and those paths are claimed
    // while the loop above runs. Checking inside that loop would refuse references to names not
    // read yet.
    for (auto &[place, reference] : targets)
        if (!names.objects.count(reference)) place.fail("\"" + reference + "\" names no object of the site");
}

// ---- building -------------------------------------------------------------------------

tag_t user_of(const std::string &user_id) { return tcs::find_object("user:" + user_id); }

void set_owner(tag_t object, const std::string &owner) {
    // Looking up the owner relies on the site's users being in the server already, since user_of
    // searches by reference and creates nothing.
    if (!owner.empty()) tcs::set_owner(object, user_of(owner));
}

void put_properties(tag_t object, const std::string &name, const std::vector<PropertySpec> &properties) {
    tcs::put_property(object, "object_name", tcs::text_value(name));
    for (const PropertySpec &p : properties) tcs::put_property(object, p.name, p.value);
}

// Builds one task and then its sub-tasks, depth first and in scenario order. The task itself must
// exist already: the root comes from create_job, the others from create_task just before the
// recursive call. Dates left out of the scenario are stored too, as zeroed date_t values.
void build_task(tag_t task, const TaskSpec &entry) {
    set_owner(task, entry.owner);
    tcs::put_property(task, "creation_date", tcs::date_value(entry.creation_date));
    tcs::put_property(task, "last_mod_date", tcs::date_value(entry.last_mod_date));
    for (const SignoffSpec &s : entry.signoffs) {
        tcs::SignoffData data;
        // The scenario names a user and a group, but a signoff points to the membership that joins
        // them. read_signoff has checked that the user belongs to the group.
        data.member = tcs::group_member(user_of(s.user), tcs::find_object("group:" + s.group));
        data.member_type = s.member_type;
        data.decision = s.decision;
        data.comment = s.comment;
        data.decision_date = s.decision_date;
        tcs::create_signoff(task, data, s.id);
    }
    for (const TaskSpec &sub : entry.tasks) build_task(tcs::create_task(task, sub.type, sub.name), sub);
}

// ---- reading back -------------------------------------------------------------------------

std::string text_of(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::text || v->list || v->items.empty()) return {};
    return gbk_to_utf8(std::get<std::string>(v->items[0]));
}

tag_t tag_of(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::tag || v->list || v->items.empty()) return NULLTAG;
    return std::get<tag_t>(v->items[0]);
}

date_t date_of(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::date || v->items.empty()) return date_t{};
    return std::get<date_t>(v->items[0]);
}

bool is_a(tag_t object, const char *type) { return tcs::type_is_a(tcs::find_type(tcs::type_name_of(object)), type); }

// Tries the alternatives of the scalar in turn, with double as the remaining one. Dates come out
// as {"date": ...}, the form read_value accepts, so that they stay distinct from texts. References
// come out as {"tag": ...}, which has no counterpart in read_value.
Json::Value scalar_json(const tcs::Scalar &item) {
    if (auto s = std::get_if<std::string>(&item)) return gbk_to_utf8(*s);
    if (auto d = std::get_if<date_t>(&item)) {
        Json::Value date;
        date["date"] = tcs::format_date(*d);
        return date;
    }
    if (auto t = std::get_if<tag_t>(&item)) {
        Json::Value tag;
        tag["tag"] = gbk_to_utf8(tcs::reference_of(*t));
        return tag;
    }
    if (auto i = std::get_if<int>(&item)) return *i;
    if (auto b = std::get_if<bool>(&item)) return *b;
    return std::get<double>(item);
}

Json::Value value_json(const tcs::Value &v) {
    // A single value without content becomes null, whereas an empty list becomes []. A list of one
    // item stays an array, so the state shows whether the property holds a list.
    if (!v.list) return v.items.empty() ? Json::Value() : scalar_json(v.items[0]);
    Json::Value list(Json::arrayValue);
    for (const tcs::Scalar &item : v.items) list.append(scalar_json(item));
    return list;
}

void add_owner(Json::Value &out, tag_t object) {
    // NULLTAG is zero, so an object without an owner gets no "owner" key at all.
    if (tag_t owner = tcs::owner_of(object)) out["owner"] = text_of(owner, "user_id");
}

// The stored values, and beside them what was set and never saved.
void add_properties(Json::Value &out, tag_t object) {
    // Both start as JSON objects so that an object without stored properties shows "properties" as
    // {} and not as null. A property can appear in both, with the stored value in one and the
    // pending value in the other; "unsaved" and "locked" are left out when they do not apply.
    Json::Value stored(Json::objectValue), unsaved(Json::objectValue);
    for (const std::string &name : tcs::property_names(object)) {
        if (name == "object_name") continue;
        if (auto v = tcs::stored_property(object, name)) stored[gbk_to_utf8(name)] = value_json(*v);
        if (auto v = tcs::unsaved_property(object, name)) unsaved[gbk_to_utf8(name)] = value_json(*v);
    }
    out["properties"] = stored;
    if (!unsaved.empty()) out["unsaved"] = unsaved;
    if (tcs::is_locked(object)) out["locked"] = true;
}

Json::Value object_json(tag_t object, const char *id_key) {
    Json::Value out;
    out[id_key] = gbk_to_utf8(tcs::reference_of(object));
    out["type"] = tcs::type_name_of(object);
    out["name"] = text_of(object, "object_name");
    add_owner(out, object);
    add_properties(out, object);
    return out;
}

// Builds the item with its revisions nested inside, and records in shown the master forms it has
// printed. The caller uses that set to keep those forms out of the list of further objects.
Json::Value item_json(tag_t item, std::set<tag_t> &shown) {
    Json::Value out;
    out["item_id"] = text_of(item, "item_id");
    out["type"] = tcs::type_name_of(item);
    out["name"] = text_of(item, "object_name");
    add_owner(out, item);
    out["revisions"] = Json::Value(Json::arrayValue);
    for (tag_t revision : tcs::revisions_of(item)) {
        Json::Value rev;
        rev["rev"] = text_of(revision, "item_revision_id");
        rev["type"] = tcs::type_name_of(revision);
        rev["name"] = text_of(revision, "object_name");
        add_owner(rev, revision);
        // This is the relation that build_site_objects creates between revision and form. The
        // first form found is shown under the revision; a further one is not added to shown.
        std::vector<tag_t> forms = tcs::secondary_objects(revision, "IMAN_master_form");
        if (!forms.empty()) {
            rev["master_form"] = object_json(forms[0], "id");
            shown.insert(forms[0]);
        }
        out["revisions"].append(rev);
    }
    return out;
}

const char *decision_name(int decision) {
    switch (decision) {
    case CR_approve_decision: return "approve";
    case CR_reject_decision: return "reject";
    // CR_no_decision ends here together with any value other than approve and reject.
    default: return "none";
    }
}

Json::Value signoff_json(tag_t signoff) {
    tcs::SignoffData data = tcs::signoff_of(signoff);
    Json::Value out;
    std::string id = tcs::reference_of(signoff);
    if (!id.empty()) out["id"] = gbk_to_utf8(id);
    // The member is an object that refers to its user and group by tag, so each name takes two
    // steps: follow the tag, then read the text from the object it points to.
    out["member"]["user"] = text_of(tag_of(data.member, "user"), "user_id");
    out["member"]["group"] = text_of(tag_of(data.member, "group"), "name");
    out["member_type"] = data.member_type == SIGNOFF_RESOURCEPOOL ? "resource_pool" : "group_member";
    out["decision"] = decision_name(data.decision);
    out["comment"] = gbk_to_utf8(data.comment);
    out["decision_date"] = tcs::format_date(data.decision_date);
    return out;
}

// Shared by the root and the tasks below it. It calls itself for the sub-tasks and ends at a task
// that has none. Attachments of other types are skipped here; "signoffs" and "tasks" are written
// when they have content.
void add_task_fields(Json::Value &out, tag_t task) {
    add_owner(out, task);
    out["creation_date"] = tcs::format_date(date_of(task, "creation_date"));
    out["last_mod_date"] = tcs::format_date(date_of(task, "last_mod_date"));
    Json::Value signoffs(Json::arrayValue);
    for (const tcs::Attachment &a : tcs::attachments_of(task))
        if (a.type == EPM_signoff_attachment) signoffs.append(signoff_json(a.object));
    if (!signoffs.empty()) out["signoffs"] = signoffs;
    Json::Value tasks(Json::arrayValue);
    for (tag_t sub : tcs::sub_tasks_of(task)) {
        Json::Value t;
        t["name"] = text_of(sub, "object_name");
        t["type"] = tcs::type_name_of(sub);
        add_task_fields(t, sub);
        tasks.append(t);
    }
    if (!tasks.empty()) out["tasks"] = tasks;
}

Json::Value workflow_json(tag_t job) {
    // A workflow's name, dates, owner and targets are read from its root task, not from the job
    // object, matching the way they were built. "targets" is written even when empty.
    tag_t root = tcs::root_task_of_job(job);
    Json::Value out;
    out["name"] = text_of(root, "object_name");
    Json::Value targets(Json::arrayValue);
    for (const tcs::Attachment &a : tcs::attachments_of(root))
        if (a.type == EPM_target_attachment) targets.append(gbk_to_utf8(tcs::reference_of(a.object)));
    add_task_fields(out, root);
    out["targets"] = targets;
    return out;
}

// Objects that no other part of the state shows, and that a scenario can name.
bool shown_elsewhere(tag_t object) {
    // Objects of these types do not go into "objects". Forms are not in the list, because a form
    // that is no revision's master form must still be shown; those already printed are kept out by
    // the caller's shown set.
    static const char *const kinds[] = {"Item", "ItemRevision", "EPMTask", "EPMJob", "Signoff", "Dataset",
                                        "ImanFile", "User", "Group", "Person", "GroupMember", "ImanType"};
    // Without a reference a scenario could not name the object, so it is left out of the list as
    // if it were shown.
    if (tcs::reference_of(object).empty()) return true;
    for (const char *kind : kinds)
        if (is_a(object, kind)) return true;
    return false;
}

}  // namespace

void read_site_objects(const Node &site, SiteObjects &objects, Names &names) {
    // Workflows are read last because their targets are checked against the names that items and
    // objects have claimed by then.
    if (site.has("items")) read_items(site.at("items"), objects, names);
    if (site.has("objects")) read_objects(site.at("objects"), objects, names);
    if (site.has("workflows")) read_workflows(site.at("workflows"), objects, names);
}

// Creates everything in dependency order: items with their revisions and forms, then further
// objects, then workflows, whose targets are looked up among what exists. It expects specs
// accepted by read_site_objects and repeats none of its checks.
void build_site_objects(const SiteObjects &objects) {
    for (const ItemSpec &item : objects.items) {
        tag_t item_tag = tcs::create_item(item.type, item.item_id, item.name);
        set_owner(item_tag, item.owner);
        for (const RevisionSpec &rev : item.revisions) {
            tag_t revision = tcs::create_revision(item_tag, rev.type, rev.rev, rev.name);
            set_owner(revision, rev.owner);
            if (!rev.has_master_form) continue;
            const FormSpec &f = rev.master_form;
            tag_t form = tcs::create_object(f.type, f.id);
            put_properties(form, f.name, f.properties);
            set_owner(form, f.owner);
            tcs::add_relation(revision, "IMAN_master_form", form);
        }
    }
    for (const ObjectSpec &o : objects.objects) {
        tag_t object = tcs::create_object(o.type, o.id);
        put_properties(object, o.name, o.properties);
        set_owner(object, o.owner);
    }
    for (const WorkflowSpec &wf : objects.workflows) {
        tag_t root = tcs::create_job(wf.root.name);
        // The tasks are built before the targets are attached, so that a target naming a task of
        // this same workflow can be found.
        build_task(root, wf.root);
        for (const std::string &target : wf.targets)
            tcs::add_attachment(root, tcs::find_object(target), EPM_target_attachment);
    }
}

void site_objects_state(Json::Value &site) {
    Json::Value items(Json::arrayValue), objects(Json::arrayValue), workflows(Json::arrayValue);
    // Two passes are needed: the first fills shown while printing the items, the second consults
    // it. In a single pass, a master form that came before its item in all_objects would be listed
    // a second time under "objects".
    std::set<tag_t> shown;
    for (tag_t object : tcs::all_objects())
        if (is_a(object, "Item")) items.append(item_json(object, shown));
    for (tag_t object : tcs::all_objects()) {
        if (is_a(object, "EPMJob")) workflows.append(workflow_json(object));
        else if (!shown.count(object) && !shown_elsewhere(object)) objects.append(object_json(object, "id"));
    }
    if (!items.empty()) site["items"] = items;
    if (!objects.empty()) site["objects"] = objects;
    if (!workflows.empty()) site["workflows"] = workflows;
}

// Makes the reader of the unnamed namespace available to other files, so that property values
// given elsewhere follow the same rules.
tcs::Value read_property_value(const Node &node) { return read_value(node); }

Json::Value property_value_json(const tcs::Value &value) { return value_json(value); }

}  // namespace tcsim
