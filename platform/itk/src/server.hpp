// Inside the server substitute: the state every API unit shares, and the
// helpers through which each API function enters the server (trace and
// fault injection) and hands memory to the caller.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tcserver/host.hpp>

#include "block_record.hpp"

#include <epm/epm.h>
#include <ict/ict_userservice.h>
#include <sa/imanfile.h>
#include <tccore/custom.h>
#include <tccore/method.h>

// An imported file's open descriptor, until IMF_close_file.
struct IMF_file_s {
    tag_t file;
    bool open;
};

namespace tcs {

// Both held small: a site holds many objects, and only few of them are
// types or have unsaved values.
struct Property {
    Value stored;
    std::unique_ptr<Value> pending;  // set while locked, not yet saved
};

struct TypeInfo {
    std::string name;
    tag_t parent = NULLTAG;
    std::string class_name;
    std::vector<std::pair<std::string, Value>> properties;  // every object of the type starts with these, empty
};

struct NamedReference {
    std::string name;
    int type;  // AE_reference_type_t
    tag_t referenced;
};

// What only a dataset holds: the files it references by name, saved and
// unsaved, and its later revisions.
struct DatasetParts {
    std::vector<NamedReference> named_references;
    std::optional<std::vector<NamedReference>> pending_named_references;
    std::vector<tag_t> later_revisions;  // oldest first
};

struct Object {
    tag_t tag = NULLTAG;
    tag_t type = NULLTAG;
    std::string reference;
    std::map<std::string, Property, std::less<>> properties;  // found by a name's view, without a copy of it
    bool locked = false;
    tag_t owner = NULLTAG;
    std::unique_ptr<TypeInfo> type_info;    // only for objects that are types
    std::unique_ptr<DatasetParts> dataset;  // only for datasets that have any
};

// The object's dataset parts, made when first asked for.
DatasetParts &dataset_parts(Object &object);

struct Relation {
    tag_t primary;
    tag_t relation_type;
    tag_t secondary;
};

// A revision's structure in one BOM view: its BOM view revision's lines.
struct Structure {
    tag_t view = NULLTAG;
    tag_t revision = NULLTAG;
    std::vector<BomOccurrence> lines;
};

// A line of an open window: the revision it shows (chosen by the window's
// revision rule), the structure it expands into, and the occurrence of its
// parent's structure that put it there (none for the top line). Children
// are made when first asked for.
struct BomLine {
    tag_t window = NULLTAG;
    tag_t item = NULLTAG;
    tag_t revision = NULLTAG;
    tag_t structure = NULLTAG;
    tag_t parent_structure = NULLTAG;
    std::size_t occurrence = 0;
    bool expanded = false;
    std::vector<tag_t> children;
};

struct BomWindow {
    tag_t top_line = NULLTAG;
    std::vector<tag_t> lines;
};

struct Fault {
    std::string function;
    int remaining;
    int status;
};

// The calls of each call site since the host began to count them (call_sites.cpp).
struct CallSiteCounts;
void note_call_site(CallSiteCounts &counts, const char *function, const void *caller);
struct CallSiteCountsDeleter {
    void operator()(CallSiteCounts *counts) const;
};

struct Handler {
    std::string name;
    std::string description;
    EPM_action_handler_t function;
};

struct Service {
    std::string name;
    USER_function_t function;
    std::vector<int> argument_types;
    int return_type;
};

struct Exit {
    std::string library;
    std::string exit_name;
    CUSTOM_EXIT_ftn_t function;
};

struct Method {
    int id;
    std::string type_name;
    std::string prop_name;
    std::string message;
    METHOD_function_t base = nullptr;
    std::vector<std::pair<int, METHOD_function_t>> actions;
};

// A saved query: one entry, matched against one property of the objects.
struct Query {
    std::string name, entry, property, type_name;
};

// A classification object: the object it classifies, its class and its
// attribute values in the class's order.
struct Classification {
    tag_t classified = NULLTAG;
    tag_t class_tag = NULLTAG;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct ClassificationClass {
    std::string id, name;
};

struct Server {
    bool ready = false;  // built-in types installed
    // Tag n lives at objects[n - 1], never moved; a removed object (a closed
    // window's line, a refused creation) is freed and its place left empty,
    // its tag never handed out again.
    std::deque<std::unique_ptr<Object>> objects;
    std::unordered_map<std::string, tag_t> by_reference;
    std::unordered_map<std::string, tag_t> types_by_name;
    tag_t bom_line_type = NULLTAG;                               // BOMLine's, once looked up (a type keeps its tag)
    std::unordered_map<tag_t, std::vector<Relation>> relations;  // by primary, in the order related

    BlockRecord memory;
    std::size_t bad_frees = 0;

    std::vector<Fault> faults;
    std::unique_ptr<CallSiteCounts, CallSiteCountsDeleter> call_sites;  // while the host counts them
    bool tracing = false;
    std::vector<TraceEntry> trace;

    std::map<int, std::string> error_texts;
    std::vector<StoredError> errors;
    std::map<int, std::string> last_stored_text;  // by number, parameters filled in, kept when the stack is cleared

    std::string syslog_path;
    FILE *syslog = nullptr;   // kept open from the first line on, as a server keeps its log
    std::string syslog_held;  // lines written since the log was last flushed
    std::function<void(const Event &)> listener;

    tag_t user = NULLTAG;
    tag_t group = NULLTAG;
    tag_t group_member = NULLTAG;
    bool application_bypass = false;
    bool itk_bypass = false;

    std::vector<PreferenceEntry> preferences;
    int search_scope = 0;

    std::vector<Exit> exits;
    std::vector<Handler> handlers;
    std::vector<Service> services;
    std::vector<Method> methods;
    std::vector<MethodAction> withheld_methods;                    // those the site's types lack
    std::map<std::pair<tag_t, std::string>, tag_t> property_tags;  // by object and property
    std::unordered_map<tag_t, std::pair<tag_t, std::string>> properties_of_tags;

    // ---- saved queries and classification ----
    std::vector<Query> queries;
    std::unordered_map<tag_t, std::size_t> query_tags;          // query object -> queries[i]
    std::unordered_map<tag_t, ClassificationClass> classes;     // by class tag
    std::unordered_map<tag_t, Classification> classifications;  // by classification object
    std::unordered_map<tag_t, tag_t> classification_of;         // classified object -> its classification

    std::string volume_dir;         // where file objects keep their contents
    unsigned long files_named = 0;  // for unique new file names
    std::vector<std::unique_ptr<IMF_file_s>> file_descriptors;

    std::vector<ServiceArgument> service_arguments;  // of the service being called
    std::size_t next_service_argument = 0;

    // ---- workflows ----
    std::map<tag_t, std::vector<Attachment>> attachments;  // by task

    // ---- structures and BOM windows ----
    std::unordered_map<tag_t, Structure> structures;                // by BOM view revision
    std::unordered_map<tag_t, std::vector<tag_t>> view_structures;  // a BOM view's revisions, in the order made
    std::map<tag_t, BomWindow> bom_windows;                         // the open ones
    std::unordered_map<tag_t, BomLine> bom_lines;                   // of open windows
};

Server &server();

// The host's calls that run library code flush the system log when they
// return (core.cpp has the other times it is flushed).
struct SyslogFlushedOnReturn {
    SyslogFlushedOnReturn() = default;
    SyslogFlushedOnReturn(const SyslogFlushedOnReturn &) = delete;
    SyslogFlushedOnReturn &operator=(const SyslogFlushedOnReturn &) = delete;
    ~SyslogFlushedOnReturn() { flush_syslog(); }
};

// ---- entering an API function ----------------------------------------------
// Every API function starts with TCS_ENTER: the call is traced, its call
// site noted when the host counts them, and, when a fault is armed for it,
// fails with the armed status (its error stored, its outputs left as the
// function cleared them before entering).
// `arguments` is null when no one traces or listens: the key arguments are
// written out only for someone who reads them. `caller` is the exported
// function's return address: the place in the calling module that made the
// call (call_sites.cpp).
int enter_call(const char *function, const std::string *arguments, const void *caller);
bool observed();
template <typename Describe>
int enter(const char *function, const void *caller, const Describe &describe) {
    if (!observed()) return enter_call(function, nullptr, caller);
    std::string arguments = describe();
    return enter_call(function, &arguments, caller);
}

std::string describe_args();
template <typename T>
void describe_one(std::ostringstream &out, const T &value) {
    out << value;
}
inline void describe_one(std::ostringstream &out, const char *value) {
    if (value)
        out << '"' << value << '"';
    else
        out << "NULL";
}
inline void describe_one(std::ostringstream &out, char *value) {
    describe_one(out, (const char *)value);
}
inline void describe_one(std::ostringstream &out, bool value) {
    out << (value ? "true" : "false");
}
// Only tags are passed to the trace as unsigned: "@12", so that a host can
// name the object (tag_t is unsigned int; counts and flags are int).
inline void describe_one(std::ostringstream &out, unsigned int tag) {
    out << '@' << tag;
}
template <typename T, typename... Rest>
std::string describe_args(const T &first, const Rest &...rest) {
    std::ostringstream out;
    describe_one(out, first);
    ((out << ", ", describe_one(out, rest)), ...);
    return out.str();
}

#define TCS_ENTER0(fn)                                                                                     \
    do {                                                                                                   \
        if (int tcs_status_ = ::tcs::enter(fn, __builtin_return_address(0), [] { return std::string(); })) \
            return tcs_status_;                                                                            \
    } while (0)

#define TCS_ENTER(fn, ...)                                                                                        \
    do {                                                                                                          \
        if (int tcs_status_ =                                                                                     \
                ::tcs::enter(fn, __builtin_return_address(0), [&] { return ::tcs::describe_args(__VA_ARGS__); })) \
            return tcs_status_;                                                                                   \
    } while (0)

// Stores an error on the stack and returns its code, for failing calls.
int fail(int code, const std::string &s1 = {});
// Puts an error on the stack and tells the host.
void store_error(int severity, int code, const std::string &text);

// ---- events for the host ---------------------------------------------------------
inline bool listening() {
    return static_cast<bool>(server().listener);
}
inline void emit(const Event &event) {
    if (server().listener) server().listener(event);
}
void emit_object_event(Event::Kind kind, tag_t object);

// ---- memory handed to the caller ----------------------------------------------
void *allocate(std::size_t size);
char *copy_text(const std::string &text);
// An array of texts in one block: the caller frees it with one MEM_free.
char **copy_texts(const std::vector<std::string> &texts);
tag_t *copy_tags(const std::vector<tag_t> &tags);
// Copies into a fixed platform buffer of `capacity` characters plus the zero,
// never cutting a double-byte character in two.
void copy_name(char *destination, std::size_t capacity, const std::string &source);

// ---- objects ------------------------------------------------------------------------
Object *find(tag_t tag);
tag_t new_object(tag_t type, const std::string &reference);
std::string gbk_error_text(int code);
void install_builtin_types();

// ---- stored values, for the units that answer from them --------------------------------
// Empty, NULLTAG, no tags or the null date when the object lacks the property
// or holds another kind of value there.
std::string stored_text(tag_t object, std::string_view name);
tag_t stored_tag(tag_t object, std::string_view name);
std::vector<tag_t> stored_tags(tag_t object, std::string_view name);
// The first or the last of the tags the object holds in the list `name`;
// NULLTAG when it holds none.
tag_t first_stored_tag(tag_t object, std::string_view name);
tag_t last_stored_tag(tag_t object, std::string_view name);
bool is_a(tag_t object, const std::string &type_name);

// ---- methods (methods.cpp) ------------------------------------------------------------
// The tag that stands for the object's property in a method's message.
tag_t tag_of_property(tag_t object, const std::string &name);
// Runs the post-actions of `message` on the object's type and its ancestors
// (on property `prop`, or on the type itself when `prop` is empty), from the
// most general type down, in the order added; the first failing action's
// status is returned and the rest are not run.
int run_post_actions(tag_t object, const std::string &prop, const char *message, ...);
// The base method registered for a property message of the object's type,
// or of any property of the type ("" as the property name); null when none.
METHOD_function_t property_base_method(tag_t object, std::string_view prop, std::string_view message);
int call_method(METHOD_function_t function, tag_t object, const char *prop, ...);
bool has_post_actions(tag_t object, const std::string &prop, const std::string &message);
// A property message's post-actions get the property's tag first; the tag
// is made only when some action is there to get it.
template <typename... Args>
int run_property_post_actions(tag_t object, const std::string &prop, const char *message, Args... args) {
    if (!has_post_actions(object, prop, message)) return ITK_ok;
    return run_post_actions(object, prop, message, tag_of_property(object, prop), args...);
}

// ---- items (items.cpp) ------------------------------------------------------------
// What an object answers from what it is when no value is stored: a
// workspace object's display string ("ID-NAME" for an item, "ID/REV-NAME"
// for a revision, its name otherwise) and a revision's item id.
bool derived_value(tag_t object, const std::string &name, Value &out);
// Takes an object out of the site: it is found by no tag and no reference,
// and what it held is freed.
void remove_object(tag_t object);

// ---- BOM lines, whose properties the window answers (boms.cpp) ----------------------
// The BOMLine type, and whether the object is of it.
tag_t bom_line_type();
bool is_bom_line(const Object &object);
// The line's value of a bl_* property (or "wastage"); fails as a read does.
int bom_line_value(tag_t line, std::string_view name, Value &out);
// The line's text of a bl_* property (or "wastage") in place, for a reader
// that copies it once; null, with nothing stored, for a property that is no
// text of a line or an object that is no open window's line.
const std::string *bom_line_text(tag_t line, std::string_view name);

}  // namespace tcs
