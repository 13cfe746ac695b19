/*
 * Turns the outcome of a sweep into its text table, its terminal summary and its exit status, and
 * passes the same cases on as rows to the HTML and JUnit writers. write_sweep_results drives it
 * all: one pass over the finished cases counts verdicts, formats table lines, collects rows and
 * gathers the details of cases that are not clean. The helpers before it only build text from the
 * results they are given, so the outputs agree on notes, call sites and replay commands. Nothing
 * is kept between calls.
 */
#include "sweep_table.hpp"

#include <csignal>
#include <sstream>

#include "sweep_reports.hpp"
#include "terminal_style.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

// Compared with a case's verdict as a whole string, so it must stay identical to the text stored
// there; otherwise such cases would count as not clean.
const char FAILED_AFTER_COMMIT[] = "failed after commit";

const char LEGEND[] =
    "verdicts:\n"
    "  clean                the run left nothing it must not\n"
    "  failed after commit  a step went on past the failing call, committed and returned non-zero: every\n"
    "                       row it changed in the staging tables the same step changes when nothing fails,\n"
    "                       as the ERP transfers do when the last target's class query fails; the rows are\n"
    "                       sent, the workflow is told of a failure (documented behaviour, not counted as\n"
    "                       not clean)\n"
    "  broken               what a library must never do: platform memory kept or wrongly freed, a BOM\n"
    "                       window left open, an object left locked, a database handle left open, or a\n"
    "                       failed step that changed the staging tables otherwise\n"
    "  crashed              the run ended on a signal or before the end of its run\n"
    "  hung                 the run was still going at the case limit and was ended\n"
    "  could not run        the run was refused\n";

// %g drops trailing zeros: 1500 gives "1.5 s" and 60000 gives "60 s".
std::string seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(milliseconds) / 1000);
    return text;
}

const char *signal_name(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// Every argument brings its own leading space, so callers append the result directly and an empty
// list adds nothing.
std::string passed_on_text(const SweepResults &results) {
    std::string text;
    for (const std::string &a : results.passed_on) text += " " + a;
    return text;
}

// What a case stands for, in a sweep of distinct call sites.
std::string site_text(const SweepCase &c) {
    if (c.site.empty()) return "";
    // A site with one call has no separate first and last, so the count is left out; otherwise the
    // text reads like "the last of its 5 calls".
    if (c.occurrence == "only") return "stands for " + c.site + ": its only call";
    return "stands for " + c.site + ": the " + c.occurrence + " of its " + std::to_string(c.site_calls) + " calls";
}

// The lines under the first one: what the sweep was when it was not a
// sweep of every call, and what ended it early.
std::string notes_of(const SweepResults &results, const std::string &sweep_dir) {
    // Each note ends with a line end, and the result is empty when the sweep ran normally;
    // write_sweep_results relies on that to decide on the blank line and the summary's note.
    std::ostringstream notes;
    if (results.own_run_hung) {
        notes << "the scenario's own run was still running after " << seconds(results.case_limit_ms)
              << " and was ended: "
              << (results.distinct ? "its call sites are not known, so there are no cases (a longer --case-timeout, or "
                                     "a sweep of every call, has them)\n"
                                   : "the cases are the calls it made until then\n")
              << "    replay: tcsim run " << results.scenario << " --out " << sweep_dir << "/replay"
              << passed_on_text(results) << "\n";
    }
    if (results.interrupted)
        notes << "interrupted by " << signal_name(results.interrupted) << " after " << results.done.size() << " of "
              << cases_of_shard(results) << " cases: the others were not run or not finished\n";
    return notes.str();
}

std::string header_of(const SweepResults &results) {
    std::ostringstream header;
    header << "sweep of " << results.scenario << ": " << results.cases
           << " cases, each failing one server call with status " << results.status << "\n";
    if (results.distinct)
        header << "distinct call sites: " << results.sites << " sites that made " << results.calls
               << " calls, each site failed at its first and its last call\n";
    // The first three numbers show the stride: shard 2 of 3 reads "2, 5, 8 and so on".
    if (results.shards > 1)
        header << "shard " << results.shard << " of " << results.shards << ": the " << cases_of_shard(results)
               << " cases numbered " << results.shard << ", " << results.shard + results.shards << ", "
               << results.shard + 2 * results.shards << " and so on\n";
    return header.str();
}

// The block for one case, used both in sweep.txt and on the terminal. A hung case gets its time
// limit line in addition to any findings recorded for it.
std::string findings_of(const SweepResults &results, const std::string &sweep_dir, const CaseResult &r) {
    std::ostringstream findings;
    findings << "case " << r.number << " (" << r.call.function << " call " << r.call.nth << "): " << r.verdict << "\n";
    if (!r.call.site.empty()) findings << "    " << site_text(r.call) << "\n";
    if (r.hung)
        findings << "    still running after " << seconds(results.case_limit_ms)
                 << ": ended with everything it started\n";
    for (const std::string &l : r.findings) findings << "    " << l << "\n";
    findings << "    replay: " << replay_command(results, sweep_dir, r.call) << "\n";
    return findings.str();
}

SweepRow sweep_row(const SweepResults &results, const std::string &sweep_dir, const CaseResult &r) {
    // The values are matched to SweepRow's members by position, so a change of order there must be
    // made here too.
    SweepRow row{r.number,         r.call.function, r.call.nth,
                 r.verdict,        r.findings,      replay_command(results, sweep_dir, r.call),
                 site_text(r.call)};
    // In the row, this line replaces whatever findings the hung case had.
    if (r.hung) row.findings = {"still running at the case limit: ended with everything it started"};
    return row;
}

}  // namespace

std::uint64_t case_list_fingerprint(const std::vector<SweepCase> &cases) {
    // FNV-1a over each case's fields, each ended by a byte no field holds.
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const std::string &field) {
        // The added zero byte keeps field borders in the hash: "ab", "c" and "a", "bc" feed it
        // different bytes.
        for (unsigned char byte : field + '\0') {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    };
    for (const SweepCase &c : cases) {
        add(c.function);
        // Numbers are hashed as decimal text, so their width and byte order in memory do not
        // matter.
        add(std::to_string(c.nth));
        add(c.site);
        add(c.occurrence);
        add(std::to_string(c.site_calls));
    }
    return hash;
}

std::size_t cases_of_shard(const SweepResults &results) {
    // A shard numbered past the last case has none; returning here also keeps the unsigned
    // subtraction below from wrapping round.
    if (results.shard < 1 || results.shard > results.cases) return 0;
    // With 10 cases and 3 shards, shard 2 has (10 - 2) / 3 + 1 = 3 cases: 2, 5 and 8.
    return (results.cases - results.shard) / results.shards + 1;
}

std::string replay_command(const SweepResults &results, const std::string &sweep_dir, const SweepCase &c) {
    // The function, nth call and status are joined as one --fault value, so the replay fails the
    // same call with the same status.
    return "tcsim run " + results.scenario + " --out " + sweep_dir + "/replay --fault " + c.function + ":" +
           std::to_string(c.nth) + ":" + std::to_string(results.status) + passed_on_text(results);
}

int write_sweep_results(const SweepResults &results, const std::string &sweep_dir, std::size_t last_case,
                        FILE *terminal) {
    const std::string notes = notes_of(results, sweep_dir);
    std::ostringstream table, findings;
    table << header_of(results) << "\n" << notes << (notes.empty() ? "" : "\n");
    table << " case  call                                       nth  verdict\n";
    std::size_t clean = 0, after_commit = 0;
    std::vector<SweepRow> rows;
    for (const CaseResult &r : results.done) {
        if (r.verdict == "clean") ++clean;
        if (r.verdict == FAILED_AFTER_COMMIT) ++after_commit;
        char line[160];
        std::snprintf(line, sizeof line, "%5zu  %-42s %4d  %s\n", r.number, r.call.function.c_str(), r.call.nth,
                      r.verdict.c_str());
        table << line;
        if (!r.call.site.empty()) table << "       " << site_text(r.call) << "\n";
        rows.push_back(sweep_row(results, sweep_dir, r));
        // Cases that failed after commit are detailed here as well, though they do not count
        // against the sweep.
        if (r.verdict != "clean") findings << findings_of(results, sweep_dir, r);
    }
    // A step that failed after its commit is documented behaviour: such a
    // case counts apart, neither clean nor against the sweep.
    const std::size_t done = results.done.size(), not_clean = done - clean - after_commit;
    std::string counts = ", not clean: " + std::to_string(not_clean);
    // The counts are built twice because only the terminal's copy may hold colour codes; sweep.txt
    // gets the plain one.
    std::string terminal_counts =
        ", " + verdict_coloured(terminal, std::to_string(not_clean) + " not clean", not_clean == 0);
    if (after_commit) {
        counts += ", failed after commit: " + std::to_string(after_commit);
        terminal_counts += ", " + std::to_string(after_commit) + " failed after commit";
    }
    table << "\ncases run: " << done << ", clean: " << clean << counts << "\n\n" << LEGEND;
    if (!findings.str().empty()) table << "\n" << findings.str();
    write_whole_file(sweep_dir + "/sweep.txt", table.str());

    // Case numbers start at 1, so a last_case of 0 means that no case's outputs are there.
    SweepSummary summary{results.scenario, cases_of_shard(results), done, clean, after_commit, {}, last_case != 0,
                         last_case};
    if (!notes.empty()) summary.notes.push_back(notes);
    write_sweep_html(sweep_dir, summary, rows);
    write_sweep_junit(sweep_dir, summary, rows);
    std::fprintf(terminal, "%s: %zu cases, %zu clean%s (table in %s/sweep.txt)\n%s%s", results.scenario.c_str(), done,
                 clean, terminal_counts.c_str(), sweep_dir.c_str(), notes.c_str(), findings.str().c_str());
    // An interruption outranks the verdicts: SIGINT, signal 2, gives 130 even if every finished
    // case was clean.
    if (results.interrupted) return 128 + results.interrupted;
    // Compared with the shard's full share rather than with the cases done, so a case that never
    // finished also gives 1. The hung run needs its own test: a distinct sweep then has no cases,
    // and 0 == 0 would pass.
    return clean + after_commit == cases_of_shard(results) && !results.own_run_hung ? 0 : 1;
}

}  // namespace tcsim
