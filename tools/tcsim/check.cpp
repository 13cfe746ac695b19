#include "check.hpp"

#include <filesystem>
#include <sstream>

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "child.hpp"
#include "module.hpp"
#include "record.hpp"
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

// The deliverables in the library folder: the shared libraries that have an
// entry named after them. Each is loaded in a child, which then ends.
std::vector<std::string> deliverables_in(const std::string &lib_dir) {
    return lines_of(run_reporting_child("deliverables", {lib_dir}).report);
}

// What the deliverables register when started on an empty server, without
// the scenario's faults: "h NAME" for a handler, "s NAME" for a service.
bool registered_names(const Scenario &scenario, const CheckOptions &options, CheckContext &context) {
    std::vector<std::string> arguments{scenario.path, "--lib-dir", options.run.lib_dir};
    if (options.allow_outside_files) arguments.push_back("--allow-outside-files");
    ChildEnd end = run_reporting_child("registered", arguments);
    for (const std::string &line : lines_of(end.report)) {
        if (line.rfind("h ", 0) == 0) context.handlers.push_back(line.substr(2));
        if (line.rfind("s ", 0) == 0) context.services.push_back(line.substr(2));
    }
    return end.finished;
}

}  // namespace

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

void check_site(const Scenario &scenario, std::vector<Finding> &findings) {
    check_signoff_places(scenario.site.objects, findings);
}

int check_scenario(const Scenario &scenario, const CheckOptions &options, FILE *out) {
    std::vector<Finding> findings;
    CheckContext context{scenario, {}, {}};
    std::string missing;
    find_libraries(scenario, options.run, missing);
    if (!missing.empty()) {
        findings.push_back({scenario.load_at, false,
                            "\"load\" names \"" + missing + "\", which is not a deliverable in " + options.run.lib_dir +
                                " (there are: " + names_of(deliverables_in(options.run.lib_dir)) + ")"});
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
                     f.warning ? "warning" : "error", f.message.c_str());
    }
    if (errors) return 2;
    std::fprintf(out, "%s: ok%s\n", scenario.path.c_str(),
                 warnings ? (" (" + std::to_string(warnings) + " warning" + (warnings == 1 ? ")" : "s)")).c_str() : "");
    return 0;
}

}  // namespace tcsim

namespace tcsim {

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
    write_report(report, names);
    return 0;
}

}  // namespace tcsim
