// Reading a scenario file into the scenario of scenario.hpp. Every key is
// checked against the keys its place allows, every value against its kind,
// every reference against what the site defines; the first fault found is
// refused with its line and column. Steps are read by their kinds' table.
#include "scenario.hpp"

#ifdef _WIN32
#include <windows.h>
// The 16-bit pointer qualifiers windows.h still defines; a name here.
#undef near
#undef far
#else
#include <dlfcn.h>
#endif

#include <json/json.h>

#include <tccore/aom.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "charset.hpp"
#include "json_node.hpp"
#include "nearest_name.hpp"
#include "site/datasets.hpp"
#include "site/staging.hpp"
#include "site/objects.hpp"
#include "source_checks.hpp"
#include "expectations.hpp"
#include "steps/step.hpp"

namespace tcsim {

// Line 0: the file as a whole, which has no place to name.
ScenarioError::ScenarioError(const std::string &file, int line, int column, const std::string &message)
    : std::runtime_error(file + (line ? ":" + std::to_string(line) + ":" + std::to_string(column) : std::string()) +
                         ": " + message) {}

// Items keep the order and the repeats of the list as written.
std::vector<std::string> gbk_texts(const Node &node) {
    std::vector<std::string> out;
    for (const Node &item : node.items()) out.push_back(item.gbk());
    return out;
}

namespace {

// A declared property's kind: "text", "date", "tag", "integer" or
// "logical", with "_list" for a list.
TypePropertySpec read_type_property(const std::string &name, const Node &kind) {
    // Kinds are listed without "_list"; the suffix is cut off before the lookup, so one table
    // serves both single values and lists.
    static const std::map<std::string, tcs::Kind> kinds = {{"text", tcs::Kind::text},
                                                           {"date", tcs::Kind::date},
                                                           {"tag", tcs::Kind::tag},
                                                           {"integer", tcs::Kind::integer},
                                                           {"logical", tcs::Kind::logical}};
    std::string text = kind.nonempty_text();
    // "date_list" has 9 characters, so the last 5 match, "date" is looked up and `list` is true.
    // The size must exceed 5 so that a bare "_list" is looked up whole and refused, not cut to an
    // empty kind.
    bool list = text.size() > 5 && text.compare(text.size() - 5, 5, "_list") == 0;
    auto found = kinds.find(list ? text.substr(0, text.size() - 5) : text);
    if (found == kinds.end())
        kind.fail(kind.where() + " must be one of text, date, tag, integer, logical, or one of them with \"_list\"");
    // The name arrives as a member's key, a plain string and not a Node, so it is converted here
    // and not through gbk().
    std::string gbk;
    utf8_to_gbk(name, gbk);
    return {gbk, found->second, list};
}

// Parents are taken as written and not checked here, since a type may name one that stands later
// in the list; read_site checks them once all are read. A type without "parent" hangs under
// POM_object, and one without "class" uses its own name as class.
void read_types(const Node &node, Site &site, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"name", "parent", "class", "properties"});
        TypeSpec t;
        t.name = item.at("name").nonempty_text();
        t.parent = item.has("parent") ? item.at("parent").nonempty_text() : "POM_object";
        t.class_name = item.has("class") ? item.at("class").nonempty_text() : t.name;
        if (item.has("properties"))
            for (auto &[name, kind] : item.at("properties").members())
                t.properties.push_back(read_type_property(name, kind));
        names.types.insert(t.name);
        site.types.push_back(t);
    }
}

// Two forms of each group are kept: `names.groups` has the UTF-8 text, which later references are
// compared with, and `site.groups` has the GBK that the server gets.
void read_groups(const Node &node, Site &site, Names &names) {
    for (const Node &item : node.items()) {
        std::string name = item.nonempty_text();
        if (!names.groups.insert(name).second) item.fail("group \"" + name + "\" is defined twice");
        site.groups.push_back(item.gbk());
    }
}

// Groups must have been read before this, since each membership is looked up in `names.groups`.
// Without "person", the user's id stands in for it.
void read_users(const Node &node, Site &site, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"user_id", "person", "groups"});
        UserSpec u;
        u.user_id = item.at("user_id").nonempty_text();
        // This has to come before the `[]` below, which creates the entry: after that, every user
        // would look like a second definition.
        if (names.user_groups.count(u.user_id)) item.fail("user \"" + u.user_id + "\" is defined twice");
        u.person = item.has("person") ? item.at("person").gbk() : u.user_id;
        // The entry is made even for a user without groups, so read_login can tell an unknown user
        // from one who is not a member of the group asked for.
        std::set<std::string> &groups = names.user_groups[u.user_id];
        if (item.has("groups"))
            for (const Node &g : item.at("groups").items()) {
                std::string group = g.nonempty_text();
                if (!names.groups.count(group)) g.fail("unknown group \"" + group + "\"");
                groups.insert(group);
                u.groups.push_back(g.gbk());
            }
        // Makes the user a target for read_reference: the user "li" is referred to as "user:li".
        names.objects.insert("user:" + u.user_id);
        site.users.push_back(u);
    }
}

}  // namespace

// Works from the memberships that read_users collected, so it can only run after the users are
// read. A login is accepted only if its user is defined and belongs to the group named.
LoginSpec read_login(const Node &node, const Names &names) {
    node.only_keys({"user", "group"});
    LoginSpec login;
    Node user = node.at("user");
    login.user = user.nonempty_text();
    auto found = names.user_groups.find(login.user);
    if (found == names.user_groups.end()) user.fail("unknown user \"" + login.user + "\"");
    Node group = node.at("group");
    std::string group_name = group.nonempty_text();
    // Membership is tested with the UTF-8 name, as read_users stored it; only then is the GBK form
    // put into the login. Comparing the GBK form here would miss any group with a Chinese name.
    if (!found->second.count(group_name))
        group.fail("user \"" + login.user + "\" is not a member of group \"" + group_name + "\"");
    login.group = group.gbk();
    return login;
}

namespace {

tcs::Scope read_scope(const Node &node) {
    static const std::map<std::string, tcs::Scope> scopes = {{"user", tcs::Scope::user},
                                                             {"role", tcs::Scope::role},
                                                             {"group", tcs::Scope::group},
                                                             {"site", tcs::Scope::site}};
    auto it = scopes.find(node.text());
    // The dereference below relies on fail() not returning.
    if (it == scopes.end()) node.fail(node.where() + " must be one of user, role, group, site");
    return it->second;
}

// A preference without "scope" keeps the site scope that PreferenceSpec starts with.
void read_preferences(const Node &node, Site &site) {
    for (const Node &item : node.items()) {
        item.only_keys({"name", "values", "scope"});
        PreferenceSpec p;
        p.name = item.at("name").gbk();
        p.values = gbk_texts(item.at("values"));
        p.values_at = item.at("values").position();
        if (item.has("scope")) p.scope = read_scope(item.at("scope"));
        site.preferences.push_back(p);
    }
}

// Error numbers are keys of a JSON object and so arrive as text, which has to be turned into a
// number here.
void read_error_texts(const Node &node, Site &site) {
    for (auto &[key, value] : node.members()) {
        // `used` tells how much of the key stoi consumed. "12x" gives code 12 with used 2 against
        // a size of 3, so it is refused and not taken as 12.
        std::size_t used = 0;
        int code = 0;
        try {
            code = std::stoi(key, &used);
        } catch (const std::exception &) {
            // Reached when the key does not start with a number or does not fit an int. `code` is
            // still 0 then, which also refuses the empty key, whose size equals `used`.
            used = 0;
        }
        if (used != key.size() || code == 0) value.fail("error number \"" + key + "\" is not a non-zero number");
        site.error_texts.emplace_back(code, value.gbk());
    }
}

// The order of the calls is part of the rules: each reader adds to `names` what it defines, and
// later readers look their references up there. Groups come before users, users before the login,
// and objects before whatever refers to them. The order of the keys in the file does not matter.
Site read_site(const Node &node, const InputFiles &inputs, Names &names) {
    node.only_keys({"types", "groups", "users", "login", "preferences", "error_texts", "units", "items", "objects",
                    "workflows", "datasets", "staging_databases", "missing_methods", "queries", "classification"});
    Site site;
    if (node.has("types")) read_types(node.at("types"), site, names);
    if (node.has("groups")) read_groups(node.at("groups"), site, names);
    if (node.has("users")) read_users(node.at("users"), site, names);
    if (node.has("login")) site.login = read_login(node.at("login"), names);
    if (node.has("preferences")) read_preferences(node.at("preferences"), site);
    if (node.has("error_texts")) read_error_texts(node.at("error_texts"), site);
    // Gets the whole site node, as "units", "items", "objects" and "workflows" are not read by any
    // other call here.
    read_site_objects(node, site.objects, names);
    // Runs after the whole list is read, so a parent may be defined below its child; a parent may
    // also be a type the server already has. `site.types` is filled only from the "types" key, so
    // at("types") is present whenever this loop has something to check.
    for (const TypeSpec &t : site.types)
        if (!names.types.count(t.parent) && !tcs::find_type(t.parent))
            node.at("types").fail("type \"" + t.name + "\" has the unknown parent \"" + t.parent + "\"");
    // Datasets hang under objects that the keys above define.
    if (node.has("datasets")) read_datasets(node.at("datasets"), inputs, names, site);
    if (node.has("staging_databases")) read_staging_databases(node.at("staging_databases"), inputs, site, names);
    // This and the two readers below look names up in `names`, so they stay after the calls that
    // fill it.
    if (node.has("missing_methods")) site.missing_methods = read_missing_methods(node.at("missing_methods"), names);
    if (node.has("queries")) site.queries = read_queries(node.at("queries"), names);
    if (node.has("classification")) site.classification = read_classification(node.at("classification"), names);
    return site;
}

}  // namespace

// The server substitute is part of this process: its functions are the
// symbols of the library that holds AOM_lock (on Windows, what that DLL
// exports).
bool is_server_function(const std::string &name) {
#ifdef _WIN32
    // With the FROM_ADDRESS flag the name argument is read as an address inside the module, hence
    // the casts. UNCHANGED_REFCOUNT takes no reference on the DLL, so there is no handle to
    // release.
    HMODULE server = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(reinterpret_cast<void *>(&AOM_lock)), &server) &&
           ::GetProcAddress(server, name.c_str()) != nullptr;
#else
    // RTLD_DEFAULT searches the libraries loaded globally into the process, so a name such as
    // "printf" is found too. The comparison of base addresses below then turns it down, because it
    // lies in another library than AOM_lock.
    void *symbol = ::dlsym(RTLD_DEFAULT, name.c_str());
    Dl_info found, server;
    return symbol && ::dladdr(symbol, &found) && ::dladdr(reinterpret_cast<void *>(&AOM_lock), &server) &&
           found.dli_fbase == server.dli_fbase;
#endif
}

// Serves the scenario's own "faults" and the readers of steps alike. A misspelt function is
// refused here, since a fault on a function that does not exist would never be met.
std::vector<FaultSpec> read_faults(const Node &node) {
    std::vector<FaultSpec> faults;
    for (const Node &item : node.items()) {
        item.only_keys({"function", "nth", "status"});
        FaultSpec f;
        Node function = item.at("function");
        f.function = function.nonempty_text();
        if (!is_server_function(f.function)) function.fail("the server has no function \"" + f.function + "\"");
        if (item.has("nth")) f.nth = item.at("nth").integer();
        // `nth` starts at 1, so this can only fail when the key was given, and at("nth") then has
        // a place to point to.
        if (f.nth < 1) item.at("nth").fail("nth counts calls from 1");
        f.status = item.at("status").integer();
        // Zero is the server's success status, so a fault returning it would not be a failure.
        if (f.status == 0) item.at("status").fail("a fault needs a non-zero status");
        faults.push_back(f);
    }
    return faults;
}

// References that end like `ref` does: a task path written without its
// workflow's name, or under another one.
std::string near_references(const Names &names, const std::string &ref) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole reference is taken
    // as its last part.
    std::string last = ref.substr(ref.rfind('/') + 1);
    std::string near;
    for (const std::string &object : names.objects) {
        // For the last part "Review" (6 characters), "Release/Review" (14) matches from position 8
        // and has its slash at 7, so it is suggested. "PreReview" matches from 3 but has "e" at 2,
        // so it is not. The size test comes first and keeps both positions inside the string.
        bool ends_alike = object.size() > last.size() &&
                          object.compare(object.size() - last.size(), last.size(), last) == 0 &&
                          object[object.size() - last.size() - 1] == '/';
        if (ends_alike) near += (near.empty() ? "" : ", ") + object;
    }
    // No path ends alike, so the mistake is probably in the spelling, and the names of all objects
    // are offered for comparison.
    if (near.empty()) return did_you_mean(ref, std::vector<std::string>(names.objects.begin(), names.objects.end()));
    return " (task paths start with the workflow's name: " + near + ")";
}

// The lookup uses the UTF-8 text, the form in which `names.objects` is kept; the GBK form is made
// only for the caller.
std::string read_reference(const Node &node, const Names &names) {
    std::string ref = node.nonempty_text();
    if (!names.objects.count(ref))
        node.fail("\"" + ref + "\" names no object of the site" + near_references(names, ref));
    std::string gbk;
    utf8_to_gbk(ref, gbk);
    return gbk;
}

namespace {

// The kind whose key the step holds; the step must hold exactly one.
const StepKind &kind_of_step(const Node &node) {
    // Checked first so that a step which is no object is refused as such, and not for lacking a
    // kind.
    node.expect_object();
    // The loop counts on after a match, so a step holding two kinds' keys is refused instead of
    // being taken as one of them. `found` is returned only when the count is exactly 1 and so is
    // never null there.
    const StepKind *found = nullptr;
    std::size_t present = 0;
    for (const StepKind &kind : step_kinds())
        if (node.has(kind.key)) {
            found = &kind;
            ++present;
        }
    if (present != 1) {
        std::string list;
        for (const StepKind &kind : step_kinds()) list += (list.empty() ? "" : ", ") + std::string(kind.key);
        node.fail(node.where() + " must hold exactly one of " + list);
    }
    return *found;
}

// The kind is settled first, because it decides which further keys the step may hold. The kind's
// own reader makes the step, and what all kinds share is filled in afterwards.
std::shared_ptr<const Step> read_step(const Node &node, const Names &names) {
    const StepKind &kind = kind_of_step(node);
    std::vector<const char *> allowed = {kind.key, "title"};
    allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
    // For kinds that take no expectations "expect" stays out of the allowed keys, so only_keys
    // refuses it and the read further down is never reached for them.
    if (kind.takes_expectations) allowed.push_back("expect");
    node.only_keys(allowed);
    std::unique_ptr<Step> step = kind.read(node, names);
    // The step keeps a pointer into the table of kinds, so that table must outlive every step.
    step->kind = &kind;
    step->at = node.position();
    if (node.has("title")) step->title = node.at("title").text();
    if (node.has("expect")) step->expect = read_expectation(node.at("expect"), names);
    return step;
}

// A program is named by its file name alone, as the libraries start it or
// as it lies in tc_root/bin, and in one list only.
const std::size_t PROGRAM_NAME_LIMIT = 255;

// Checks each name against those already in its own list and against `other`, the list read before
// it; `other_key` only serves the message.
void read_program_names(const Node &list, std::vector<std::string> &names, const std::vector<std::string> &other,
                        const char *other_key) {
    for (const Node &name : list.items()) {
        std::string file = name.nonempty_text();
        // Both slashes are refused on every platform, so a scenario is judged alike wherever it is
        // read.
        if (file.find_first_of("/\\") != std::string::npos || file == "." || file == "..")
            name.fail("a program is named by its file name alone");
        // The limit counts bytes of UTF-8, not characters: a name of Chinese characters at 3 bytes
        // each reaches 255 after 85 of them.
        if (file.size() > PROGRAM_NAME_LIMIT)
            name.fail("a program's name is longer than " + std::to_string(PROGRAM_NAME_LIMIT) + " bytes");
        if (std::find(names.begin(), names.end(), file) != names.end()) name.fail("\"" + file + "\" is named twice");
        if (std::find(other.begin(), other.end(), file) != other.end())
            name.fail("\"" + file + "\" is named under \"" + other_key + "\" already");
        names.push_back(file);
    }
}

// "without" is read first against an empty list, and "fail_to_start" then against the result. A
// program named in both is thus always reported at its place in "fail_to_start", whichever key the
// file has first.
ProgramsSpec read_programs(const Node &node, const InputFiles &inputs) {
    node.only_keys({"without", "fail_to_start", "first"});
    ProgramsSpec programs;
    if (node.has("without")) read_program_names(node.at("without"), programs.without, {}, "fail_to_start");
    if (node.has("fail_to_start"))
        read_program_names(node.at("fail_to_start"), programs.fail_to_start, programs.without, "without");
    if (node.has("first"))
        for (const Node &folder : node.at("first").items()) programs.first.push_back(inputs.resolve_folder(folder));
    return programs;
}

// "sites/a/run.json" gives "sites/a"; a bare "run.json" gives ".", so that paths can still be
// resolved against it.
std::string directory_of(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

namespace {

// Why a scenario file cannot be opened, in the words of the file system.
std::string unreadable(const std::string &path, int open_error) {
    namespace fs = std::filesystem;
    // Passing an error_code keeps status() from throwing, so the caller's ScenarioError is what
    // the user gets.
    std::error_code failed;
    fs::file_status status = fs::status(fs::u8path(path), failed);
    if (status.type() == fs::file_type::not_found) return "cannot be read: there is no such file";
    if (status.type() == fs::file_type::directory) return "cannot be read: it is a folder, not a scenario file";
    // Reached when the path exists and is no folder. A stream need not set errno when it fails, so
    // 0 gets a wording of its own.
    return std::string("cannot be read: ") + (open_error ? std::strerror(open_error) : "the system refused it");
}

}  // namespace

Scenario read_scenario(const std::string &path, const ReadOptions &options) {
    // On Linux a folder can be opened like a file and fails only when it is read, so it is caught
    // before the stream is tried.
    std::error_code failed;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), failed))
        throw ScenarioError(path, 0, 0, unreadable(path, 0));
    // Cleared so that a value left by an earlier call is not reported as the reason this file
    // cannot be opened.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path, 0, 0, unreadable(path, errno));
    // One byte past the limit is enough to refuse, whatever the file's size.
    std::string content;
    char chunk[65536];
    // The last chunk is usually short: read() then marks the stream as failed, yet gcount() still
    // tells of bytes to keep, so the loop goes by the count. It stops reading once the limit is
    // passed but does not refuse; at most one chunk beyond the limit is held in memory.
    while (content.size() <= MAX_SCENARIO_BYTES && in.read(chunk, sizeof chunk).gcount() > 0)
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Only bad() means a read error here; the end of the file sets the other flags and is
    // expected.
    if (in.bad()) throw ScenarioError(path, 0, 0, unreadable(path, errno));
    return parse_scenario(path, content, options);
}

// Checks the raw text, parses it as JSON, then reads the parts in an order where each finds what
// it depends on. Nothing is returned unless all of it was accepted.
Scenario parse_scenario(const std::string &path, const std::string &text, const ReadOptions &options) {
    Source source{path, text};
    check_scenario_source(source);

    Json::CharReaderBuilder builder;
    // Strict mode refuses comments, repeated keys and text after the end of the value. By default
    // the parser would let a repeated key silently replace the earlier one.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(source.text.data(), source.text.data() + source.text.size(), &root, &errors)) {
        int line = 0, column = 0;
        std::size_t at = errors.find("Line ");
        if (at != std::string::npos) std::sscanf(errors.c_str() + at, "Line %d, Column %d", &line, &column);
        std::string reason = errors.substr(errors.find('\n') + 1);
        reason = reason.substr(reason.find_first_not_of(' '));
        throw ScenarioError(path, line, column, "not valid JSON: " + reason.substr(0, reason.find('\n')));
    }

    Node top(source, root, "the scenario");
    top.only_keys({"title", "site", "load", "faults", "expect_startup", "programs", "steps"});
    Scenario scenario;
    scenario.path = path;
    scenario.directory = directory_of(path);
    // Filled while the site is read and consulted by the readers of expectations and steps below,
    // so the site has to come first.
    Names names;
    InputFiles inputs{scenario.directory, options.allow_outside_files};
    if (top.has("site")) scenario.site = read_site(top.at("site"), inputs, names);
    scenario.load_at = top.has("load") ? top.at("load").position() : Position{1, 1};
    if (top.has("load"))
        for (const Node &name : top.at("load").items()) scenario.load.push_back(name.nonempty_text());
    if (top.has("title")) scenario.title = top.at("title").text();
    if (top.has("faults")) scenario.faults = read_faults(top.at("faults"));
    if (top.has("programs")) scenario.programs = read_programs(top.at("programs"), inputs);
    // Must follow "load", as the libraries read there are passed on to it.
    if (top.has("expect_startup"))
        scenario.expect_startup = read_startup_expectation(top.at("expect_startup"), scenario.load, names);
    if (top.has("steps"))
        for (const Node &step : top.at("steps").items()) scenario.steps.push_back(read_step(step, names));
    return scenario;
}

}  // namespace tcsim
