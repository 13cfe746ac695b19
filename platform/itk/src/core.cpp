// The substitute's own machinery: the one server instance, entering an API
// function (trace, fault injection), the error stack, platform memory with
// its accounting, the system log and the console print routine.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tc/emh.h>
#include <tc/tc.h>

#include "server.hpp"

namespace tcs {

Server &server() {
    static Server instance;
    if (!instance.ready) {
        instance.ready = true;
        install_builtin_types();
    }
    return instance;
}

static const std::map<int, std::string> &builtin_error_texts() {
    static const std::map<int, std::string> texts = {
        {err::invalid_tag, "The object tag is not valid."},
        {err::no_such_property, "The object has no property named %1$."},
        {err::not_locked, "The object must be locked before it is modified or saved."},
        {err::wrong_value_type, "The property %1$ does not hold values of this kind."},
        {err::not_found, "Nothing named %1$ was found."},
        {err::bad_argument, "The argument %1$ is not of the form -name=value."},
        {err::no_more_arguments, "The user service has no further argument of this kind."},
        {err::bad_date, "The text %1$ is not a date in the expected format."},
        {err::bad_call, "The call was made with an argument that is not allowed."},
        {err::preference_not_found, "The preference %1$ is not defined."},
        {err::duplicate_item_id, "An item with the id %1$ exists already."},
    };
    return texts;
}

std::string gbk_error_text(int code) {
    const Server &s = server();
    auto site = s.error_texts.find(code);
    if (site != s.error_texts.end()) return site->second;
    auto builtin = builtin_error_texts().find(code);
    return builtin != builtin_error_texts().end() ? builtin->second : std::string();
}

static bool has_error_text(int code) {
    return server().error_texts.count(code) || builtin_error_texts().count(code);
}

static std::string substitute_parameter(std::string text, const std::string &s1) {
    const std::string mark = "%1$";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + s1.size()))
        text.replace(at, mark.size(), s1);
    return text;
}

void store_error(int severity, int code, const std::string &text) {
    server().errors.push_back({severity, code, text});
    server().last_stored_text[code] = text;
    Event e{Event::Kind::error_stored};
    e.code = code;
    e.severity = severity;
    e.text = text;
    emit(e);
}

int fail(int code, const std::string &s1) {
    store_error(EMH_severity_error, code, substitute_parameter(gbk_error_text(code), s1));
    return code;
}

void emit_object_event(Event::Kind kind, tag_t object) {
    if (!listening()) return;
    Event e{kind};
    e.object = object;
    emit(e);
}

void set_event_listener(std::function<void(const Event &)> listener) {
    server().listener = std::move(listener);
}

bool observed() {
    return server().tracing || listening();
}

int enter_call(const char *function, const std::string *arguments, const void *caller) {
    Server &s = server();
    if (s.call_sites) note_call_site(*s.call_sites, function, caller);
    // Every armed fault of the function counts this call; the first one that
    // reaches its call decides the status.
    int injected = 0;
    for (Fault &f : s.faults)
        if (f.function == function && --f.remaining == 0 && !injected) injected = f.status;
    s.faults.erase(std::remove_if(s.faults.begin(), s.faults.end(), [](const Fault &f) { return f.remaining <= 0; }),
                   s.faults.end());
    if (arguments) {
        if (s.tracing) s.trace.push_back({function, *arguments, injected});
        Event e{Event::Kind::call};
        e.function = function;
        e.text = *arguments;
        e.code = injected;
        emit(e);
    }
    if (injected) fail(injected);
    return injected;
}

static void close_syslog() {
    flush_syslog();
    Server &s = server();
    if (s.syslog) std::fclose(s.syslog);
    s.syslog = nullptr;
}

void reset() {
    Server &s = server();
    s.memory.for_each([](void *block, std::size_t) { std::free(block); });
    close_syslog();
    s = Server();
    server();
}

void set_syslog_path(const std::string &path) {
    close_syslog();
    server().syslog_path = path;
}

// The held lines go out in one write. A log that cannot be opened drops
// them, as it dropped every line before.
void flush_syslog() {
    Server &s = server();
    if (s.syslog_held.empty()) return;
    if (!s.syslog && !s.syslog_path.empty()) s.syslog = std::fopen(s.syslog_path.c_str(), "ab");
    if (s.syslog) {
        std::fwrite(s.syslog_held.data(), 1, s.syslog_held.size(), s.syslog);
        std::fflush(s.syslog);
    }
    s.syslog_held.clear();
}

MemoryReport memory_outstanding() {
    const Server &s = server();
    MemoryReport report;
    report.blocks = s.memory.size();
    s.memory.for_each([&](void *, std::size_t size) { report.bytes += size; });
    report.bad_frees = s.bad_frees;
    return report;
}

void arm_fault(const std::string &function, int nth, int status) {
    server().faults.push_back({function, nth, status});
}
void clear_faults() {
    server().faults.clear();
}
std::size_t faults_pending() {
    return server().faults.size();
}

void set_tracing(bool on) {
    server().tracing = on;
}
const std::vector<TraceEntry> &trace() {
    return server().trace;
}
void clear_trace() {
    server().trace.clear();
}
std::size_t trace_count(const std::string &function) {
    std::size_t n = 0;
    for (auto &entry : server().trace) n += entry.function == function;
    return n;
}

void define_error_text(int code, const std::string &text) {
    server().error_texts[code] = text;
}
std::vector<StoredError> stored_errors() {
    return server().errors;
}
void clear_stored_errors() {
    server().errors.clear();
}

void *allocate(std::size_t size) {
    void *block = std::malloc(size ? size : 1);
    if (!block) std::abort();
    server().memory.add(block, size);
    return block;
}

char *copy_text(const std::string &text) {
    char *out = static_cast<char *>(allocate(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char **copy_texts(const std::vector<std::string> &texts) {
    std::size_t size = texts.size() * sizeof(char *);
    for (auto &t : texts) size += t.size() + 1;
    char **array = static_cast<char **>(allocate(size));
    char *place = reinterpret_cast<char *>(array + texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::memcpy(place, texts[i].c_str(), texts[i].size() + 1);
        array[i] = place;
        place += texts[i].size() + 1;
    }
    return array;
}

tag_t *copy_tags(const std::vector<tag_t> &tags) {
    tag_t *array = static_cast<tag_t *>(allocate(tags.size() * sizeof(tag_t)));
    if (!tags.empty()) std::memcpy(array, tags.data(), tags.size() * sizeof(tag_t));
    return array;
}

void copy_name(char *destination, std::size_t capacity, const std::string &source) {
    std::size_t n = 0;
    while (n < source.size()) {
        std::size_t width = (static_cast<unsigned char>(source[n]) >= 0x81 && n + 1 < source.size()) ? 2 : 1;
        if (n + width > capacity) break;
        n += width;
    }
    std::memcpy(destination, source.data(), n);
    destination[n] = '\0';
}

}  // namespace tcs

using namespace tcs;

extern "C" {

void *MEM_alloc(int size) {
    return allocate(size > 0 ? static_cast<std::size_t>(size) : 0);
}

void *MEM_realloc(void *ptr, int size) {
    if (!ptr) return MEM_alloc(size);
    Server &s = server();
    if (!s.memory.remove(ptr)) {
        ++s.bad_frees;
        return nullptr;
    }
    std::size_t new_size = size > 0 ? static_cast<std::size_t>(size) : 0;
    void *block = std::realloc(ptr, new_size ? new_size : 1);
    if (!block) std::abort();
    s.memory.add(block, new_size);
    return block;
}

void MEM_free(void *ptr) {
    if (!ptr) return;
    Server &s = server();
    if (!s.memory.remove(ptr)) {
        ++s.bad_frees;
        return;
    }
    std::free(ptr);
}

// The most the system log holds before it writes its lines out.
static const std::size_t SYSLOG_HELD_LIMIT = 64 * 1024;

// A line is composed once; only one longer than the buffer is composed again.
// The line as printf composes it. Libraries mostly log a line they have
// composed themselves through "%s", which is taken as it is (a null one as
// glibc prints it).
static void compose_line(std::string &line, const char *format, va_list args) {
    if (std::strcmp(format, "%s") == 0) {
        const char *text = va_arg(args, const char *);
        line.assign(text ? text : "(null)");
        return;
    }
    char buffer[2048];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length >= static_cast<int>(sizeof buffer)) {
        line.resize(static_cast<std::size_t>(length));
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    } else if (length > 0) {
        line.assign(buffer, static_cast<std::size_t>(length));
    } else {
        line.clear();
    }
    va_end(again);
}

void TC_write_syslog(const char *format, ...) {
    // A run writes a line per statement: the text's room is kept.
    static thread_local std::string line;
    va_list args;
    va_start(args, format);
    compose_line(line, format, args);
    va_end(args);

    if (listening()) {
        Event e{Event::Kind::syslog_line};
        e.text = line;
        emit(e);
    }
    Server &s = server();
    if (s.syslog_path.empty()) return;
    // A line per write costs a run of many statements a sixth of its time:
    // the lines are held and flushed together (host.hpp says when), at the
    // latest when this much has gathered and at exit.
    static const bool flushed_at_exit = std::atexit([] { tcs::flush_syslog(); }) == 0;
    (void)flushed_at_exit;
    s.syslog_held += line;
    if (s.syslog_held.size() >= SYSLOG_HELD_LIMIT) flush_syslog();
}

int TC_printf(const char *format, ...) {
    if (server().tracing) server().trace.push_back({"TC_printf", describe_args(format), 0});
    if (listening()) {
        Event e{Event::Kind::print};
        e.function = "TC_printf";
        e.text = describe_args(format);
        emit(e);
    }
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}

int EMH_store_error(int severity, int ifail) {
    TCS_ENTER("EMH_store_error", severity, ifail);
    store_error(severity, ifail, substitute_parameter(gbk_error_text(ifail), ""));
    return ITK_ok;
}

int EMH_store_error_s1(int severity, int ifail, const char *s1) {
    TCS_ENTER("EMH_store_error_s1", severity, ifail, s1);
    store_error(severity, ifail, substitute_parameter(gbk_error_text(ifail), s1 ? s1 : ""));
    return ITK_ok;
}

int EMH_store_error_s2(int severity, int ifail, const char *s1, const char *s2) {
    TCS_ENTER("EMH_store_error_s2", severity, ifail, s1, s2);
    std::string text = substitute_parameter(gbk_error_text(ifail), s1 ? s1 : "");
    const std::string mark = "%2$";
    std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), s2 ? s2 : "");
    store_error(severity, ifail, text);
    return ITK_ok;
}

// The stack is handed out as views into the server's own lists, valid until
// the stack changes: the caller frees nothing.
int EMH_ask_errors(int *n_ifails, const int **severities, const int **ifails, const char ***texts) {
    *n_ifails = 0;
    *severities = nullptr;
    *ifails = nullptr;
    *texts = nullptr;
    TCS_ENTER0("EMH_ask_errors");
    static std::vector<int> severity_view, code_view;
    static std::vector<const char *> text_view;
    const auto &errors = server().errors;
    severity_view.clear();
    code_view.clear();
    text_view.clear();
    for (auto &e : errors) {
        severity_view.push_back(e.severity);
        code_view.push_back(e.code);
        text_view.push_back(e.text.c_str());
    }
    *n_ifails = static_cast<int>(errors.size());
    *severities = severity_view.data();
    *ifails = code_view.data();
    *texts = text_view.data();
    return ITK_ok;
}

// The text of the newest error stored with that number, its parameters
// filled in, so that a report names what failed; a number never stored
// gives its bare text, and one without a text in the site's definitions
// gives no text at all.
int EMH_ask_error_text(int ifail, char **text) {
    *text = nullptr;
    TCS_ENTER("EMH_ask_error_text", ifail);
    auto stored = server().last_stored_text.find(ifail);
    if (stored != server().last_stored_text.end())
        *text = copy_text(stored->second);
    else if (has_error_text(ifail))
        *text = copy_text(gbk_error_text(ifail));
    return ITK_ok;
}

int EMH_clear_errors(void) {
    TCS_ENTER0("EMH_clear_errors");
    server().errors.clear();
    return ITK_ok;
}

}  // extern "C"
