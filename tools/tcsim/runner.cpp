// One scenario run, in the order a server goes through: the site is built,
// the deliverables are loaded and their entries called, the exits run, then
// the steps. The record of the run listens to the platform throughout;
// everything written afterwards is a view of it.
#include "runner.hpp"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include <limits>
#include <memory>
#include <stdexcept>

#include <proc/events.hpp>
#include <tcserver/host.hpp>

#include "charset.hpp"
#include "baseline/baseline_commands.hpp"
#include "check.hpp"
#include "console_capture.hpp"
#include "expectations.hpp"
#include "input_files.hpp"
#include "local_time.hpp"
#include "module.hpp"
#include "nearest_name.hpp"
#include "output_dir.hpp"
#include "programs.hpp"
#include "record.hpp"
#include "registrations.hpp"
#include "secrets.hpp"
#include "site/datasets.hpp"
#include "site/objects.hpp"
#include "site/staging.hpp"
#include "steps/step.hpp"
#include "views/state.hpp"
#include "views/views.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

Json::Value json_list(const std::vector<std::string> &items) {
    Json::Value list(Json::arrayValue);
    for (const std::string &item : items) list.append(item);
    return list;
}

const char *const EXIT_ORDER[] = {"USERSERVICE_register_methods", "USER_init_module", "USER_gs_shell_init_module"};

bool file_exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A deliverable's file as the server loads it: NAME.dll on Windows, the
// shared object libNAME.so or NAME.so here.
std::string library_path(const std::string &lib_dir, const std::string &name) {
#ifdef _WIN32
    for (const std::string &candidate : {lib_dir + "/" + name + MODULE_SUFFIX})
#else
    for (const std::string &candidate : {lib_dir + "/lib" + name + MODULE_SUFFIX, lib_dir + "/" + name + MODULE_SUFFIX})
#endif
        if (file_exists(candidate)) return candidate;
    return {};
}

// Set in the process's own environment, where the libraries' process layer
// reads it; on Windows _putenv_s sets the C runtime's copy and the process's
// block alike.
void set_environment(const char *name, const std::string &value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// FROM's files into TO, folder by folder, replacing what is there. Not
// std::filesystem::copy: mingw-w64's C++ library copies no folder into one
// that exists, and says so only in an error code.
void copy_tree(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code &failed) {
    namespace fs = std::filesystem;
    fs::create_directories(to, failed);
    for (fs::recursive_directory_iterator it(from, failed), end; !failed && it != end; it.increment(failed)) {
        fs::path target = to / fs::relative(it->path(), from, failed);
        if (failed) return;
        if (it->is_directory(failed))
            fs::create_directories(target, failed);
        else
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, failed);
    }
}

// The deliverable's entry, or nullptr with `problem` saying why not.
using Entry = int (*)();
Entry load_entry(const std::string &path, const std::string &entry_name, std::string &problem) {
    void *module = load_module(path, problem);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<Entry>(module_symbol(module, entry_name));
    if (!entry) problem = "no entry " + entry_name + " in " + path;
    return entry;
}

// A state file, as jsoncpp writes it indented, streamed to its file.
void write_state(const std::string &path, const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    write_own_file(path, [&](std::ostream &file) {
        writer->write(value, &file);
        file << "\n";
    });
}

// A state file the run wrote, read back for the comparison of the two.
// Both states are compared as read from their files, so that a number is
// of one kind on both sides.
Json::Value read_state(const std::string &path) {
    std::string text;
    if (read_own_file(path, std::numeric_limits<std::size_t>::max(), text) != OwnFile::read)
        throw std::runtime_error("cannot read back " + path);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value state;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &state, &errors))
        throw std::runtime_error("cannot read back " + path + ": " + errors);
    return state;
}

// Everything a run may write directly in DIR (with --baseline also its own
// baseline). A run starts from nothing: what an earlier run left there would
// be taken for this run's files.
std::vector<OutputEntry> run_outputs(const Scenario &scenario, const RunOptions &options) {
    std::vector<OutputEntry> entries;
    for (const char *folder : {"temp", "volume", "datasets", "tc_root", "programs", "report-files", "record"})
        entries.push_back({folder, true});
    if (!options.baseline.empty()) entries.push_back({RUN_BASELINE, true});
    for (const char *file : {"console.txt", "console.gbk", "syslog.txt", "syslog.gbk", "result.json", "state.json",
                             "state-before.json", "report.html", "trace.txt", "junit.xml"})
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
    for (const TypeSpec &t : site.types) {
        tcs::define_type(t.name, t.parent, t.class_name);
        for (const TypePropertySpec &p : t.properties) tcs::declare_type_property(t.name, p.name, p.kind, p.list);
    }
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
    build_missing_methods(site.missing_methods);
    build_queries(site.queries);
    build_classification(site.classification);
}

void arm(const std::vector<FaultSpec> &faults) {
    for (const FaultSpec &f : faults) tcs::arm_fault(f.function, f.nth, f.status);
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
    if (!prepare_output_dir(out, run_outputs(scenario, options), error)) return false;
    std::error_code made;
    std::filesystem::create_directories(out + "/temp", made);
    set_environment("TEMP", out + "/temp");
    // The server's installation folder: the programs and files the libraries
    // find under tc_root, copied so that a run can change nothing of the build.
    std::filesystem::create_directories(out + "/tc_root/bin", made);
    copy_tree(options.tc_root_source, out + "/tc_root", made);
    set_environment("tc_root", out + "/tc_root");
    if (!prepare_programs(scenario.programs, options, error)) return false;

    tcs::reset();
    tcs::set_syslog_path(out + "/syslog.gbk");
    tcs::set_volume_dir(out + "/volume");
    write_whole_file(out + "/syslog.gbk", "");
    tcs::set_tracing(false);
    build_site(scenario.site);
    arm(scenario.faults);
    arm(options.extra_faults);
    return true;
}

PartRecord &run_startup(RunRecord &record, const Scenario &scenario, const std::vector<std::string> &paths) {
    PartRecord &startup = record.begin_part("startup", 0);
    startup.summary = std::to_string(scenario.load.size()) + " deliverable(s)";
    load_and_start(scenario, paths, startup);
    record.end_part([&](PartRecord &part) { check_startup(part, scenario.expect_startup); });
    return startup;
}

PartRecord &run_step(RunRecord &record, const Scenario &scenario, const RunOptions &options, const Step &step,
                     std::size_t number) {
    tcs::clear_stored_errors();
    std::optional<std::string> staging_before;
    if (options.record_staging_contents) staging_before = staging_contents(scenario.site, options.out_dir);
    PartRecord &part = record.begin_part(step.kind->key, number);
    part.summary = step.summary();
    part.title = step.title;
    part.status = step.run(part.problems);
    step.describe(part.ran);  // after the run: a step may tell what it found
    record.end_part([&](PartRecord &ended) { check_expectations(ended, step.expect); });
    part.staging_before = std::move(staging_before);
    if (options.record_staging_contents) part.staging_after = staging_contents(scenario.site, options.out_dir);
    return part;
}

std::string seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(milliseconds) / 1000);
    return text;
}

// A program that ran past the limit ends the run: the part says which.
bool ran_past_limit(PartRecord &part, const RunOptions &options) {
    for (const proc::StartEvent &start : part.processes)
        if (start.outlived_limit) {
            part.problems.push_back("the program " + command_line(start) + " was still running after " +
                                    seconds(options.program_limit_ms) + " and was ended; the run ends here");
            return true;
        }
    return false;
}

// The site as the libraries find it and as they leave it, in one shape, its
// values masked.
Json::Value state_now(const Scenario &scenario, const std::string &out, bool lay_out_files, const Secrets &secrets) {
    Json::Value state = site_state(out, lay_out_files);
    state["staging_databases"] = staging_databases_state(scenario.site, out);
    secrets.mask_values(state);
    return state;
}

// The views come from the masked record and states; the two logs as the
// server and the console capture wrote them are masked as raw text, in the
// server's code page, and shown in UTF-8 from there.

std::string local_time(std::time_t when) {
    std::tm parts = local_parts(when);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// A deliverable's file and when it was built (its modification time).
std::string build_of(const std::string &path) {
    struct stat info {};
    std::string shown = std::filesystem::path(path).lexically_normal().string();
    if (::stat(path.c_str(), &info) != 0) return shown;
    return shown + ", built " + local_time(info.st_mtime);
}

ReportFacts report_facts(const Scenario &scenario, const RunOptions &options, const std::vector<std::string> &paths,
                         std::time_t started, double seconds) {
    ReportFacts facts;
    facts.command_line = options.command_line;
    facts.started = local_time(started);
    facts.seconds = seconds;
    facts.version = TCSIM_VERSION;
    for (std::size_t i = 0; i < paths.size() && i < scenario.load.size(); ++i)
        facts.deliverables.push_back({scenario.load[i], build_of(paths[i])});
    facts.pictures.make = options.pictures;
    facts.pictures.out_dir = options.out_dir;
    return facts;
}

// report.html, and the pages and pictures beside it in report-files/.
void write_report(const Scenario &scenario, const RunRecord &record, const Json::Value &state_before,
                  const Json::Value &state, const Secrets &secrets, const ReportFacts &facts) {
    const std::string &out = facts.pictures.out_dir;
    ExtraPages extra(out + "/report-files");
    std::string page =
        report_view(scenario, record, state_changes(state_before, state), state_before, state, secrets, facts, extra);
    remove_picture_work(facts.pictures);
    write_whole_file(out + "/report.html", page);
}

// The installation tcsim runs from, which a baseline names <tcsim>.
std::string installation(const RunOptions &options) {
    return std::filesystem::path(options.standins_dir).parent_path().parent_path().string();
}

// A log as the server or the console capture wrote it (LOG.gbk), masked in
// the server's code page and in UTF-8 beside it (LOG.txt), a stretch of
// lines at a time: the masked stretches go to a file in `scratch` that
// replaces the log when it is done. A line feed is never part of a GBK
// character, so the stretches convert as the whole does, and they mask as
// the whole does unless a secret holds a line feed: such a site's logs, and
// any log when there is no scratch folder, are masked whole.
void write_log(const std::string &out, const std::string &scratch, const char *log, const Secrets &secrets) {
    const std::string gbk_file = out + "/" + log + ".gbk", text_file = out + "/" + log + ".txt";
    if (scratch.empty() || secrets.spans_lines()) {
        std::string gbk = secrets.mask_gbk(read_whole_file(gbk_file));
        write_whole_file(gbk_file, gbk);
        write_whole_file(text_file, gbk_to_utf8(gbk));
        return;
    }
    const std::string masking = scratch + "/" + log + ".gbk";
    std::ofstream masked(masking, std::ios::binary | std::ios::trunc);
    write_own_file(text_file, [&](std::ostream &text) {
        read_own_file_by_lines(gbk_file, [&](const std::string &stretch) {
            std::string gbk = secrets.mask_gbk(stretch);
            masked << gbk;
            text << gbk_to_utf8(gbk);
        });
    });
    masked.close();
    std::error_code failed;
    if (masked)
        std::filesystem::rename(masking, gbk_file, failed);
    else
        failed = std::make_error_code(std::errc::io_error);
    // The log in the clear must not stay: without its masked copy it goes.
    if (failed) {
        std::filesystem::remove(masking, failed);
        write_whole_file(gbk_file, "");
    }
}

// A run that writes no outputs leaves no log behind: the logs as the
// server and the console capture wrote them hold the secrets in the clear.
void remove_unmasked_logs(const std::string &out) {
    std::error_code failed;
    for (const char *log : {"console.gbk", "syslog.gbk"}) {
        std::filesystem::remove(out + "/" + log, failed);
        if (failed) write_whole_file(out + "/" + log, "");
    }
}

// state-before.json was written when the run began.
BaselineVerdict write_outputs(const Scenario &scenario, const RunOptions &options, const RunRecord &record,
                              const Secrets &secrets, ReportFacts facts, const std::string &scratch) {
    const std::string &out = options.out_dir;
    write_result(out + "/result.json", record, secrets);
    write_state(out + "/state.json", state_now(scenario, out, true, secrets));
    BaselineVerdict baseline;
    if (!options.baseline.empty()) baseline = hold_against_baseline(out, options.baseline, installation(options));
    facts.baseline = &baseline;
    write_report(scenario, record, read_state(out + "/state-before.json"), read_state(out + "/state.json"), secrets,
                 facts);
    for (const char *log : {"console", "syslog"}) write_log(out, scratch, log, secrets);
    if (options.trace)
        write_own_file(out + "/trace.txt", [&](std::ostream &file) { write_trace(file, record, secrets); });
    write_whole_file(out + "/junit.xml", junit_view(scenario, record, baseline));
    if (baseline.asked && !add_baseline_to_result(out + "/result.json", baseline))
        baseline.error = "result.json does not end as tcsim writes it; the comparison is not in it";
    return baseline;
}

}  // namespace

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

void load_and_start(const Scenario &scenario, const std::vector<std::string> &paths, PartRecord &startup) {
    startup.ran["libraries"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Json::Value lib;
        lib["name"] = scenario.load[i];
        std::string problem;
        std::size_t calls_before = startup.server_events.size();
        Entry entry = load_entry(paths[i], scenario.load[i] + "_register_callbacks", problem);
        if (!entry) {
            startup.problems.push_back(problem);
            lib["status"] = Json::nullValue;
        } else {
            lib["status"] = entry();
            tcs::flush_syslog();  // the entry is called here, not through the server
        }
        lib["registered"] = json_list(registrations_since(startup, calls_before));
        startup.ran["libraries"].append(lib);
    }
    startup.ran["exits"] = Json::Value(Json::arrayValue);
    // The server runs an exit's registrations one library after another and
    // tells only of the calls they make: what the exits of one name
    // registered is told with each of them.
    for (const char *exit_name : EXIT_ORDER) {
        std::size_t calls_before = startup.server_events.size();
        std::vector<tcs::ExitCall> calls = tcs::run_exits(exit_name);
        Json::Value registered = json_list(registrations_since(startup, calls_before));
        for (const tcs::ExitCall &call : calls) {
            Json::Value e;
            e["library"] = call.library;
            e["exit"] = call.exit_name;
            e["status"] = call.status;
            e["decision"] = call.decision;
            e["registered"] = registered;
            startup.ran["exits"].append(e);
        }
    }
}

int run_scenario(const Scenario &scenario, const RunOptions &options, FILE *terminal) {
    std::time_t started = std::time(nullptr);
    auto clock_started = std::chrono::steady_clock::now();
    std::string missing;
    std::vector<std::string> paths = find_libraries(scenario, options, missing);
    if (!missing.empty()) {
        std::string near = did_you_mean(missing, deliverables_in(options.lib_dir));
        std::fprintf(terminal, "tcsim: no deliverable \"%s\" in %s%s\n", missing.c_str(), options.lib_dir.c_str(),
                     near.c_str());
        return 2;
    }
    std::string error;
    if (!prepare_run(scenario, options, error) ||
        !build_staging_databases(scenario.site, options.out_dir, error, options.staging_made_in)) {
        std::fprintf(terminal, "tcsim: %s\n", error.c_str());
        return 2;
    }
    const std::string &out = options.out_dir;
    StagingReaders readers(scenario.site, out);
    ConsoleCapture console;
    if (!console.start(out + "/console.gbk")) {
        std::fprintf(terminal, "tcsim: cannot write %s/console.gbk\n", out.c_str());
        return 2;
    }
    bool ok = false;
    BaselineVerdict baseline;
    Secrets secrets(scenario.site);
    // The site as the libraries find it goes to its file at once: its tree
    // is not held through the run.
    const bool outputs = options.write_outputs || !options.baseline.empty();
    if (outputs) write_state(out + "/state-before.json", state_now(scenario, out, false, secrets));
    // The record keeps the parts' events in files of its own folder while
    // the run lasts.
    std::error_code made;
    std::filesystem::create_directories(out + "/record", made);
    const std::string scratch = made ? std::string() : out + "/record";
    {
        RunRecord record(console, secrets, scratch);
        if (options.on_record) options.on_record(record);
        proc::set_wait_limit(options.program_limit_ms);
        bool past_limit = ran_past_limit(run_startup(record, scenario, paths), options);
        for (std::size_t i = 0; i < scenario.steps.size() && !past_limit; ++i)
            past_limit = ran_past_limit(run_step(record, scenario, options, *scenario.steps[i], i + 1), options);
        proc::set_wait_limit(0);
        console.stop();
        ok = record.ok();
        if (options.inspect) options.inspect(record);

        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_started).count();
        if (outputs) {
            baseline = write_outputs(scenario, options, record, secrets,
                                     report_facts(scenario, options, paths, started, took), scratch);
            terminal_view(terminal, scenario, record, out, {options.show_console, options.quiet, &baseline});
        } else {
            remove_unmasked_logs(out);
        }
        ProgramPastLimit past = program_past_limit(record);
        if (past.start) {
            std::string where = past.part->number ? "step " + std::to_string(past.part->number) : "start-up";
            std::fprintf(stderr,
                         "tcsim: %s: the program %s ran past its limit of %s and was ended; the run ended there "
                         "(%s/result.json)\n",
                         where.c_str(), command_line(*past.start).c_str(), seconds(options.program_limit_ms).c_str(),
                         out.c_str());
        }
    }
    std::filesystem::remove_all(out + "/record", made);
    if (!baseline.error.empty()) return 2;
    return ok && !baseline.differs() ? 0 : 1;
}

}  // namespace tcsim
