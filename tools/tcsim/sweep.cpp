#include "sweep.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <ocisub/staging.hpp>

#include "charset.hpp"
#include "child.hpp"
#include "interrupts.hpp"
#include "record.hpp"
#include "site/staging.hpp"
#include "staging_changes.hpp"
#include "sweep_progress.hpp"
#include "sweep_server.hpp"
#include "sweep_parts.hpp"
#include "sweep_table.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

// Every call that can fail, as (function, its nth call), in the order made.
std::vector<SweepCase> calls_made(const std::string &names) {
    std::vector<SweepCase> cases;
    std::map<std::string, int> counted;
    std::istringstream lines(names);
    for (std::string function; std::getline(lines, function);)
        if (!function.empty() && function.find('\t') == std::string::npos)
            cases.push_back({function, ++counted[function], "", "", 0});
    return cases;
}

// The counting run's call sites, one line each after its calls:
// "site\tFUNCTION\tMODULE+0xOFFSET\tFIRST\tLAST\tCALLS", in the order of
// each site's first call.
const char SITE[] = "site\t";

std::string site_lines(const std::vector<tcs::CallSite> &sites) {
    std::string lines;
    char offset[32];
    for (const tcs::CallSite &s : sites) {
        std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(s.offset));
        lines += SITE + s.function + "\t" + s.module + offset + "\t" + std::to_string(s.first_nth) + "\t" +
                 std::to_string(s.last_nth) + "\t" + std::to_string(s.calls) + "\n";
    }
    return lines;
}

// A case for each call site's first call and one for its last, the site's
// first call first; a site of one call has one. False with `error` when the
// sites do not account for every call the run made, nth for nth: then the
// cases would fail other calls than they say.
bool distinct_cases(const std::string &report, std::vector<SweepCase> &cases, std::size_t &sites, std::size_t &calls,
                    std::string &error) {
    std::map<std::string, std::size_t> made;
    for (const SweepCase &c : calls_made(report)) ++made[c.function];
    std::map<std::string, std::size_t> accounted;
    std::istringstream lines(report);
    sites = calls = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(SITE, 0) != 0) continue;
        std::istringstream fields(line.substr(std::strlen(SITE)));
        std::string function, site;
        int first = 0, last = 0;
        std::size_t count = 0;
        if (!std::getline(fields, function, '\t') || !std::getline(fields, site, '\t') ||
            !(fields >> first >> last >> count) || first < 1 || last < first || count < 1) {
            error = "the counting run reported a call site it cannot have: " + line;
            return false;
        }
        ++sites;
        calls += count;
        accounted[function] += count;
        if (first == last)
            cases.push_back({function, first, site, "only", count});
        else {
            cases.push_back({function, first, site, "first", count});
            cases.push_back({function, last, site, "last", count});
        }
    }
    if (accounted != made) {
        error = "the call sites the counting run noted do not account for the calls it made";
        return false;
    }
    return true;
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
    bool release = call.function == "AOM_unlock" || (call.function == "AOM_refresh" && call.text.size() > 7 &&
                                                     call.text.compare(call.text.size() - 7, 7, ", false") == 0);
    if (call.kind != tcs::Event::Kind::call || call.code == 0 || !release) return NULLTAG;
    return call.text.rfind('@', 0) == 0 ? static_cast<tag_t>(std::strtoul(call.text.c_str() + 1, nullptr, 10))
                                        : NULLTAG;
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

std::string part_name(const PartRecord &part) {
    return part.number ? "step " + std::to_string(part.number) : "start-up";
}

// What a case's child reports, one line each: "broken\tTEXT" for what the
// run left that a library must never leave; "after commit\tTEXT" for a step
// that returned non-zero after committing past the case's failure, and
// "row\tSTEP\tROW" for each row that step changed. The scenario's own run
// reports "row\tSTEP\tROW" for every row each step changed, after its calls.
const char BROKEN[] = "broken\t", AFTER_COMMIT[] = "after commit\t", ROW[] = "row\t";

// A staging row a step inserted or re-marked and did not roll back (a
// re-marking that found no row changed none), as one line: a case's and the
// own run's compare equal when the rows do.
std::vector<std::string> rows_changed(const PartRecord &part) {
    std::vector<std::string> rows;
    for (const RowChange &c : staging_row_changes(part)) {
        if (c.rolled_back || (!c.inserted && c.rows == 0)) continue;
        std::string row = c.database + " " + c.table + (c.inserted ? " inserted" : " re-marked");
        for (const auto &[column, value] : c.key) row += " " + column + "=" + value;
        row += " status " + (c.inserted ? std::string() : c.old_status + "->") + c.new_status + ", " +
               std::to_string(c.rows) + " row(s)";
        std::replace(row.begin(), row.end(), '\n', ' ');
        rows.push_back(row);
    }
    return rows;
}

std::string row_lines(const PartRecord &part) {
    std::string lines;
    for (const std::string &row : rows_changed(part)) lines += ROW + std::to_string(part.number) + "\t" + row + "\n";
    return lines;
}

// The case's failing call: the part it was made in and its place among the
// part's server events; null when the run never made it.
struct FailedCall {
    const PartRecord *part = nullptr;
    std::size_t at = 0;
};

FailedCall failed_call(const RunRecord &record, const FaultSpec &fault) {
    int seen = 0;
    for (const PartRecord &part : record.parts())
        for (std::size_t i = 0; i < part.server_events.size(); ++i) {
            const tcs::Event &e = part.server_events[i];
            if (e.kind == tcs::Event::Kind::call && e.function == fault.function && ++seen == fault.nth)
                return {&part, i};
        }
    return {};
}

// A step that went on past the case's failing call and committed: no
// commit (nor a logoff, which commits) of the step came before the call,
// and one came after it.
bool committed_past_failure(const PartRecord &part, const FailedCall &failed) {
    if (failed.part != &part) return false;
    bool after = false;
    for (std::size_t j = 0; j < part.database_events.size(); ++j) {
        const ocisub::Event &e = part.database_events[j];
        if ((e.kind != ocisub::Event::Kind::commit && e.kind != ocisub::Event::Kind::logoff) || !e.error.empty())
            continue;
        if (part.database_events_at[j] <= failed.at) return false;
        after = true;
    }
    return after;
}

// What the case's run left, as its child reports it. The part's own checks
// (left_behind) are the run's; the sweep adds the locks, the database
// handles and what a failed step did to the staging tables.
std::string case_report(const RunRecord &record, const FaultSpec &fault) {
    std::string report;
    if (record.parts().empty()) return BROKEN + std::string("the run made no part\n");
    for (const PartRecord &part : record.parts())
        for (const std::string &problem : left_behind(part)) report += BROKEN + part_name(part) + ": " + problem + "\n";
    const PartRecord &last = record.parts().back();
    std::vector<tag_t> forgotten = locks_forgotten(record);
    if (!forgotten.empty()) {
        std::string names;
        for (tag_t object : forgotten) names += (names.empty() ? "" : ", ") + object_name(object);
        report += BROKEN + std::string("left locked: ") + names + "\n";
    }
    if (last.database_handles_live)
        report +=
            BROKEN + std::string("database handles left open: ") + std::to_string(last.database_handles_live) + "\n";
    FailedCall failed = failed_call(record, fault);
    for (const PartRecord &part : record.parts()) {
        if (!part.status || *part.status == 0 || part.staging_before == part.staging_after) continue;
        std::string what = "step " + std::to_string(part.number) + " returned " + std::to_string(*part.status);
        if (committed_past_failure(part, failed))
            report += AFTER_COMMIT + what + " after committing what it had when the call failed\n" + row_lines(part);
        else
            report += BROKEN + what + " and changed the staging tables\n";
    }
    return report;
}

int run_quietly(const Scenario &scenario, const RunOptions &options) {
    FILE *terminal = std::fopen(NULL_DEVICE, "w");
    int rc = run_scenario(scenario, options, terminal ? terminal : stderr);
    if (terminal) std::fclose(terminal);
    return rc;
}

// A run of the scenario in a child: the options the sweep was given and
// the case's fault. Each worker runs its cases in a folder of its own,
// DIR/slots/K, and their standard error goes to DIR/slots/K.stderr; what a
// case wrote there is moved to a file of the case's own under
// DIR/slots/errors as soon as the case is over.
struct Slot {
    std::string out, errors;
};

Slot slot(const std::string &sweep_dir, unsigned k) {
    std::string base = sweep_dir + "/slots/" + std::to_string(k);
    return {base, base + ".stderr"};
}

std::string errors_file(const std::string &sweep_dir, const std::string &name) {
    return sweep_dir + "/slots/errors/" + name;
}

// Of what a case writes on standard error, this much is kept; a line says
// how much more there was.
const std::uintmax_t ERRORS_KEPT = 1 << 20;

// The first ERRORS_KEPT bytes of `from` into `to`, and a line saying how
// many more there were; `from` is left empty for the worker's next case.
// Copied a piece at a time: a case's errors are never held whole.
void move_errors(const std::string &from, const std::string &to) {
    namespace fs = std::filesystem;
    std::error_code failed;
    std::uintmax_t size = fs::file_size(from, failed);
    if (failed) size = 0;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    char piece[1 << 16];
    std::uintmax_t kept = 0;
    char last = '\n';
    while (in && kept < ERRORS_KEPT) {
        in.read(piece, static_cast<std::streamsize>(std::min<std::uintmax_t>(sizeof piece, ERRORS_KEPT - kept)));
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        out.write(piece, n);
        kept += static_cast<std::uintmax_t>(n);
        last = piece[n - 1];
    }
    if (size > kept)
        out << (last == '\n' ? "" : "\n") << "tcsim: " << size - kept
            << " more byte(s) of this run's standard error left out (the first " << ERRORS_KEPT << " are above)\n";
    in.close();
    std::ofstream(from, std::ios::binary | std::ios::trunc);
}

// A case's child: the sweep keeps the outputs of its last case only
// (DIR/run), and the others write none; the verdict of either comes from
// the same report.
const char KEPT_CASE[] = "sweep-case", UNKEPT_CASE[] = "sweep-case-unkept";

struct CaseEnd {
    ChildEnd end;
    unsigned slot = 0;
    bool done = false;  // ran to its end before any interrupt
};

// What every run of the sweep is given beside its fault.
std::vector<std::string> run_arguments(const Scenario &scenario, const SweepOptions &options, const Slot &where) {
    std::vector<std::string> arguments{scenario.path, "--out", where.out, "--errors-to", where.errors};
    if (!options.staging_made_in.empty())
        arguments.insert(arguments.end(), {"--staging-made-in", options.staging_made_in});
    arguments.insert(arguments.end(), options.passed_on.begin(), options.passed_on.end());
    return arguments;
}

CaseEnd case_ended(ChildEnd end, const Slot &where, const std::string &errors) {
    CaseEnd ended;
    ended.end = std::move(end);
    move_errors(where.errors, errors);
    ended.done = interrupting_signal() == 0;
    return ended;
}

CaseEnd run_case(const char *kind, const Scenario &scenario, const SweepOptions &options, const Slot &where,
                 const FaultSpec *fault, const std::string &errors) {
    std::vector<std::string> arguments = run_arguments(scenario, options, where);
    if (fault) arguments.insert(arguments.end(), {"--fault", fault_argument(*fault)});
    return case_ended(run_reporting_child(kind, arguments, {true, options.case_limit_ms}), where, errors);
}

// A worker's way of running its cases: on POSIX through a case server of
// its own (sweep_server.hpp), prepared once; on Windows each case a child
// started anew.
class CaseRunner {
public:
    CaseRunner(const Scenario &scenario, const SweepOptions &options, unsigned k)
        : scenario_(scenario), options_(options), where_(slot(options.out_dir, k))
#ifndef _WIN32
          ,
          server_(run_arguments(scenario, options, where_))
#endif
    {
    }

    CaseEnd run(const char *kind, const FaultSpec &fault, const std::string &errors) {
#ifdef _WIN32
        return run_case(kind, scenario_, options_, where_, &fault, errors);
#else
        return case_ended(server_.run(kind, fault, options_.case_limit_ms), where_, errors);
#endif
    }

private:
    const Scenario &scenario_;
    const SweepOptions &options_;
    Slot where_;
#ifndef _WIN32
    CaseServer server_;
#endif
};

// The cases numbered in `chosen`, `jobs` children at a time; each worker
// takes the next case not yet taken, and tells `ended` of each case it ran
// to its end. The ends are in the order of `chosen`.
std::vector<CaseEnd> run_cases(const std::vector<SweepCase> &cases, const std::vector<std::size_t> &chosen,
                               const Scenario &scenario, const SweepOptions &options,
                               const std::function<void(const CaseEnd &)> &ended) {
    std::vector<CaseEnd> ends(chosen.size());
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned k) {
        CaseRunner runner(scenario, options, k);
        for (std::size_t i; !interrupting_signal() && (i = next++) < chosen.size();) {
            const SweepCase &c = cases[chosen[i] - 1];
            FaultSpec fault{c.function, c.nth, options.status};
            ends[i] = runner.run(i + 1 == chosen.size() ? KEPT_CASE : UNKEPT_CASE, fault,
                                 errors_file(options.out_dir, std::to_string(chosen[i])));
            ends[i].slot = k;
            if (ends[i].done) ended(ends[i]);
        }
    };
    unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(chosen.size())));
    std::vector<std::thread> workers;
    for (unsigned k = 1; k < jobs; ++k) workers.emplace_back(work, k);
    work(0);
    for (std::thread &w : workers) w.join();
    return ends;
}

void append_file(std::ofstream &out, const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) out.write(piece, in.gcount());
}

// What the programs of each run wrote on standard error (a stand-in's
// refusal, a sanitizer's report) goes to DIR/stderr.txt under a line naming
// the run, in the order of the cases, not onto the sweep's terminal.
void write_errors(const std::string &sweep_dir, const std::vector<SweepCase> &cases,
                  const std::vector<std::size_t> &chosen, const std::vector<CaseEnd> &ends) {
    std::ofstream out(sweep_dir + "/stderr.txt", std::ios::binary | std::ios::trunc);
    out << "--- the scenario's own run\n";
    append_file(out, errors_file(sweep_dir, "own"));
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (ends[i].done) {
            const SweepCase &c = cases[chosen[i] - 1];
            out << "--- case " << chosen[i] << " (" << c.function << " call " << c.nth << ")\n";
            append_file(out, errors_file(sweep_dir, std::to_string(chosen[i])));
        }
}

// The scenario's staging databases, with their accounts and rows, are
// built once into DIR/slots/staging and every run copies them: a case then
// spends nothing on the schema, nor on making its accounts' hashes. A logon
// still derives its account's hash in full, once in each case server (on
// Windows in each case's own process). When they cannot be built here,
// every run builds its own and says why not.
std::string build_staging_once(const Scenario &scenario, const std::string &sweep_dir) {
    if (scenario.site.staging_databases.empty()) return "";
    std::string folder = sweep_dir + "/slots/staging", error;
    std::error_code unmade;
    std::filesystem::create_directories(folder, unmade);
    return !unmade && build_staging_databases(scenario.site, folder, error) ? folder : "";
}

// DIR/run keeps the outputs of the last case (or of the scenario's own run
// when there is none); the workers' folders go.
void keep_last_run(const std::string &sweep_dir, unsigned last_slot) {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::rename(slot(sweep_dir, last_slot).out, sweep_dir + "/run", failed);
    fs::remove_all(sweep_dir + "/slots", failed);
}

// A case's report, read back: what it broke, and the steps that failed
// after a commit with the rows each changed.
struct CaseFindings {
    std::vector<std::string> broken, after_commit;
    std::multimap<std::string, std::string> rows;  // by step number
};

CaseFindings read_findings(const std::string &report) {
    CaseFindings found;
    std::istringstream lines(report);
    auto starts = [](const std::string &line, const char *prefix) { return line.rfind(prefix, 0) == 0; };
    for (std::string line; std::getline(lines, line);) {
        if (starts(line, BROKEN))
            found.broken.push_back(line.substr(std::strlen(BROKEN)));
        else if (starts(line, AFTER_COMMIT))
            found.after_commit.push_back(line.substr(std::strlen(AFTER_COMMIT)));
        else if (starts(line, ROW)) {
            std::size_t tab = line.find('\t', std::strlen(ROW));
            if (tab != std::string::npos)
                found.rows.emplace(line.substr(std::strlen(ROW), tab - std::strlen(ROW)), line.substr(tab + 1));
        }
    }
    return found;
}

const char FAILED_AFTER_COMMIT[] = "failed after commit";

// A step that failed after its commit is documented behaviour when every
// row it changed is one the same step changes in the scenario's own run:
// what it committed is part of what it sends when nothing fails. A row it
// changed that the own run does not is broken.
void hold_rows_against(CaseFindings &found, const std::multimap<std::string, std::string> &own_rows) {
    std::multimap<std::string, std::string> unmatched = own_rows;
    for (const auto &changed : found.rows) {
        const std::string &step = changed.first, &row = changed.second;
        auto [from, to] = unmatched.equal_range(step);
        auto match = std::find_if(from, to, [&](const auto &own) { return own.second == row; });
        if (match != to)
            unmatched.erase(match);
        else
            found.broken.push_back("step " + step +
                                   " changed a row the step does not change when nothing fails: " + row);
    }
}

std::string verdict_of(const ChildEnd &end, const CaseFindings &found) {
    if (end.hung) return "hung";
    if (end.signal) return "crashed (signal " + std::to_string(end.signal) + ")";
    if (end.crashed) return "crashed (" + end.problem + ")";
    if (end.exit_code == 2) return "could not run";
    if (!end.finished) return "crashed (ended with " + std::to_string(end.exit_code) + " before the end of its run)";
    if (!found.broken.empty()) return "broken";
    return found.after_commit.empty() ? "clean" : FAILED_AFTER_COMMIT;
}

}  // namespace

std::string fault_argument(const FaultSpec &fault) {
    return fault.function + ":" + std::to_string(fault.nth) + ":" + std::to_string(fault.status);
}

int sweep_child(const std::string &kind, const Scenario &scenario, RunOptions run, const std::string &report) {
    // Each run's staging databases are copies thrown away after it (the
    // kept case's are for looking at): none waits for the disk.
    ocisub::set_commits_wait_for_disk(false);
    run.record_staging_contents = true;
    run.show_console = false;
    run.trace = false;
    // A case's programs stay in its process group, which the sweep ends
    // with the case when the case runs past its limit.
    run.program_limit_ms = 0;
    const bool counting = kind == "sweep-calls" || kind == "sweep-sites";
    run.write_outputs = kind != UNKEPT_CASE;
    if (!counting) {
        FaultSpec fault = run.extra_faults.empty() ? FaultSpec{} : run.extra_faults.back();
        run.inspect = [&report, fault](const RunRecord &record) { write_report(report, case_report(record, fault)); };
        return run_quietly(scenario, run);
    }
    // The calls go into the report as they are made, so that a run that
    // never ends still tells the sweep which calls it made until then. The
    // call sites are counted from where the faults of a case count, when
    // the run begins to be recorded.
    const bool sites = kind == "sweep-sites";
    std::ofstream calls(report, std::ios::binary | std::ios::trunc);
    run.on_record = [&calls, sites](RunRecord &record) {
        record.tell_calls([&calls](const std::string &function) { calls << function << "\n" << std::flush; });
        if (sites) tcs::count_call_sites(true);
    };
    run.inspect = [&report, &calls, sites](const RunRecord &record) {
        calls.close();
        std::string rows;
        for (const PartRecord &part : record.parts())
            if (part.number) rows += row_lines(part);
        write_report(report, call_names(record) + rows + (sites ? site_lines(tcs::call_sites()) : ""));
    };
    return run_quietly(scenario, run);
}

namespace {

// The cases this sweep runs, by number: all of them, or every shards-th
// from the shard's own number on.
std::vector<std::size_t> cases_chosen(std::size_t cases, std::size_t shard, std::size_t shards) {
    std::vector<std::size_t> chosen;
    for (std::size_t number = shard; number <= cases; number += shards) chosen.push_back(number);
    return chosen;
}

// A case's findings as the table lists them under it.
CaseResult case_result(std::size_t number, const SweepCase &c, const ChildEnd &end,
                       const std::multimap<std::string, std::string> &own_rows) {
    CaseFindings found = read_findings(end.report);
    hold_rows_against(found, own_rows);
    CaseResult result{number, c, verdict_of(end, found), end.hung, {}};
    if (end.hung) return result;
    if (result.verdict == FAILED_AFTER_COMMIT) {
        result.findings = found.after_commit;
        for (const auto &[step, row] : found.rows) result.findings.push_back("step " + step + " committed: " + row);
    } else if (result.verdict == "broken")
        result.findings = found.broken;
    return result;
}

}  // namespace

int sweep_scenario(const Scenario &scenario, const SweepOptions &asked, FILE *terminal) {
    const std::string &sweep_dir = asked.out_dir;
    // The workers' folders and the files their errors go to are there
    // before the first child opens one.
    std::error_code unmade;
    std::filesystem::create_directories(errors_file(sweep_dir, ""), unmade);
    SweepOptions options = asked;
    options.staging_made_in = build_staging_once(scenario, sweep_dir);
    CaseEnd own = run_case(options.distinct ? "sweep-sites" : "sweep-calls", scenario, options, slot(sweep_dir, 0),
                           nullptr, errors_file(sweep_dir, "own"));
    const ChildEnd &noted = own.end;
    if (own.done && !noted.hung && (noted.crashed || !noted.finished || noted.exit_code == 2)) {
        write_errors(sweep_dir, {}, {}, {});
        keep_last_run(sweep_dir, 0);
        std::fprintf(terminal, "tcsim: the scenario's own run %s; see %s/run\n",
                     noted.crashed ? "crashed" : "could not be made", sweep_dir.c_str());
        return 2;
    }
    SweepResults results;
    results.scenario = scenario.path;
    results.status = options.status;
    results.case_limit_ms = options.case_limit_ms;
    results.passed_on = options.passed_on;
    results.distinct = options.distinct;
    results.shard = options.shard;
    results.shards = options.shards;
    results.own_run_hung = noted.hung;
    // A run that never ended made these calls until it was ended; its call
    // sites are not known then.
    std::vector<SweepCase> cases;
    if (own.done && !options.distinct) cases = calls_made(noted.report);
    std::string error;
    if (own.done && options.distinct && !noted.hung &&
        !distinct_cases(noted.report, cases, results.sites, results.calls, error)) {
        write_errors(sweep_dir, {}, {}, {});
        keep_last_run(sweep_dir, 0);
        std::fprintf(terminal, "tcsim: %s; see %s/run\n", error.c_str(), sweep_dir.c_str());
        return 2;
    }
    results.cases = cases.size();
    results.fingerprint = case_list_fingerprint(cases);

    const std::vector<std::size_t> chosen = cases_chosen(cases.size(), options.shard, options.shards);
    const CaseFindings own_findings = read_findings(noted.report);
    SweepProgress progress(terminal, chosen.size());
    std::vector<CaseEnd> ends = run_cases(cases, chosen, scenario, options, [&](const CaseEnd &ended) {
        CaseFindings found = read_findings(ended.end.report);
        hold_rows_against(found, own_findings.rows);
        progress.case_ended(verdict_of(ended.end, found) == "clean");
    });
    progress.finish();
    write_errors(sweep_dir, cases, chosen, ends);
    unsigned last_slot = 0;
    for (const CaseEnd &e : ends)
        if (e.done) last_slot = e.slot;
    keep_last_run(sweep_dir, last_slot);

    results.interrupted = interrupting_signal();
    std::size_t last_case = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (!ends[i].done) continue;
        results.done.push_back(case_result(chosen[i], cases[chosen[i] - 1], ends[i].end, own_findings.rows));
        if (ends[i].slot == last_slot) last_case = chosen[i];
    }
    write_sweep_part(sweep_dir, results);
    return write_sweep_results(results, sweep_dir, last_case, terminal);
}

}  // namespace tcsim
