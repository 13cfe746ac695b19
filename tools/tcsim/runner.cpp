// One scenario run, in the order a server goes through: the site is built,
// the deliverables are loaded and their entries called, the exits run, then
// the steps. After each part the run notes its console, its stored errors,
// the bypass switches and the platform memory still outstanding.
#include "runner.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include <ocisub/handles.hpp>
#include <tcserver/host.hpp>

#include "charset.hpp"
#include "console_capture.hpp"
#include "input_files.hpp"
#include "output_dir.hpp"
#include "secrets.hpp"
#include "site_datasets.hpp"
#include "site_staging.hpp"
#include "site_workflows.hpp"
#include "state.hpp"

namespace tcsim {

namespace {

const char *const EXIT_ORDER[] = {"USERSERVICE_register_methods", "USER_init_module", "USER_gs_shell_init_module"};

bool file_exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string library_path(const std::string &lib_dir, const std::string &name) {
    for (const std::string &candidate : {lib_dir + "/lib" + name + ".so", lib_dir + "/" + name + ".so"})
        if (file_exists(candidate)) return candidate;
    return {};
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string pretty(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

// Everything a run may write directly in DIR. A run starts from nothing:
// what an earlier run left there would be taken for this run's files.
std::vector<OutputEntry> run_outputs(const Scenario &scenario) {
    std::vector<OutputEntry> entries;
    for (const char *folder : {"temp", "volume", "datasets"}) entries.push_back({folder, true});
    for (const char *file : {"console.txt", "console.gbk", "syslog.txt", "syslog.gbk", "result.json", "state.json",
                             "trace.txt"})
        entries.push_back({file, false});
    for (const std::string &file : staging_database_files(scenario.site)) entries.push_back({file, false});
    return entries;
}

// The files the scenario brings are copied into DIR; one that lies there
// already would be replaced by its own copy, or removed by the next run.
std::string input_inside(const Scenario &scenario, const std::string &out) {
    for (const DatasetSpec &d : scenario.site.datasets)
        for (const DatasetFileSpec &f : d.files)
            if (lies_inside(f.path, out)) return f.path;
    for (const StagingDatabaseSpec &db : scenario.site.staging_databases)
        if (!db.file.empty() && lies_inside(db.file, out)) return db.file;
    return {};
}

void build_site(const Site &site) {
    for (const TypeSpec &t : site.types) tcs::define_type(t.name, t.parent, t.class_name);
    for (const std::string &g : site.groups) tcs::create_group(g);
    for (const UserSpec &u : site.users) {
        std::vector<tag_t> groups;
        for (const std::string &g : u.groups) groups.push_back(tcs::find_object("group:" + g));
        std::string user_id;
        utf8_to_gbk(u.user_id, user_id);
        tcs::create_user(user_id, u.person, groups);
    }
    if (site.login) {
        std::string user_id;
        utf8_to_gbk(site.login->user, user_id);
        tcs::login(tcs::find_object("user:" + user_id), tcs::find_object("group:" + site.login->group));
    }
    for (const PreferenceSpec &p : site.preferences) tcs::define_preference(p.name, p.scope, p.values);
    for (const auto &[code, text] : site.error_texts) tcs::define_error_text(code, text);
    build_site_objects(site.objects);
    build_datasets(site);
}

void arm(const std::vector<FaultSpec> &faults) {
    for (const FaultSpec &f : faults) tcs::arm_fault(f.function, f.nth, f.status);
}

Json::Value errors_now() {
    Json::Value out(Json::arrayValue);
    for (const tcs::StoredError &e : tcs::stored_errors()) {
        Json::Value entry;
        entry["code"] = e.code;
        entry["severity"] = e.severity;
        entry["text"] = gbk_to_utf8(e.text);
        out.append(entry);
    }
    return out;
}

Json::Value memory_now() {
    tcs::MemoryReport m = tcs::memory_outstanding();
    Json::Value out;
    out["blocks"] = static_cast<Json::UInt64>(m.blocks);
    out["bytes"] = static_cast<Json::UInt64>(m.bytes);
    out["bad_frees"] = static_cast<Json::UInt64>(m.bad_frees);
    return out;
}

// Everything a part of the run leaves behind, noted right after it.
struct PartRecord {
    Json::Value json;
    std::vector<std::string> problems;
};

void note_platform_state(PartRecord &part, const tcs::MemoryReport &before, const std::string &console_gbk) {
    part.json["console"] = gbk_to_utf8(console_gbk);
    part.json["errors"] = errors_now();
    part.json["application_bypass"] = tcs::application_bypass();
    part.json["itk_bypass"] = tcs::itk_bypass();
    part.json["memory_outstanding"] = memory_now();
    part.json["database_handles_live"] = static_cast<Json::UInt64>(ocisub::live_handle_count());
    tcs::MemoryReport after = tcs::memory_outstanding();
    if (after.blocks > before.blocks)
        part.problems.push_back("platform memory left outstanding: " + std::to_string(after.blocks - before.blocks) +
                                " block(s)");
    if (after.bad_frees > before.bad_frees)
        part.problems.push_back("MEM_free of memory the platform never handed out");
}

std::string compact(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

void check(PartRecord &part, bool held, const std::string &what) {
    Json::Value e;
    e["expected"] = what;
    e["held"] = held;
    part.json["expectations"].append(e);
    if (!held) part.problems.push_back("expectation failed: " + what);
}

void check_expectations(PartRecord &part, const Expectation &expect, const std::optional<int> &status) {
    if (expect.status)
        check(part, status && *status == *expect.status, "status " + std::to_string(*expect.status));
    if (expect.errors) {
        std::vector<int> codes;
        for (const tcs::StoredError &e : tcs::stored_errors()) codes.push_back(e.code);
        std::string list;
        for (int c : *expect.errors) list += (list.empty() ? "" : ", ") + std::to_string(c);
        check(part, codes == *expect.errors, "errors [" + list + "]");
    }
    if (expect.application_bypass)
        check(part, tcs::application_bypass() == *expect.application_bypass,
              std::string("application bypass ") + (*expect.application_bypass ? "on" : "off"));
    if (expect.itk_bypass)
        check(part, tcs::itk_bypass() == *expect.itk_bypass,
              std::string("ITK bypass ") + (*expect.itk_bypass ? "on" : "off"));
    for (const PropertyExpectation &p : expect.properties) {
        auto stored = tcs::stored_property(tcs::find_object(p.object), p.property);
        Json::Value want = property_value_json(p.value);
        Json::Value got = stored ? property_value_json(*stored) : Json::Value();
        check(part, got == want,
              gbk_to_utf8(p.object) + " " + gbk_to_utf8(p.property) + " = " + compact(want) +
                  (got == want ? "" : " (it holds " + compact(got) + ")"));
    }
    const std::string console = part.json["console"].asString();
    for (const std::string &text : expect.console_includes)
        check(part, console.find(text) != std::string::npos, "console includes \"" + text + "\"");
}

void check_startup(PartRecord &part, const StartupExpectation &expect) {
    part.json["expectations"] = Json::Value(Json::arrayValue);
    for (const auto &[library, status] : expect.entries) {
        bool held = false;
        for (const Json::Value &lib : part.json["libraries"])
            if (lib["name"].asString() == library) held = !lib["status"].isNull() && lib["status"].asInt() == status;
        check(part, held, "entry of " + library + " returns " + std::to_string(status));
    }
    for (const StartupExpectation::ExitStatus &want : expect.exits) {
        bool held = false;
        for (const Json::Value &call : part.json["exits"])
            if (call["library"].asString() == want.library && call["exit"].asString() == want.exit_name)
                held = call["status"].asInt() == want.status;
        check(part, held, "exit " + want.exit_name + " of " + want.library + " returns " + std::to_string(want.status));
    }
    check_expectations(part, expect.common, std::nullopt);
}

std::vector<tcs::ServiceArgument> service_arguments(const std::vector<ServiceArgSpec> &specs) {
    std::vector<tcs::ServiceArgument> out;
    for (const ServiceArgSpec &a : specs) {
        switch (a.kind) {
        case ServiceArgSpec::Kind::tag: out.emplace_back(tcs::find_object(a.text)); break;
        case ServiceArgSpec::Kind::text: out.emplace_back(a.text); break;
        case ServiceArgSpec::Kind::integer: out.emplace_back(a.integer); break;
        }
    }
    return out;
}

// Runs one step; the status is empty for steps that return none.
std::optional<int> run_step(const Step &step, PartRecord &part) {
    switch (step.kind) {
    case Step::Kind::run_handler: {
        tag_t task = step.task.empty() ? NULLTAG : tcs::find_object(step.task);
        auto status = tcs::run_handler(step.name, task, step.arguments);
        if (!status) part.problems.push_back("no action handler named \"" + step.name + "\" is registered");
        return status;
    }
    case Step::Kind::call_service: {
        auto status = tcs::call_service(step.name, service_arguments(step.service_arguments));
        if (!status) part.problems.push_back("no user service named \"" + step.name + "\" is registered");
        return status;
    }
    case Step::Kind::login: {
        std::string user_id;
        utf8_to_gbk(step.login.user, user_id);
        tcs::login(tcs::find_object("user:" + user_id), tcs::find_object("group:" + step.login.group));
        return std::nullopt;
    }
    case Step::Kind::faults:
        arm(step.faults);
        return std::nullopt;
    }
    return std::nullopt;
}

Json::Value problems_json(const std::vector<std::string> &problems) {
    Json::Value out(Json::arrayValue);
    for (const std::string &p : problems) out.append(p);
    return out;
}

std::string trace_text() {
    std::ostringstream out;
    for (const tcs::TraceEntry &e : tcs::trace()) {
        out << e.function << "(" << e.arguments << ")";
        if (e.injected_status) out << " -> injected " << e.injected_status;
        out << "\n";
    }
    return gbk_to_utf8(out.str());
}

std::string step_label(const Step &step, std::size_t index) {
    std::string label = "step " + std::to_string(index) + ": " + step_kind_name(step.kind);
    if (!step.name.empty()) label += " " + gbk_to_utf8(step.name);
    if (step.kind == Step::Kind::login) label += " " + step.login.user + "/" + gbk_to_utf8(step.login.group);
    if (!step.title.empty()) label += " (" + step.title + ")";
    return label;
}

void show_part(FILE *terminal, const std::string &heading, const PartRecord &part, bool show_console,
               const Secrets &secrets) {
    std::fprintf(terminal, "--- %s\n", heading.c_str());
    if (show_console) {
        std::string console = secrets.mask_utf8(part.json["console"].asString());
        std::fputs(console.c_str(), terminal);
        if (!console.empty() && console.back() != '\n') std::fputc('\n', terminal);
    }
    if (part.json.isMember("status") && !part.json["status"].isNull())
        std::fprintf(terminal, "    => status %d\n", part.json["status"].asInt());
    for (const Json::Value &e : part.json["errors"])
        std::fprintf(terminal, "    => error %d stored: %s\n", e["code"].asInt(),
                     secrets.mask_utf8(e["text"].asString()).c_str());
    std::fprintf(terminal, "    => application bypass %s, ITK bypass %s\n",
                 part.json["application_bypass"].asBool() ? "on" : "off",
                 part.json["itk_bypass"].asBool() ? "on" : "off");
    for (const std::string &p : part.problems) std::fprintf(terminal, "    !! %s\n", secrets.mask_utf8(p).c_str());
}

// The deliverables' files, in load order; empty with `missing` set when one is not there.
std::vector<std::string> find_libraries(const Scenario &scenario, const RunOptions &options, std::string &missing) {
    std::vector<std::string> paths;
    for (const std::string &name : scenario.load) {
        std::string path = library_path(options.lib_dir, name);
        if (path.empty()) {
            missing = name;
            return {};
        }
        paths.push_back(path);
    }
    return paths;
}

// The run's own folder, TEMP and search path, and a server holding the site.
bool prepare_run(const Scenario &scenario, const RunOptions &options, std::string &error) {
    const std::string &out = options.out_dir;
    std::string inside = input_inside(scenario, out);
    if (!inside.empty()) {
        error = "the scenario's file " + inside + " lies inside the output folder " + out +
                "; choose an output folder apart from the scenario's files";
        return false;
    }
    if (!prepare_output_dir(out, run_outputs(scenario), error)) return false;
    std::error_code made;
    std::filesystem::create_directories(out + "/temp", made);
    ::setenv("TEMP", (out + "/temp").c_str(), 1);
    const char *path_env = std::getenv("PATH");
    ::setenv("PATH", (options.standins_dir + ":" + (path_env ? path_env : "")).c_str(), 1);

    tcs::reset();
    tcs::set_syslog_path(out + "/syslog.gbk");
    tcs::set_volume_dir(out + "/volume");
    write_file(out + "/syslog.gbk", "");
    tcs::set_tracing(options.trace);
    build_site(scenario.site);
    arm(scenario.faults);
    return true;
}

std::size_t syslog_size(const std::string &out) {
    std::error_code failed;
    auto size = std::filesystem::file_size(out + "/syslog.gbk", failed);
    return failed ? 0 : static_cast<std::size_t>(size);
}

// Console and system-log lines of one part of the run: where they start.
struct PartMarks {
    long console;
    std::size_t syslog;
    tcs::MemoryReport memory;
};

PartMarks mark_part(ConsoleCapture &console, const std::string &out) {
    return {console.mark(), syslog_size(out), tcs::memory_outstanding()};
}

void close_part(PartRecord &part, const PartMarks &from, ConsoleCapture &console, const std::string &out) {
    note_platform_state(part, from.memory, console.slice(from.console, console.mark()));
    part.json["syslog"] = gbk_to_utf8(read_file(out + "/syslog.gbk").substr(from.syslog));
}

void load_and_start(const Scenario &scenario, const std::vector<std::string> &paths, PartRecord &startup) {
    startup.json["libraries"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Json::Value lib;
        lib["name"] = scenario.load[i];
        void *handle = ::dlopen(paths[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        std::string entry_name = scenario.load[i] + "_register_callbacks";
        auto entry = handle ? reinterpret_cast<int (*)()>(::dlsym(handle, entry_name.c_str())) : nullptr;
        if (!entry) {
            startup.problems.push_back(handle ? "no entry " + entry_name + " in " + paths[i] : ::dlerror());
            lib["status"] = Json::nullValue;
        } else {
            lib["status"] = entry();
        }
        startup.json["libraries"].append(lib);
    }
    startup.json["exits"] = Json::Value(Json::arrayValue);
    for (const char *exit_name : EXIT_ORDER)
        for (const tcs::ExitCall &call : tcs::run_exits(exit_name)) {
            Json::Value e;
            e["library"] = call.library;
            e["exit"] = call.exit_name;
            e["status"] = call.status;
            e["decision"] = call.decision;
            startup.json["exits"].append(e);
        }
}

PartRecord run_startup(const Scenario &scenario, const std::vector<std::string> &paths, ConsoleCapture &console,
                       const std::string &out) {
    PartRecord startup;
    PartMarks from = mark_part(console, out);
    load_and_start(scenario, paths, startup);
    close_part(startup, from, console, out);
    check_startup(startup, scenario.expect_startup);
    startup.json["problems"] = problems_json(startup.problems);
    return startup;
}

PartRecord run_numbered_step(const Step &step, std::size_t number, ConsoleCapture &console, const std::string &out) {
    PartRecord part;
    part.json["step"] = static_cast<Json::UInt64>(number);
    part.json["kind"] = step_kind_name(step.kind);
    if (!step.name.empty()) part.json["name"] = gbk_to_utf8(step.name);
    if (!step.title.empty()) part.json["title"] = step.title;
    part.json["expectations"] = Json::Value(Json::arrayValue);
    tcs::clear_stored_errors();
    PartMarks from = mark_part(console, out);
    std::optional<int> status = run_step(step, part);
    part.json["status"] = status ? Json::Value(*status) : Json::Value(Json::nullValue);
    close_part(part, from, console, out);
    check_expectations(part, step.expect, status);
    part.json["problems"] = problems_json(part.problems);
    return part;
}

// Every file of the run passes the secrets' mask on its way out; the two
// files in the server's code page are masked in place.
void write_outputs(const Scenario &scenario, const RunOptions &options, const Json::Value &result,
                   const Secrets &secrets) {
    const std::string &out = options.out_dir;
    write_file(out + "/result.json", secrets.mask_utf8(pretty(result)));
    Json::Value state = site_state(out);
    state["staging_databases"] = staging_databases_state(scenario.site, out);
    write_file(out + "/state.json", secrets.mask_utf8(pretty(state)));
    for (const char *log : {"console", "syslog"}) {
        std::string gbk = secrets.mask_gbk(read_file(out + "/" + log + ".gbk"));
        write_file(out + "/" + log + ".gbk", gbk);
        write_file(out + "/" + log + ".txt", secrets.mask_utf8(gbk_to_utf8(gbk)));
    }
    if (options.trace) write_file(out + "/trace.txt", secrets.mask_utf8(trace_text()));
}

void show_summary(FILE *terminal, const Scenario &scenario, const RunOptions &options, const PartRecord &startup,
                  const std::vector<PartRecord> &steps, bool all_ok, const Secrets &secrets) {
    if (!scenario.title.empty()) std::fprintf(terminal, "%s\n", scenario.title.c_str());
    show_part(terminal, "start-up of " + std::to_string(scenario.load.size()) + " deliverable(s)", startup,
              options.show_console, secrets);
    std::string syslog = startup.json["syslog"].asString();
    if (options.show_console && !syslog.empty())
        std::fprintf(terminal, "--- system log of the start-up\n%s", secrets.mask_utf8(syslog).c_str());
    for (std::size_t i = 0; i < steps.size(); ++i)
        show_part(terminal, step_label(scenario.steps[i], i + 1), steps[i], options.show_console, secrets);
    std::fprintf(terminal, "%s: %s (outputs in %s)\n", scenario.path.c_str(), all_ok ? "ok" : "FAILED",
                 options.out_dir.c_str());
}

}  // namespace

int run_scenario(const Scenario &scenario, const RunOptions &options, FILE *terminal) {
    std::string missing;
    std::vector<std::string> paths = find_libraries(scenario, options, missing);
    if (!missing.empty()) {
        std::fprintf(terminal, "tcsim: no deliverable \"%s\" in %s\n", missing.c_str(), options.lib_dir.c_str());
        return 2;
    }
    std::string error;
    if (!prepare_run(scenario, options, error) || !build_staging_databases(scenario.site, options.out_dir, error)) {
        std::fprintf(terminal, "tcsim: %s\n", error.c_str());
        return 2;
    }
    const std::string &out = options.out_dir;
    ConsoleCapture console;
    if (!console.start(out + "/console.gbk")) {
        std::fprintf(terminal, "tcsim: cannot write %s/console.gbk\n", out.c_str());
        return 2;
    }

    PartRecord startup = run_startup(scenario, paths, console, out);
    bool all_ok = startup.problems.empty();
    Json::Value result;
    result["startup"] = startup.json;
    result["steps"] = Json::Value(Json::arrayValue);
    std::vector<PartRecord> steps;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        steps.push_back(run_numbered_step(scenario.steps[i], i + 1, console, out));
        all_ok = all_ok && steps.back().problems.empty();
        result["steps"].append(steps.back().json);
    }
    console.stop();
    result["ok"] = all_ok;

    Secrets secrets(scenario.site);
    write_outputs(scenario, options, result, secrets);
    show_summary(terminal, scenario, options, startup, steps, all_ok, secrets);
    return all_ok ? 0 : 1;
}

}  // namespace tcsim
