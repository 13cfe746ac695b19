#include "check.hpp"

#include <filesystem>
#include <sstream>

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "child.hpp"
#include "module.hpp"
#include "nearest_name.hpp"
#include "record.hpp"
#include "terminal_style.hpp"
#include "site/objects.hpp"
#include "steps/step.hpp"

namespace tcsim {

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the deliverables register when started on an empty server, without
// the scenario's faults: "h NAME" for a handler, "s NAME" for a service;
// then what each handler reads when run once on it (registered_child):
// "a HANDLER ARGUMENT" for an argument name, "p HANDLER PREFERENCE".
bool registered_names(const Scenario &scenario, const CheckOptions &options, CheckContext &context) {
    std::vector<std::string> arguments{scenario.path, "--lib-dir", options.run.lib_dir};
    if (options.allow_outside_files) arguments.push_back("--allow-outside-files");
    ChildEnd end = run_reporting_child("registered", arguments);
    for (const std::string &line : lines_of(end.report)) {
        std::string rest = line.size() > 2 ? line.substr(2) : std::string();
        std::size_t blank = rest.find(' ');
        std::string handler = rest.substr(0, blank), read = blank == std::string::npos ? "" : rest.substr(blank + 1);
        if (line.rfind("h ", 0) == 0) context.handlers.push_back(rest);
        if (line.rfind("s ", 0) == 0) context.services.push_back(rest);
        if (line.rfind("a ", 0) == 0) context.handler_arguments[handler].push_back(read);
        if (line.rfind("p ", 0) == 0) context.handler_preferences[handler].push_back(read);
    }
    return end.finished;
}

}  // namespace

std::vector<std::string> deliverables_in(const std::string &lib_dir) {
    return lines_of(run_reporting_child("deliverables", {lib_dir}).report);
}

bool registered(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &n : names)
        if (n == name) return true;
    return false;
}

std::string names_of(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &n : names) list += (list.empty() ? "" : ", ") + gbk_to_utf8(n);
    return list.empty() ? "none" : list;
}

std::vector<std::string> utf8_names(const std::vector<std::string> &names) {
    std::vector<std::string> utf8;
    for (const std::string &n : names) utf8.push_back(gbk_to_utf8(n));
    return utf8;
}

void check_site(const Scenario &scenario, std::vector<Finding> &findings) {
    check_signoff_places(scenario.site.objects, findings);
}

int check_scenario(const Scenario &scenario, const CheckOptions &options, FILE *out) {
    std::vector<Finding> findings;
    CheckContext context{scenario, {}, {}, {}, {}};
    std::string missing;
    find_libraries(scenario, options.run, missing);
    if (!missing.empty()) {
        std::vector<std::string> deliverables = deliverables_in(options.run.lib_dir);
        findings.push_back({scenario.load_at, false,
                            "\"load\" names \"" + missing + "\", which is not a deliverable in " + options.run.lib_dir +
                                " (there are: " + names_of(deliverables) + ")" + did_you_mean(missing, deliverables)});
    } else if (!registered_names(scenario, options, context)) {
        findings.push_back({scenario.load_at, false, "the deliverables' start-up did not come to its end"});
    } else {
        for (const auto &step : scenario.steps) step->check(context, findings);
        check_site(scenario, findings);
    }

    std::size_t errors = 0, warnings = 0;
    for (const Finding &f : findings) {
        bool counts_as_error = !f.warning || options.strict;
        (counts_as_error ? errors : warnings)++;
        std::fprintf(out, "%s:%d:%d: %s: %s\n", scenario.path.c_str(), f.at.line, f.at.column,
                     f.warning ? "warning" : verdict_coloured(out, "error", false).c_str(), f.message.c_str());
    }
    if (errors) return 2;
    std::fprintf(out, "%s: %s%s\n", scenario.path.c_str(), verdict_coloured(out, "ok", true).c_str(),
                 warnings ? (" (" + std::to_string(warnings) + " warning" + (warnings == 1 ? ")" : "s)")).c_str() : "");
    return 0;
}

}  // namespace tcsim

namespace tcsim {

namespace {

// An argument name that no handler knows: every name a handler knows is
// compared with it.
const char PROBE_ARGUMENT[] = "tcsim-probe";

// The first argument of a call as its event writes it: "NAME", ...
std::string first_text_argument(const std::string &arguments) {
    if (arguments.empty() || arguments[0] != '"') return {};
    return arguments.substr(1, arguments.find('"', 1) - 1);
}

// Runs the handler once, without a task, with the one argument no handler
// knows, and notes what it reads: the argument names it compares that one
// with (the names it knows, from its own code) and the preferences it asks
// for. On an empty server a handler finds nothing to work on after that.
std::string what_the_handler_reads(const std::string &handler) {
    std::vector<std::string> arguments, preferences;
    tcs::set_event_listener([&](const tcs::Event &e) {
        if (e.kind == tcs::Event::Kind::names_compared && e.name == PROBE_ARGUMENT && !registered(arguments, e.text))
            arguments.push_back(e.text);
        if (e.kind == tcs::Event::Kind::call && e.function == "PREF_ask_char_values") {
            std::string preference = first_text_argument(e.text);
            if (!preference.empty() && !registered(preferences, preference)) preferences.push_back(preference);
        }
    });
    tcs::run_handler(handler, NULLTAG, {std::string("-") + PROBE_ARGUMENT});
    tcs::set_event_listener({});
    std::string lines;
    for (const std::string &a : arguments) lines += "a " + handler + " " + a + "\n";
    for (const std::string &p : preferences) lines += "p " + handler + " " + p + "\n";
    return lines;
}

}  // namespace

int deliverables_child(const std::string &lib_dir, const std::string &report) {
    namespace fs = std::filesystem;
    std::string names;
    std::error_code failed;
    for (fs::directory_iterator it(fs::u8path(lib_dir), failed), end; !failed && it != end; it.increment(failed)) {
        if (it->path().extension() != MODULE_SUFFIX) continue;
        std::string stem = it->path().stem().u8string(), problem;
        void *module = load_module(it->path().u8string(), problem);
        if (!module) continue;
        for (const std::string &name : {stem, stem.rfind("lib", 0) == 0 ? stem.substr(3) : std::string()})
            if (!name.empty() && module_symbol(module, name + "_register_callbacks")) names += name + "\n";
    }
    write_report(report, names);
    return 0;
}

int registered_child(const Scenario &scenario, const RunOptions &run, const std::string &report) {
    drop_output();
    std::string missing;
    std::vector<std::string> paths = find_libraries(scenario, run, missing);
    if (!missing.empty()) return 2;
    tcs::reset();
    PartRecord startup;
    load_and_start(scenario, paths, startup);
    std::string names;
    for (const std::string &h : tcs::handler_names()) names += "h " + h + "\n";
    for (const std::string &s : tcs::service_names()) names += "s " + s + "\n";
    for (const std::string &h : tcs::handler_names()) names += what_the_handler_reads(h);
    write_report(report, names);
    return 0;
}

}  // namespace tcsim
