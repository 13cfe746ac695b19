#include "sweep.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "charset.hpp"
#include "child.hpp"
#include "interrupts.hpp"
#include "record.hpp"
#include "whole_file.hpp"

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

int run_quietly(const Scenario &scenario, const RunOptions &options) {
    FILE *terminal = std::fopen(NULL_DEVICE, "w");
    int rc = run_scenario(scenario, options, terminal ? terminal : stderr);
    if (terminal) std::fclose(terminal);
    return rc;
}

// A run of the scenario in a child: the options the sweep was given and
// the case's fault. Each worker runs its cases in a folder of its own,
// DIR/slots/K, and their standard error goes to DIR/slots/K.stderr.
struct Slot {
    std::string out, errors;
};

Slot slot(const std::string &sweep_dir, unsigned k) {
    std::string base = sweep_dir + "/slots/" + std::to_string(k);
    return {base, base + ".stderr"};
}

// What the file holds, leaving it empty for the worker's next case.
std::string take_text(const std::string &file) {
    std::string text = read_whole_file(file);
    write_whole_file(file, "");
    return text;
}

struct CaseEnd {
    ChildEnd end;
    std::string errors;  // what the case's programs wrote on standard error
    unsigned slot = 0;
    bool done = false;   // ran to its end before any interrupt
};

CaseEnd run_case(const char *kind, const Scenario &scenario, const SweepOptions &options, const Slot &where,
                 const FaultSpec *fault) {
    std::vector<std::string> arguments{scenario.path, "--out", where.out, "--errors-to", where.errors};
    arguments.insert(arguments.end(), options.passed_on.begin(), options.passed_on.end());
    if (fault)
        arguments.insert(arguments.end(), {"--fault", fault->function + ":" + std::to_string(fault->nth) + ":" +
                                                          std::to_string(fault->status)});
    CaseEnd ended;
    ended.end = run_reporting_child(kind, arguments, {true, options.case_limit_ms});
    ended.errors = take_text(where.errors);
    ended.done = interrupting_signal() == 0;
    return ended;
}

// The cases, `jobs` children at a time; each worker takes the next case
// not yet taken.
std::vector<CaseEnd> run_cases(const std::vector<Case> &cases, const Scenario &scenario, const SweepOptions &options) {
    std::vector<CaseEnd> ends(cases.size());
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned k) {
        for (std::size_t i; !interrupting_signal() && (i = next++) < cases.size();) {
            FaultSpec fault{cases[i].function, cases[i].nth, options.status};
            ends[i] = run_case("sweep-case", scenario, options, slot(options.out_dir, k), &fault);
            ends[i].slot = k;
        }
    };
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(cases.size())));
    std::vector<std::thread> workers;
    for (unsigned k = 1; k < jobs; ++k) workers.emplace_back(work, k);
    work(0);
    for (std::thread &w : workers) w.join();
    return ends;
}

// What the programs of each run wrote on standard error (a stand-in's
// refusal, a sanitizer's report) goes to DIR/stderr.txt under a line naming
// the run, in the order of the cases, not onto the sweep's terminal.
void write_errors(const std::string &file, const CaseEnd &own_run, const std::vector<Case> &cases,
                  const std::vector<CaseEnd> &ends) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "--- the scenario's own run\n" << own_run.errors;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (ends[i].done)
            out << "--- case " << i + 1 << " (" << cases[i].function << " call " << cases[i].nth << ")\n"
                << ends[i].errors;
}

// DIR/run keeps the outputs of the last case (or of the scenario's own run
// when there is none); the workers' folders go.
void keep_last_run(const std::string &sweep_dir, unsigned last_slot) {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::rename(slot(sweep_dir, last_slot).out, sweep_dir + "/run", failed);
    fs::remove_all(sweep_dir + "/slots", failed);
}

std::string verdict_of(const ChildEnd &end) {
    if (end.hung) return "hung";
    if (end.signal) return "crashed (signal " + std::to_string(end.signal) + ")";
    if (end.crashed) return "crashed (" + end.problem + ")";
    if (end.exit_code == 2) return "could not run";
    if (!end.finished) return "crashed (ended with " + std::to_string(end.exit_code) + " before the end of its run)";
    return end.report.empty() ? "clean" : "broken";
}

}  // namespace

int sweep_child(const std::string &kind, const Scenario &scenario, RunOptions run, const std::string &report) {
    run.record_staging_contents = true;
    run.show_console = false;
    run.trace = false;
    // A case's programs stay in its process group, which the sweep ends
    // with the case when the case runs past its limit.
    run.program_limit_ms = 0;
    if (kind != "sweep-calls") {
        run.inspect = [&report](const RunRecord &record) { write_report(report, broken_invariants(record)); };
        return run_quietly(scenario, run);
    }
    // The calls go into the report as they are made, so that a run that
    // never ends still tells the sweep which calls it made until then.
    std::ofstream calls(report, std::ios::binary | std::ios::trunc);
    run.on_record = [&calls](RunRecord &record) {
        record.tell_calls([&calls](const std::string &function) { calls << function << "\n" << std::flush; });
    };
    run.inspect = [&report, &calls](const RunRecord &record) {
        calls.close();
        write_report(report, call_names(record));
    };
    return run_quietly(scenario, run);
}

std::string seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(milliseconds) / 1000);
    return text;
}

const char *signal_name(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

int sweep_scenario(const Scenario &scenario, const SweepOptions &options, FILE *terminal) {
    const std::string &sweep_dir = options.out_dir;
    CaseEnd own = run_case("sweep-calls", scenario, options, slot(sweep_dir, 0), nullptr);
    const ChildEnd &noted = own.end;
    if (own.done && !noted.hung && (noted.crashed || !noted.finished || noted.exit_code == 2)) {
        write_errors(sweep_dir + "/stderr.txt", own, {}, {});
        keep_last_run(sweep_dir, 0);
        std::fprintf(terminal, "tcsim: the scenario's own run %s; see %s/run\n",
                     noted.crashed ? "crashed" : "could not be made", sweep_dir.c_str());
        return 2;
    }
    // A run that never ended made these calls until it was ended.
    std::vector<Case> cases = own.done ? calls_made(noted.report) : std::vector<Case>{};
    std::vector<CaseEnd> ends = run_cases(cases, scenario, options);
    write_errors(sweep_dir + "/stderr.txt", own, cases, ends);
    unsigned last_slot = 0;
    for (const CaseEnd &e : ends)
        if (e.done) last_slot = e.slot;
    keep_last_run(sweep_dir, last_slot);

    const int interrupted = interrupting_signal();
    std::size_t done = 0;
    for (const CaseEnd &e : ends) done += e.done;
    std::ostringstream table, findings, notes;
    table << "sweep of " << scenario.path << ": " << cases.size() << " cases, each failing one server call with status "
          << options.status << "\n\n";
    if (noted.hung) {
        notes << "the scenario's own run was still running after " << seconds(options.case_limit_ms)
              << " and was ended: the cases are the calls it made until then\n"
              << "    replay: tcsim run " << scenario.path << " --out " << sweep_dir << "/replay";
        for (const std::string &a : options.passed_on) notes << " " << a;
        notes << "\n";
    }
    if (interrupted)
        notes << "interrupted by " << signal_name(interrupted) << " after " << done << " of " << cases.size()
              << " cases: the others were not run or not finished\n";
    table << notes.str() << (notes.str().empty() ? "" : "\n");
    table << " case  call                                       nth  verdict\n";
    std::size_t clean = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!ends[i].done) continue;
        const Case &c = cases[i];
        const ChildEnd &end = ends[i].end;
        std::string verdict = verdict_of(end);
        if (verdict == "clean") ++clean;
        char line[160];
        std::snprintf(line, sizeof line, "%5zu  %-42s %4d  %s\n", i + 1, c.function.c_str(), c.nth, verdict.c_str());
        table << line;
        if (verdict != "clean") {
            findings << "case " << i + 1 << " (" << c.function << " call " << c.nth << "): " << verdict << "\n";
            if (end.hung)
                findings << "    still running after " << seconds(options.case_limit_ms)
                         << ": ended with everything it started\n";
            else {
                std::istringstream broken(end.report);
                for (std::string l; std::getline(broken, l);) findings << "    " << l << "\n";
            }
            findings << "    replay: tcsim run " << scenario.path << " --out " << sweep_dir << "/replay --fault "
                     << c.function << ":" << c.nth << ":" << options.status;
            for (const std::string &a : options.passed_on) findings << " " << a;
            findings << "\n";
        }
    }
    table << "\ncases run: " << done << ", clean: " << clean << ", not clean: " << done - clean << "\n";
    if (!findings.str().empty()) table << "\n" << findings.str();

    write_whole_file(sweep_dir + "/sweep.txt", table.str());
    std::fprintf(terminal, "%s: %zu cases, %zu clean, %zu not clean (table in %s/sweep.txt)\n%s%s",
                 scenario.path.c_str(), done, clean, done - clean, sweep_dir.c_str(), notes.str().c_str(),
                 findings.str().c_str());
    if (interrupted) return 128 + interrupted;
    return clean == cases.size() && !noted.hung ? 0 : 1;
}

}  // namespace tcsim
