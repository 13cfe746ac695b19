// Workflows with their tasks, sign-offs and targets: the strict reader, the
// building into the server, and the reading back for state.json. A task is
// referred to by its path from the workflow's name ("job1/审核/perform-signoffs").
#include "site/workflows.hpp"

#include <cctype>
#include <map>

#include <epm/cr.h>
#include <epm/epm.h>

#include "charset.hpp"
#include "findings.hpp"
#include "json_node.hpp"
#include "site/values.hpp"

namespace tcsim {

namespace {

// ---- reading ----------------------------------------------------------------------

date_t read_optional_date(const Node &node, const char *key) {
    // An absent key gives the same zeroed date that read_date gives for the empty text.
    return node.has(key) ? read_date(node.at(key)) : date_t{};
}

// Turns a word into its constant by looking it up in the map. The map is sorted, so a refusal
// lists the words alphabetically: for a decision, "approve, none, reject".
template <typename T>
T read_choice(const Node &node, const std::map<std::string, T> &choices) {
    std::string text = node.text();
    auto it = choices.find(text);
    if (it != choices.end()) return it->second;
    std::string list;
    for (auto &c : choices) list += (list.empty() ? "" : ", ") + c.first;
    node.fail(node.where() + " must be one of " + list);
}

// Reads one sign-off. Its user must be known and its group must be one of that user's groups; both
// are checked in UTF-8, the form names is keyed by, and only then stored in GBK.
SignoffSpec read_signoff(const Node &node, Names &names) {
    node.only_keys({"id", "member", "member_type", "decision", "comment", "decision_date"});
    SignoffSpec s;
    // The id is optional, but it shares one set with the references of objects and tasks, so it
    // may not repeat any of those.
    if (node.has("id")) s.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    Node member = node.at("member");
    member.only_keys({"user", "group"});
    std::string user = member.at("user").nonempty_text();
    std::string group = member.at("group").nonempty_text();
    auto found = names.user_groups.find(user);
    // This test must come before found->second is used below, since an unknown user leaves the
    // iterator at the end.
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

// Declared ahead because read_task and read_task_fields call each other, once for each level of
// sub-tasks.
void read_task_fields(const Node &node, TaskSpec &task, const std::string &path, Names &names);

// Reads a sub-task and, through read_task_fields, all that lies below it. The path grows by one
// name at each level: the parent path "job1" and the name "审核" give "job1/审核".
TaskSpec read_task(const Node &node, const std::string &parent_path, Names &names) {
    node.only_keys({"name", "type", "owner", "creation_date", "last_mod_date", "tasks", "signoffs"});
    TaskSpec task;
    Node name = node.at("name");
    task.name = name.gbk();
    std::string path = parent_path + "/" + name.nonempty_text();
    // Called only to register the path, so the GBK copy it returns is dropped. Two sub-tasks of
    // one parent with the same name are refused here, since their paths are equal.
    claim(name, names, path);
    task.type = read_type_or(node, names, "EPMTask");
    read_task_fields(node, task, path, names);
    return task;
}

// The part that a workflow's root and its sub-tasks have in common. Name, type and path differ
// between the two, so the callers settle them first; the path is passed on as the parent path of
// the sub-tasks.
void read_task_fields(const Node &node, TaskSpec &task, const std::string &path, Names &names) {
    task.at = node.position();
    task.owner = read_owner(node, names);
    task.creation_date = read_optional_date(node, "creation_date");
    task.last_mod_date = read_optional_date(node, "last_mod_date");
    if (node.has("tasks"))
        for (const Node &sub : node.at("tasks").items()) task.tasks.push_back(read_task(sub, path, names));
    if (node.has("signoffs"))
        for (const Node &s : node.at("signoffs").items()) task.signoffs.push_back(read_signoff(s, names));
}

// ---- building -------------------------------------------------------------------------

void build_task(tag_t task, const TaskSpec &entry) {
    set_owner(task, entry.owner);
    tcs::put_property(task, "creation_date", tcs::date_value(entry.creation_date));
    tcs::put_property(task, "last_mod_date", tcs::date_value(entry.last_mod_date));
    for (const SignoffSpec &s : entry.signoffs) {
        tcs::SignoffData data;
        // The member is found from the user and the group together, so both must be in the server
        // before workflows are built.
        data.member = tcs::group_member(user_of(s.user), tcs::find_object("group:" + s.group));
        data.member_type = s.member_type;
        data.decision = s.decision;
        data.comment = s.comment;
        data.decision_date = s.decision_date;
        tcs::create_signoff(task, data, s.id);
    }
    // The sub-task is created under its parent first, and its new tag is what the recursion fills;
    // siblings are created in the order they were read.
    for (const TaskSpec &sub : entry.tasks) build_task(tcs::create_task(task, sub.type, sub.name), sub);
}

// ---- reading back -------------------------------------------------------------------------

tag_t tag_of(tag_t object, const char *name) {
    // As in text_of, whatever is not a single tag gives the null value, here NULLTAG, instead of
    // letting std::get throw.
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::tag || v->list || v->items.empty()) return NULLTAG;
    return std::get<tag_t>(v->items[0]);
}

date_t date_of(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    if (!v || v->kind != tcs::Kind::date || v->items.empty()) return date_t{};
    return std::get<date_t>(v->items[0]);
}

// A value other than approve and reject, CR_no_decision included, is shown as "none".
const char *decision_name(int decision) {
    switch (decision) {
    case CR_approve_decision: return "approve";
    case CR_reject_decision: return "reject";
    default: return "none";
    }
}

// Writes the keys that read_signoff accepts, so the two must change together. The user and the
// group are reached in two steps: from the member to the object its property refers to, then to
// that object's id or name.
Json::Value signoff_json(tag_t signoff) {
    tcs::SignoffData data = tcs::signoff_of(signoff);
    Json::Value out;
    std::string id = tcs::reference_of(signoff);
    if (!id.empty()) out["id"] = gbk_to_utf8(id);
    out["member"]["user"] = text_of(tag_of(data.member, "user"), "user_id");
    out["member"]["group"] = text_of(tag_of(data.member, "group"), "name");
    out["member_type"] = data.member_type == SIGNOFF_RESOURCEPOOL ? "resource_pool" : "group_member";
    out["decision"] = decision_name(data.decision);
    out["comment"] = gbk_to_utf8(data.comment);
    out["decision_date"] = tcs::format_date(data.decision_date);
    return out;
}

// The counterpart of read_task_fields, recursing through the sub-tasks. The two dates are written
// for every task, while "signoffs" and "tasks" appear only when they have entries.
void add_task_fields(Json::Value &out, tag_t task) {
    add_owner(out, task);
    out["creation_date"] = tcs::format_date(date_of(task, "creation_date"));
    out["last_mod_date"] = tcs::format_date(date_of(task, "last_mod_date"));
    Json::Value signoffs(Json::arrayValue);
    // Sign-offs share the attachment list with other kinds, such as the root's targets, so the
    // type decides which are shown here.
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

// A workflow is shown through its root task, which supplies the name, the dates and the targets.
// "targets" is written even when empty, unlike "signoffs" and "tasks".
Json::Value workflow_json(tag_t job) {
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

}  // namespace

namespace {

// Compares without regard to case, so "Perform-Signoffs" matches too. Only the given name is
// lowered, so the expected text must stay in lower case.
bool is_signoff_task_name(const std::string &name) {
    static const std::string expected = "perform-signoffs";
    if (name.size() != expected.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != expected[i]) return false;
    return true;
}

// Adds a finding for each task in this tree that still carries sign-offs. It does not judge places
// itself: the caller first removes from its copy whatever is read or is handled elsewhere.
void warn_unread(const TaskSpec &task, const std::string &path, std::vector<Finding> &findings) {
    if (!task.signoffs.empty())
        findings.push_back({task.at, true,
                            "the sign-offs of task \"" + gbk_to_utf8(path) +
                                "\" are not read: the sign-off history takes them from the \"perform-signoffs\" "
                                "sub-task of a task directly under the workflow (or from such a task itself)"});
    for (const TaskSpec &sub : task.tasks) warn_unread(sub, path + "/" + sub.name, findings);
}

}  // namespace

// Sign-offs count as read in two places: on a task directly under the workflow that is itself
// named perform-signoffs, and on a "perform-signoffs" sub-task of another such task. With
// "job1/审核/perform-signoffs" nothing is reported, but sign-offs on "job1", on "job1/审核" or one
// level deeper are.
void check_signoff_places(const SiteObjects &objects, std::vector<Finding> &findings) {
    for (const WorkflowSpec &wf : objects.workflows) {
        // A copy without sub-tasks keeps warn_unread to the root's own sign-offs; the sub-tasks
        // need the finer rules below and would otherwise be reported wrongly.
        TaskSpec root = wf.root;
        root.tasks.clear();
        warn_unread(root, wf.root.name, findings);
        for (const TaskSpec &top : wf.root.tasks) {
            std::string path = wf.root.name + "/" + top.name;
            bool read_itself = is_signoff_task_name(top.name);
            TaskSpec unread = top;
            unread.tasks.clear();
            if (!read_itself) warn_unread(unread, path, findings);
            for (const TaskSpec &sub : top.tasks) {
                // Under a task that is read itself, a further "perform-signoffs" is not read. The
                // name must match exactly here, whereas case is ignored for the task above it.
                bool read_here = !read_itself && sub.name == "perform-signoffs";
                TaskSpec rest = sub;
                // Only the sign-offs are removed and the sub-tasks stay, so that sign-offs below
                // this task are still reported.
                if (read_here) rest.signoffs.clear();
                warn_unread(rest, path + "/" + sub.name, findings);
            }
        }
    }
}

void read_workflows(const Node &node, std::vector<WorkflowSpec> &workflows, Names &names) {
    std::vector<std::pair<Node, std::string>> targets;  // checked once every task is known
    for (const Node &item : node.items()) {
        item.only_keys({"name", "owner", "creation_date", "last_mod_date", "targets", "tasks"});
        WorkflowSpec wf;
        Node name = item.at("name");
        std::string path = name.nonempty_text();
        claim(name, names, path);
        wf.root.name = name.gbk();
        // "type" is not among the keys a workflow accepts, so its root task has this fixed type.
        wf.root.type = "EPMTask";
        read_task_fields(item, wf.root, path, names);
        if (item.has("targets"))
            for (const Node &target : item.at("targets").items()) {
                // The UTF-8 text is kept beside its node for the check after the loop, which
                // compares with names.objects and reports at the target's own place; the workflow
                // itself gets the GBK form.
                targets.emplace_back(target, target.nonempty_text());
                wf.targets.push_back(to_gbk(targets.back().second));
            }
        workflows.push_back(wf);
    }
    for (auto &[place, reference] : targets)
        if (!names.objects.count(reference)) place.fail("\"" + reference + "\" names no object of the site");
}

void build_workflows(const std::vector<WorkflowSpec> &workflows) {
    for (const WorkflowSpec &wf : workflows) {
        // The tag returned here serves as the root task, which build_task fills like any other.
        tag_t root = tcs::create_job(wf.root.name);
        build_task(root, wf.root);
        // Targets follow build_task, so one that names a task of this same workflow is looked up
        // after that task was created.
        for (const std::string &target : wf.targets)
            tcs::add_attachment(root, tcs::find_object(target), EPM_target_attachment);
    }
}

void workflows_state(Json::Value &site) {
    Json::Value workflows(Json::arrayValue);
    for (tag_t object : tcs::all_objects())
        if (is_a(object, "EPMJob")) workflows.append(workflow_json(object));
    if (!workflows.empty()) site["workflows"] = workflows;
}

}  // namespace tcsim
