// Workflows: a job and its tree of tasks, the attachments of each task and
// the sign-offs that reviewers leave on a review's "perform-signoffs" task.
// A task's place in the tree lives in its properties (parent_task,
// child_tasks); attachments are kept per task beside the object table.
#include <epm/cr.h>
#include <epm/epm.h>

#include "server.hpp"

namespace tcs {

namespace {

// Builds what job roots and sub-tasks have in common. Only the upward link is set here: the new
// task names its parent, but the parent's child_tasks is untouched, so create_task must add the
// downward link itself. NULLTAG as parent makes the task a root, which is where root_of stops.
tag_t new_task(const std::string &type_name, const std::string &reference, const std::string &name, tag_t parent) {
    tag_t task = create_object(type_name, reference);
    put_property(task, "object_name", text_value(name));
    put_property(task, "parent_task", tag_value(parent));
    put_property(task, "child_tasks", tag_list_value({}));
    put_property(task, "creation_date", date_value(date_t{}));
    put_property(task, "last_mod_date", date_value(date_t{}));
    return task;
}

// A property that is missing, of another kind or without items reads as 0, so a caller cannot tell
// an absent value from a stored 0. The kind is tested before std::get, which would throw on a
// mismatch.
int stored_int(tag_t object, const std::string &name) {
    auto v = stored_property(object, name);
    return v && v->kind == Kind::integer && !v->items.empty() ? std::get<int>(v->items[0]) : 0;
}

// Falls back to a zeroed date_t under the same conditions as stored_int falls back to 0.
date_t stored_date(tag_t object, const std::string &name) {
    auto v = stored_property(object, name);
    return v && v->kind == Kind::date && !v->items.empty() ? std::get<date_t>(v->items[0]) : date_t{};
}

// Climbs until a task has no parent; a root comes back as itself. The loop has no other end, so
// parent_task links must never form a cycle.
tag_t root_of(tag_t task) {
    while (tag_t parent = stored_tag(task, "parent_task")) task = parent;
    return task;
}

// Targets and references are the job's, whichever of its tasks is asked.
bool belongs_to_job(int attachment_type) {
    // Any other type, sign-offs included, stays with the very task it was attached to.
    return attachment_type == EPM_target_attachment || attachment_type == EPM_reference_attachment;
}

}  // namespace

// Returns the root task, not the job. The job points to its root through root_task, while nothing
// written here leads from the root back to the job.
tag_t create_job(const std::string &name) {
    tag_t job = create_object("EPMJob");
    tag_t root = new_task("EPMTask", name, name, NULLTAG);
    put_property(job, "object_name", text_value(name));
    put_property(job, "root_task", tag_value(root));
    return root;
}

tag_t root_task_of_job(tag_t job) {
    return stored_tag(job, "root_task");
}

tag_t create_task(tag_t parent, const std::string &type_name, const std::string &name) {
    // The reference is a path: under a parent whose reference is "Change", a task named "Review"
    // gets "Change/Review".
    tag_t task = new_task(type_name, reference_of(parent) + "/" + name, name, parent);
    // The child list is read, extended and stored whole. Appending keeps creation order, which is
    // the order EPM_ask_sub_tasks reports and EPM_ask_sub_task searches.
    std::vector<tag_t> children = stored_tags(parent, "child_tasks");
    children.push_back(task);
    put_property(parent, "child_tasks", tag_list_value(children));
    return task;
}

std::vector<tag_t> sub_tasks_of(tag_t task) {
    return stored_tags(task, "child_tasks");
}

// The property names and kinds written here must match those signoff_of reads, since a mismatch
// there yields a default instead of an error.
tag_t create_signoff(tag_t task, const SignoffData &signoff, const std::string &reference) {
    tag_t object = create_object("Signoff", reference);
    put_property(object, "group_member", tag_value(signoff.member));
    put_property(object, "member_type", int_value(signoff.member_type));
    put_property(object, "decision", int_value(signoff.decision));
    put_property(object, "comments", text_value(signoff.comment));
    put_property(object, "decision_date", date_value(signoff.decision_date));
    // The sign-off hangs on the given task alone, and EPM_ask_attachments does not look for
    // sign-offs on parents or children.
    add_attachment(task, object, EPM_signoff_attachment);
    return object;
}

SignoffData signoff_of(tag_t signoff) {
    SignoffData data;
    data.member = stored_tag(signoff, "group_member");
    data.member_type = stored_int(signoff, "member_type");
    data.decision = stored_int(signoff, "decision");
    data.comment = stored_text(signoff, "comments");
    data.decision_date = stored_date(signoff, "decision_date");
    return data;
}

// Attachments keep the order they were added in, and the same object may appear twice. Nothing is
// redirected to the root here, so targets and references must be added to the root task for
// EPM_ask_attachments to find them.
void add_attachment(tag_t task, tag_t object, int attachment_type) {
    server().attachments[task].push_back({object, attachment_type});
}

std::vector<Attachment> attachments_of(tag_t task) {
    // Looking up with find avoids creating an empty entry for a task that has none. The result is
    // a copy, so later additions do not disturb a caller walking it.
    auto it = server().attachments.find(task);
    return it == server().attachments.end() ? std::vector<Attachment>() : it->second;
}

}  // namespace tcs

using namespace tcs;

extern "C" {

int EPM_ask_root_task(tag_t task, tag_t *root_task) {
    *root_task = NULLTAG;
    TCS_ENTER("EPM_ask_root_task", task);
    // The output is already NULLTAG by now, so a refused tag leaves the caller with a defined
    // value; the other calls below preset their outputs in the same way.
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    *root_task = root_of(task);
    return ITK_ok;
}

int EPM_ask_sub_tasks(tag_t task, int *count, tag_t **sub_tasks) {
    *count = 0;
    *sub_tasks = nullptr;
    TCS_ENTER("EPM_ask_sub_tasks", task);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    std::vector<tag_t> children = sub_tasks_of(task);
    *count = static_cast<int>(children.size());
    *sub_tasks = copy_tags(children);
    return ITK_ok;
}

// A task without a sub-task of that name answers NULLTAG, which is no error.
int EPM_ask_sub_task(tag_t task, const char *name, tag_t *sub_task) {
    *sub_task = NULLTAG;
    TCS_ENTER("EPM_ask_sub_task", task, name);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    // Needed before the loop, because comparing a std::string with a null pointer is undefined.
    if (!name) return fail(err::bad_call);
    // Only direct children are searched, by exact name with letter case. If two share a name, the
    // one created first wins.
    for (tag_t child : sub_tasks_of(task))
        if (stored_text(child, "object_name") == name) {
            *sub_task = child;
            break;
        }
    return ITK_ok;
}

// A root task answers NULLTAG with ITK_ok, so callers can climb the tree until they get NULLTAG.
int EPM_ask_parent_task(tag_t task, tag_t *parent_task) {
    *parent_task = NULLTAG;
    TCS_ENTER("EPM_ask_parent_task", task);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    *parent_task = stored_tag(task, "parent_task");
    return ITK_ok;
}

// The caller's buffer must have room for WSO_name_size_c characters and the terminator; the limit
// handed to copy_name leaves the terminator out.
int EPM_ask_name(tag_t task, char name[WSO_name_size_c + 1]) {
    name[0] = '\0';
    TCS_ENTER("EPM_ask_name", task);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    copy_name(name, WSO_name_size_c, stored_text(task, "object_name"));
    return ITK_ok;
}

int EPM_ask_attachments(tag_t task, int attachment_type, int *count, tag_t **attachments) {
    *count = 0;
    *attachments = nullptr;
    TCS_ENTER("EPM_ask_attachments", task, attachment_type);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    // Asked for targets, a sub-task "Review" answers with the root's list; asked for sign-offs, it
    // answers with its own.
    tag_t holder = belongs_to_job(attachment_type) ? root_of(task) : task;
    std::vector<tag_t> found;
    for (const Attachment &a : attachments_of(holder))
        if (a.type == attachment_type) found.push_back(a.object);
    *count = static_cast<int>(found.size());
    *attachments = copy_tags(found);
    return ITK_ok;
}

// The task's own attachments of every type, with their types beside them.
int EPM_ask_all_attachments(tag_t task, int *count, tag_t **attachments, int **attachment_types) {
    *count = 0;
    *attachments = nullptr;
    *attachment_types = nullptr;
    TCS_ENTER("EPM_ask_all_attachments", task);
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    // No step up to the root here: a sub-task does not list the job's targets, though
    // EPM_ask_attachments would return them for the same task.
    std::vector<Attachment> own = attachments_of(task);
    std::vector<tag_t> objects;
    // The two arrays are separate blocks that run in parallel: entry i of the types belongs to
    // entry i of the attachments.
    int *types = static_cast<int *>(allocate(own.size() * sizeof(int)));
    for (std::size_t i = 0; i < own.size(); ++i) {
        objects.push_back(own[i].object);
        types[i] = own[i].type;
    }
    *count = static_cast<int>(own.size());
    *attachments = copy_tags(objects);
    *attachment_types = types;
    return ITK_ok;
}

int EPM_ask_signoff_member(tag_t signoff, tag_t *member, SIGNOFF_TYPE_t *member_type) {
    *member = NULLTAG;
    *member_type = SIGNOFF_GROUPMEMBER;
    TCS_ENTER("EPM_ask_signoff_member", signoff);
    if (!is_a(signoff, "Signoff")) return fail(err::invalid_tag);
    SignoffData data = signoff_of(signoff);
    *member = data.member;
    *member_type = static_cast<SIGNOFF_TYPE_t>(data.member_type);
    return ITK_ok;
}

// The responsible party of a task is its owner on this server.
int EPM_ask_responsible_party(tag_t task, tag_t *responsible_party) {
    *responsible_party = NULLTAG;
    TCS_ENTER("EPM_ask_responsible_party", task);
    // This check must stay ahead of the owner's lookup, which dereferences what find returns
    // without testing it.
    if (!is_a(task, "EPMTask")) return fail(err::invalid_tag);
    *responsible_party = find(task)->owner;
    return ITK_ok;
}

int CR_ask_signoff_decision(tag_t signoff, CR_signoff_decision_t *decision, char comments[CR_comment_size_c + 1],
                            date_t *decision_date) {
    *decision = CR_no_decision;
    comments[0] = '\0';
    *decision_date = date_t{};
    TCS_ENTER("CR_ask_signoff_decision", signoff);
    if (!is_a(signoff, "Signoff")) return fail(err::invalid_tag);
    // A sign-off without a stored decision date gives the zeroed date_t, the same value a refused
    // call leaves.
    SignoffData data = signoff_of(signoff);
    *decision = static_cast<CR_signoff_decision_t>(data.decision);
    // The comment goes into a fixed buffer, bounded by CR_comment_size_c with the terminator's
    // place on top.
    copy_name(comments, CR_comment_size_c, data.comment);
    *decision_date = data.decision_date;
    return ITK_ok;
}

}  // extern "C"
