#include "sweep.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "charset.hpp"
#include "child.hpp"
#include "record.hpp"

namespace tcsim {

namespace {

struct Case {
    std::string function;
    int nth;
};

// Every call that can fail, as (function, its nth call), in the order made.
std::vector<Case> calls_made(const std::string &names) {
    std::vector<Case> cases;
    std::map<std::string, int> counted;
    std::istringstream lines(names);
    for (std::string function; std::getline(lines, function);)
        if (!function.empty()) cases.push_back({function, ++counted[function]});
    return cases;
}

std::string call_names(const RunRecord &record) {
    std::string names;
    for (const PartRecord &part : record.parts())
        for (const tcs::Event &e : part.server_events)
            if (e.kind == tcs::Event::Kind::call) names += e.function + "\n";
    return names;
}

// The object whose release the fault refused: when the failing call is the
// release itself ("AOM_refresh(@12, false)", "AOM_unlock(@12)"), the lock it
// leaves is the platform's refusal, not a lock the libraries forgot.
tag_t release_refused(const tcs::Event &call) {
    bool release = call.function == "AOM_unlock" ||
                   (call.function == "AOM_refresh" && call.text.size() > 7 &&
                    call.text.compare(call.text.size() - 7, 7, ", false") == 0);
    if (call.kind != tcs::Event::Kind::call || call.code == 0 || !release) return NULLTAG;
    return call.text.rfind('@', 0) == 0 ? static_cast<tag_t>(std::strtoul(call.text.c_str() + 1, nullptr, 10)) : NULLTAG;
}

std::vector<tag_t> locks_forgotten(const RunRecord &record) {
    std::vector<tag_t> excused;
    for (const PartRecord &part : record.parts())
        for (const tcs::Event &e : part.server_events)
            if (tag_t object = release_refused(e)) excused.push_back(object);
    std::vector<tag_t> forgotten;
    for (tag_t object : record.parts().back().locked_objects)
        if (std::find(excused.begin(), excused.end(), object) == excused.end()) forgotten.push_back(object);
    return forgotten;
}

// What the run left that it must not have, one line each.
std::string broken_invariants(const RunRecord &record) {
    std::string broken;
    if (record.parts().empty()) return "the run made no part\n";
    const PartRecord &last = record.parts().back();
    if (last.memory_after.blocks)
        broken += "platform memory outstanding: " + std::to_string(last.memory_after.blocks) + " block(s)\n";
    if (last.memory_after.bad_frees)
        broken += "MEM_free of memory the platform never handed out: " + std::to_string(last.memory_after.bad_frees) +
                  " time(s)\n";
    std::vector<tag_t> forgotten = locks_forgotten(record);
    if (!forgotten.empty()) {
        std::string names;
        for (tag_t object : forgotten) names += (names.empty() ? "" : ", ") + object_name(object);
        broken += "left locked: " + names + "\n";
    }
    if (last.database_handles_live)
        broken += "database handles left open: " + std::to_string(last.database_handles_live) + "\n";
    for (const PartRecord &part : record.parts())
        if (part.status && *part.status != 0 && part.staging_before != part.staging_after)
            broken += "step " + std::to_string(part.number) + " returned " + std::to_string(*part.status) +
                      " and changed the staging tables\n";
    return broken;
}

#ifdef _WIN32
const char NULL_DEVICE[] = "NUL";
#else
const char NULL_DEVICE[] = "/dev/null";
#endif

int run_quietly(const Scenario &scenario, const RunOptions &options) {
    FILE *terminal = std::fopen(NULL_DEVICE, "w");
    int rc = run_scenario(scenario, options, terminal ? terminal : stderr);
    if (terminal) std::fclose(terminal);
    return rc;
}

// What the programs of a case write on standard error (a stand-in's
// refusal, a sanitizer's report) goes to DIR/stderr.txt under a line naming
// the case, not onto the sweep's terminal.
void note_heading(const std::string &file, const std::string &heading) {
    std::ofstream(file, std::ios::binary | std::ios::app) << "--- " << heading << "\n";
}

// A run of the scenario in a child: the options the sweep was given, the
// case's fault, and where its errors go.
ChildEnd run_case(const char *kind, const Scenario &scenario, const SweepOptions &options, const std::string &out,
                  const std::string &errors, const std::string &heading, const FaultSpec *fault) {
    note_heading(errors, heading);
    std::vector<std::string> arguments{scenario.path, "--out", out, "--errors-to", errors};
    arguments.insert(arguments.end(), options.passed_on.begin(), options.passed_on.end());
    if (fault)
        arguments.insert(arguments.end(), {"--fault", fault->function + ":" + std::to_string(fault->nth) + ":" +
                                                          std::to_string(fault->status)});
    return run_reporting_child(kind, arguments);
}

std::string verdict_of(const ChildEnd &end) {
    if (end.crashed) return "crashed" + (end.signal ? " (signal " + std::to_string(end.signal) + ")" : std::string());
    if (end.exit_code == 2) return "could not run";
    if (!end.finished) return "crashed (ended with " + std::to_string(end.exit_code) + " before the end of its run)";
    return end.report.empty() ? "clean" : "broken";
}

}  // namespace

int sweep_child(const std::string &kind, const Scenario &scenario, RunOptions run, const std::string &report) {
    run.record_staging_contents = true;
    run.show_console = false;
    run.trace = false;
    if (kind == "sweep-calls")
        run.inspect = [&report](const RunRecord &record) { write_report(report, call_names(record)); };
    else
        run.inspect = [&report](const RunRecord &record) { write_report(report, broken_invariants(record)); };
    return run_quietly(scenario, run);
}

int sweep_scenario(const Scenario &scenario, const SweepOptions &options, FILE *terminal) {
    const std::string &sweep_dir = options.out_dir;
    const std::string run_dir = sweep_dir + "/run";
    const std::string errors = sweep_dir + "/stderr.txt";
    ChildEnd noted = run_case("sweep-calls", scenario, options, run_dir, errors, "the scenario's own run", nullptr);
    if (noted.crashed || !noted.finished || noted.exit_code == 2) {
        std::fprintf(terminal, "tcsim: the scenario's own run %s; see %s\n",
                     noted.crashed ? "crashed" : "could not be made", run_dir.c_str());
        return 2;
    }
    std::vector<Case> cases = calls_made(noted.report);

    std::ostringstream table, findings;
    table << "sweep of " << scenario.path << ": " << cases.size() << " cases, each failing one server call with status "
          << options.status << "\n\n";
    table << " case  call                                       nth  verdict\n";
    std::size_t clean = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        FaultSpec fault{c.function, c.nth, options.status};
        ChildEnd end = run_case("sweep-case", scenario, options, run_dir, errors,
                                "case " + std::to_string(i + 1) + " (" + c.function + " call " + std::to_string(c.nth) + ")",
                                &fault);
        std::string verdict = verdict_of(end);
        if (verdict == "clean") ++clean;
        char line[160];
        std::snprintf(line, sizeof line, "%5zu  %-42s %4d  %s\n", i + 1, c.function.c_str(), c.nth, verdict.c_str());
        table << line;
        if (verdict != "clean") {
            findings << "case " << i + 1 << " (" << c.function << " call " << c.nth << "): " << verdict << "\n";
            std::istringstream broken(end.report);
            for (std::string l; std::getline(broken, l);) findings << "    " << l << "\n";
            findings << "    replay: tcsim run " << scenario.path << " --out " << sweep_dir << "/replay --fault "
                     << c.function << ":" << c.nth << ":" << options.status;
            for (const std::string &a : options.passed_on) findings << " " << a;
            findings << "\n";
        }
    }
    table << "\ncases run: " << cases.size() << ", clean: " << clean << ", not clean: " << cases.size() - clean << "\n";
    if (!findings.str().empty()) table << "\n" << findings.str();

    std::ofstream(sweep_dir + "/sweep.txt", std::ios::trunc) << table.str();
    std::fprintf(terminal, "%s: %zu cases, %zu clean, %zu not clean (table in %s/sweep.txt)\n%s",
                 scenario.path.c_str(), cases.size(), clean, cases.size() - clean, sweep_dir.c_str(),
                 findings.str().c_str());
    return clean == cases.size() ? 0 : 1;
}

}  // namespace tcsim
