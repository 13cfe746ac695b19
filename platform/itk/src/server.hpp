// Inside the server substitute: the state every API unit shares, and the
// helpers through which each API function enters the server (trace and
// fault injection) and hands memory to the caller.
#pragma once

#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <tcserver/host.hpp>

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

struct Property {
    Value stored;
    std::optional<Value> pending;  // set while locked, not yet saved
};

struct TypeInfo {
    std::string name;
    tag_t parent = NULLTAG;
    std::string class_name;
};

struct NamedReference {
    std::string name;
    int type;  // AE_reference_type_t
    tag_t referenced;
};

struct Object {
    tag_t tag = NULLTAG;
    tag_t type = NULLTAG;
    std::string reference;
    std::map<std::string, Property> properties;
    bool locked = false;
    tag_t owner = NULLTAG;
    std::optional<TypeInfo> type_info;  // only for objects that are types
    // Datasets: the files they reference by name, saved and unsaved.
    std::vector<NamedReference> named_references;
    std::optional<std::vector<NamedReference>> pending_named_references;
    std::vector<tag_t> later_revisions;  // of a dataset, oldest first
};

struct Relation {
    tag_t primary;
    tag_t relation_type;
    tag_t secondary;
};

struct Fault {
    std::string function;
    int remaining;
    int status;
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

struct Server {
    bool ready = false;  // built-in types installed
    std::vector<Object> objects;  // tag n lives at objects[n - 1]
    std::unordered_map<std::string, tag_t> by_reference;
    std::unordered_map<std::string, tag_t> types_by_name;
    std::vector<Relation> relations;

    std::unordered_map<void *, std::size_t> memory;
    std::size_t bad_frees = 0;

    std::vector<Fault> faults;
    bool tracing = false;
    std::vector<TraceEntry> trace;

    std::map<int, std::string> error_texts;
    std::vector<StoredError> errors;
    std::map<int, std::string> last_stored_text;  // by number, parameters filled in, kept when the stack is cleared

    std::string syslog_path;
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

    std::string volume_dir;               // where file objects keep their contents
    unsigned long files_named = 0;        // for unique new file names
    std::vector<std::unique_ptr<IMF_file_s>> file_descriptors;

    std::vector<ServiceArgument> service_arguments;  // of the service being called
    std::size_t next_service_argument = 0;

    // ---- workflows ----
    std::map<tag_t, std::vector<Attachment>> attachments;  // by task
};

Server &server();

// ---- entering an API function ----------------------------------------------
// Every API function starts with TCS_ENTER: the call is traced and, when a
// fault is armed for it, fails with the armed status (its error stored, its
// outputs left as the function cleared them before entering).
int enter(const char *function, const std::function<std::string()> &describe);

std::string describe_args();
template <typename T>
void describe_one(std::ostringstream &out, const T &value) { out << value; }
inline void describe_one(std::ostringstream &out, const char *value) {
    if (value) out << '"' << value << '"'; else out << "NULL";
}
inline void describe_one(std::ostringstream &out, char *value) { describe_one(out, (const char *)value); }
inline void describe_one(std::ostringstream &out, bool value) { out << (value ? "true" : "false"); }
// Only tags are passed to the trace as unsigned: "@12", so that a host can
// name the object (tag_t is unsigned int; counts and flags are int).
inline void describe_one(std::ostringstream &out, unsigned int tag) { out << '@' << tag; }
template <typename T, typename... Rest>
std::string describe_args(const T &first, const Rest &...rest) {
    std::ostringstream out;
    describe_one(out, first);
    ((out << ", ", describe_one(out, rest)), ...);
    return out.str();
}

#define TCS_ENTER0(fn)                                                                  \
    do {                                                                                \
        if (int tcs_status_ = ::tcs::enter(fn, [] { return std::string(); }))          \
            return tcs_status_;                                                         \
    } while (0)

#define TCS_ENTER(fn, ...)                                                              \
    do {                                                                                \
        if (int tcs_status_ = ::tcs::enter(fn, [&] { return ::tcs::describe_args(__VA_ARGS__); })) \
            return tcs_status_;                                                         \
    } while (0)

// Stores an error on the stack and returns its code, for failing calls.
int fail(int code, const std::string &s1 = {});
// Puts an error on the stack and tells the host.
void store_error(int severity, int code, const std::string &text);

// ---- events for the host ---------------------------------------------------------
inline bool listening() { return static_cast<bool>(server().listener); }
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
std::string stored_text(tag_t object, const std::string &name);
tag_t stored_tag(tag_t object, const std::string &name);
std::vector<tag_t> stored_tags(tag_t object, const std::string &name);
bool is_a(tag_t object, const std::string &type_name);

}  // namespace tcs
