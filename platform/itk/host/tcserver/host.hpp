// The host's side of the server substitute: what tcsim and the tests use to
// build a site, drive the server and look at what happened. Extension code
// never includes this; it sees only the platform's C headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <unidefs.h>

namespace tcs {

// Statuses the substitute itself returns, with built-in texts that the
// site's error definitions may override.
namespace err {
constexpr int invalid_tag = 515001;
constexpr int no_such_property = 515002;
constexpr int not_locked = 515003;
constexpr int wrong_value_type = 515004;
constexpr int not_found = 515005;
constexpr int bad_argument = 515006;
constexpr int no_more_arguments = 515007;
constexpr int bad_date = 515008;
constexpr int bad_call = 515009;
constexpr int preference_not_found = 1700;
constexpr int duplicate_item_id = 515010;
}  // namespace err

// Forget everything: objects, registries, errors, faults, trace, memory.
void reset();

// ---- output ---------------------------------------------------------------
// The system log is a file of its own; empty path: lines are discarded.
// Its lines are held in memory and written out together: whenever one of
// the calls below that runs library code (run_exits, run_handler,
// call_service, the *_as_client calls) returns, when 64 KiB have gathered,
// when the log is closed (set_syslog_path, reset) and at the process's
// exit. A host that calls a library's function itself (a library's entry)
// flushes the log after it with flush_syslog. A process that dies loses the
// lines written since the last flush, never more than 64 KiB of them; the
// file keeps every line before them, in order.
void set_syslog_path(const std::string &path);
void flush_syslog();

// ---- platform memory ------------------------------------------------------
struct MemoryReport {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    std::size_t bad_frees = 0;  // MEM_free of something the platform never handed out
};
MemoryReport memory_outstanding();

// ---- fault injection and call trace -----------------------------------------
// The nth call of `function` from now (1 = the next one) fails with `status`.
void arm_fault(const std::string &function, int nth, int status);
void clear_faults();
std::size_t faults_pending();

// From count_call_sites(true) on, every API call is noted by its call site:
// the place in a module that made it, the exported function's return
// address as the module's file name and the offset in it, the same in every
// process whatever address the module was loaded at. A call made as a
// function's last act (a tail call) returns to that function's caller and
// is noted there. The calls are counted per function from then on, as
// arm_fault counts them, and held per call site: its first and last nth
// call of the function and how many calls it made, so that a run of a
// million calls holds one entry per place in the code. false, or reset(),
// forgets them.
struct CallSite {
    std::string function;
    std::string module;         // "libbqxe_itk.so"; "?" when no module holds the address
    std::uintptr_t offset = 0;  // in the module; the address itself for "?"
    int first_nth = 0, last_nth = 0;
    std::size_t calls = 0;
};
void count_call_sites(bool on);
// In the order of each site's first call.
std::vector<CallSite> call_sites();

struct TraceEntry {
    std::string function;
    std::string arguments;    // key arguments, as written in a call
    int injected_status = 0;  // non-zero when an armed fault made the call fail
};
void set_tracing(bool on);
const std::vector<TraceEntry> &trace();
void clear_trace();
// Calls of `function` in the trace.
std::size_t trace_count(const std::string &function);

// ---- error stack --------------------------------------------------------------
void define_error_text(int code, const std::string &text);
struct StoredError {
    int severity;
    int code;
    std::string text;
};
std::vector<StoredError> stored_errors();
void clear_stored_errors();

// ---- types and objects ------------------------------------------------------------
enum class Kind { text, date, tag, integer, logical, real };
using Scalar = std::variant<std::string, date_t, tag_t, int, bool, double>;
struct Value {
    Kind kind = Kind::text;
    bool list = false;
    std::vector<Scalar> items;
};
Value text_value(const std::string &s);
Value text_list_value(const std::vector<std::string> &items);
Value date_value(const date_t &d);
Value tag_value(tag_t t);
Value tag_list_value(const std::vector<tag_t> &tags);
Value int_value(int i);
Value logical_value(bool b);

// Defines a type; `class_name` empty means the parent's class. Returns the type's tag.
tag_t define_type(const std::string &name, const std::string &parent, const std::string &class_name);
tag_t find_type(const std::string &name);
// Every object made of the type or a type below it from now on has the
// property, holding no value yet, of this kind.
void declare_type_property(const std::string &type_name, const std::string &property, Kind kind, bool list);
bool type_is_a(tag_t type, const std::string &ancestor_name);

tag_t create_object(const std::string &type_name, const std::string &reference = {});
// Stores a value (as saved), creating the property when it does not exist.
void put_property(tag_t object, const std::string &name, const Value &value);
std::optional<Value> stored_property(tag_t object, const std::string &name);
std::optional<Value> unsaved_property(tag_t object, const std::string &name);
bool is_locked(tag_t object);
void set_owner(tag_t object, tag_t user);

tag_t find_object(const std::string &reference);
std::string reference_of(tag_t object);
std::string type_name_of(tag_t object);
std::vector<tag_t> all_objects();
std::vector<std::string> property_names(tag_t object);

void add_relation(tag_t primary, const std::string &relation_type, tag_t secondary);

// ---- datasets and files --------------------------------------------------------------
// File objects keep their contents in the volume folder, under unique names.
void set_volume_dir(const std::string &path);
// A file object holding a copy of `source`, shown to users as `original_name`;
// NULLTAG when the source cannot be read.
tag_t create_file(const std::string &source, const std::string &original_name);
std::string file_path(tag_t file);  // in the volume
std::string original_file_name(tag_t file);
struct NamedReferenceView {
    std::string name;
    int type;  // AE_reference_type_t
    tag_t file;
};
void add_named_reference(tag_t dataset, const std::string &name, int type, tag_t file);  // as saved
std::vector<NamedReferenceView> named_references(tag_t dataset);                         // as saved
std::optional<std::vector<NamedReferenceView>> unsaved_named_references(tag_t dataset);
// A later revision of `dataset`; AE_ask_dataset_latest_rev answers the last one added.
void add_dataset_revision(tag_t dataset, tag_t revision);

// ---- what happened, as it happens ------------------------------------------------
// The host hears of every API call and of every change the libraries make
// through the API at the moment it is made, so that it keeps its record of a
// run in one place. Texts are the server's (GBK).
struct Event {
    enum class Kind {
        call,              // function entered: function, text = its key arguments, code = injected status or 0
        print,             // TC_printf, which cannot fail: function, text = its format
        property_set,      // object, name; before = the value readers saw, after = the new, unsaved value
        object_saved,      // object: its unsaved values are stored now
        changes_dropped,   // object: its unsaved values are gone (a refresh or an unlock)
        lock_taken,        // object
        lock_released,     // object
        references_saved,  // a dataset's named references as saved now: references_before, references_after
        window_opened,     // object: a BOM window made
        window_closed,     // object: a BOM window closed, its lines gone
        error_stored,      // code, text (parameters filled in)
        syslog_line,       // text, as written
        names_compared,    // tc_strcasecmp: name = the first text, text = the second
    };
    explicit Event(Kind k) : kind(k) {}
    Kind kind;
    std::string function;
    tag_t object = NULLTAG;
    std::string name;
    std::optional<Value> before, after;
    std::vector<NamedReferenceView> references_before, references_after;
    int code = 0;
    int severity = 0;  // of a stored error
    std::string text;
};
// One listener at a time; an empty function stops the events. reset() drops it.
void set_event_listener(std::function<void(const Event &)> listener);

// ---- people and session ---------------------------------------------------------
tag_t create_group(const std::string &name);
tag_t create_user(const std::string &user_id, const std::string &person_name, const std::vector<tag_t> &groups);
// Makes `user` the session's user, acting in `group`. False when not a member.
bool login(tag_t user, tag_t group);
tag_t logged_in_user();
tag_t logged_in_group();
bool application_bypass();
bool itk_bypass();

// ---- preferences ----------------------------------------------------------------------
enum class Scope { user = 1, role = 2, group = 3, site = 4 };
void define_preference(const std::string &name, Scope scope, const std::vector<std::string> &values);
struct PreferenceEntry {
    std::string name;
    Scope scope;
    std::vector<std::string> values;
};
std::vector<PreferenceEntry> preferences();
int search_scope();

// ---- registries and calling into the libraries ------------------------------------------
struct ExitCall {
    std::string library;
    std::string exit_name;
    int status;
    int decision;
};
// Runs every exit registered under `exit_name`, in registration order.
std::vector<ExitCall> run_exits(const std::string &exit_name);

std::vector<std::string> handler_names();
bool has_handler(const std::string &name);
// Runs a registered action handler; nullopt when no handler has that name.
std::optional<int> run_handler(const std::string &name, tag_t task, const std::vector<std::string> &arguments);

using ServiceArgument = std::variant<tag_t, std::string, int>;
std::vector<std::string> service_names();
bool has_service(const std::string &name);
std::optional<int> call_service(const std::string &name, const std::vector<ServiceArgument> &arguments);

struct MethodAction {
    std::string type_name;
    std::string prop_name;  // empty for a type method
    std::string message;
    int action_type;  // METHOD_action_type_t; -1 for a property's base method
};
std::vector<MethodAction> method_actions();

// ==== items, workflows and dates ==============================================

// ---- dates ------------------------------------------------------------------------
// The forms ITK_string_to_date reads (see fclasses/tc_date.h); false for any other text.
bool parse_date(const std::string &text, date_t &date);
// "2026-03-05 08:04:09"; the null date gives the empty text.
std::string format_date(const date_t &date);
bool is_null_date(const date_t &date);

// ---- items and revisions ------------------------------------------------------------
// An item of `type_name` (a type below Item), referred to by its id.
tag_t create_item(const std::string &type_name, const std::string &item_id, const std::string &name);
// A revision of `item`, referred to as "ITEM/REV". It starts with no release
// status and the null "creation_date" (put_property sets one).
tag_t create_revision(tag_t item, const std::string &type_name, const std::string &rev_id, const std::string &name);
std::vector<tag_t> revisions_of(tag_t item);
// Releases `revision` with a new status of this name, listed last in its
// "release_status_list"; returns the status.
tag_t add_release_status(tag_t revision, const std::string &name);
std::vector<tag_t> release_statuses_of(tag_t revision);
// The secondary objects of `primary` under the relation type, in the order related.
std::vector<tag_t> secondary_objects(tag_t primary, const std::string &relation_type);
tag_t owner_of(tag_t object);
tag_t group_member(tag_t user, tag_t group);

// ---- units of measure ----------------------------------------------------------------
// A unit of measure, referred to as "unit:SYMBOL".
tag_t create_unit_of_measure(const std::string &symbol);
void set_unit_of_measure(tag_t item, tag_t unit);
tag_t unit_of_measure(tag_t item);  // NULLTAG when the item has none
std::string unit_symbol(tag_t unit);

// ---- structures -------------------------------------------------------------------------
// A BOM view of `item` (a type below PSBOMView); the item lists it in "bom_view_tags".
tag_t create_bom_view(tag_t item, const std::string &type_name, const std::string &reference);
// The structure of `revision` in `view` (a type below PSBOMViewRevision); the
// revision lists it in "structure_revisions".
tag_t create_bom_view_revision(tag_t view, tag_t revision, const std::string &type_name, const std::string &reference);
// One line of a structure: the child item (a window shows the revision its
// rule chooses) and the occurrence's values, as the line properties give them.
struct BomOccurrence {
    tag_t item = NULLTAG;
    std::string quantity;     // bl_quantity; empty: none given
    std::string sequence_no;  // bl_sequence_no
    std::string wastage;      // wastage
};
void add_bom_line(tag_t bom_view_revision, const BomOccurrence &line);
std::vector<BomOccurrence> bom_lines_of(tag_t bom_view_revision);
std::vector<tag_t> bom_views_of(tag_t item);
std::vector<tag_t> bom_view_revisions_of(tag_t revision);
tag_t bom_view_of(tag_t bom_view_revision);  // NULLTAG for anything else
// The BOM windows made and not closed yet, in the order made.
std::vector<tag_t> open_bom_windows();

// ---- workflows ------------------------------------------------------------------------
// A job and its root task, which carries the job's name and is referred to by it.
// Returns the root task.
tag_t create_job(const std::string &name);
tag_t root_task_of_job(tag_t job);
// A sub-task of `parent`, referred to by the parent's reference, "/" and its name.
tag_t create_task(tag_t parent, const std::string &type_name, const std::string &name);
std::vector<tag_t> sub_tasks_of(tag_t task);

// A sign-off of `member` (member_type: SIGNOFF_TYPE_t), attached to `task`.
struct SignoffData {
    tag_t member = NULLTAG;
    int member_type = 0;
    int decision = 0;  // CR_signoff_decision_t
    std::string comment;
    date_t decision_date{};
};
tag_t create_signoff(tag_t task, const SignoffData &signoff, const std::string &reference = {});
SignoffData signoff_of(tag_t signoff);

struct Attachment {
    tag_t object;
    int type;  // EPM_target_attachment, EPM_signoff_attachment, ...
};
// Targets and references belong to the job: attach them to the root task.
void add_attachment(tag_t task, tag_t object, int attachment_type);
std::vector<Attachment> attachments_of(tag_t task);

// ==== methods, saved queries and classification ====================================

// ---- methods ------------------------------------------------------------------------
// Every type has the methods of its messages (ITEM_create on Item,
// BOMWindow_save on BOMWindow, the PROP_* messages on every property);
// a withheld one is not found, as on a site whose type lacks it. An empty
// `prop_name` withholds a type method.
void withhold_method(const std::string &type_name, const std::string &prop_name, const std::string &message);

// What a client does, with the methods the libraries hooked running as the
// server runs them. Each returns the operation's status: a failing action
// fails the operation.

// Creates the item and its revision with `properties` on the item, then
// runs the post-actions of ITEM_create. A refused creation leaves nothing
// behind: the item and its revision are taken out again.
struct ItemCreation {
    std::string type_name, item_id, name, rev_id;
    std::vector<std::pair<std::string, Value>> properties;
};
int create_item_as_client(const ItemCreation &creation, tag_t *item);

// Locks the object, sets the property (its set message's post-actions run
// after the value is set), saves when that succeeded, refreshes otherwise,
// and releases the lock. `value` is a tag list or a date.
int set_property_as_client(tag_t object, const std::string &name, const Value &value);

// The property's text as a client asks it: through the property's base
// method when a library registered one (nullopt when the method gave no
// value), the stored value otherwise.
int ask_property_as_client(tag_t object, const std::string &name, std::optional<std::string> &value);

// Opens a window on the revision's first structure, saves it (running the
// post-actions of BOMWindow_save) and closes it. bad_call when the revision
// has no structure.
int save_bom_window_as_client(tag_t revision);

// ---- saved queries -------------------------------------------------------------------
// A query with one entry: it finds the objects of `type_name` (or below)
// whose property holds the entry's value, as a single text or in a list,
// compared byte for byte, in the order the objects were made.
void define_query(const std::string &name, const std::string &entry, const std::string &property,
                  const std::string &type_name);

// ---- classification -------------------------------------------------------------------
tag_t define_classification_class(const std::string &class_id, const std::string &name);
// Classifies `object` in the class of that id; attribute names and values in order.
tag_t classify(tag_t object, const std::string &class_id,
               const std::vector<std::pair<std::string, std::string>> &attributes);
tag_t classification_object(tag_t object);  // NULLTAG when not classified

}  // namespace tcs
