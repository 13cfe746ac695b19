/*
 * Renders the rows of a sweep as an HTML page and as a JUnit document, each built in memory and
 * written whole. Both ask passes whether a case is good, so a case that failed after commit is no
 * failure in either. Texts from the summary and the rows go through xml_text on their way into the
 * page, while the JUnit side hands them to junit_document as they are.
 */
#include "sweep_reports.hpp"

#include <algorithm>

#include "junit_xml.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

// Compared letter for letter with the verdict in a row, so it must be spelled as the rows spell
// it; otherwise such a case counts as bad.
const char FAILED_AFTER_COMMIT[] = "failed after commit";

std::string case_name(const SweepRow &row) {
    return "case " + std::to_string(row.number) + ": " + row.function + " call " + std::to_string(row.nth) + " fails";
}

std::string lines_of(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

const char STYLE[] =
    "body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}"
    ".bad{color:#a00;font-weight:bold}.ok{color:#070}.after{color:#850}"
    "pre{margin:0;white-space:pre-wrap}code{font-size:90%}";

// Any verdict not known here gets the class "bad", in line with passes, which rejects it too.
const char *verdict_class(const std::string &verdict) {
    if (verdict == "clean") return "ok";
    if (verdict == FAILED_AFTER_COMMIT) return "after";
    return "bad";
}

}  // namespace

bool passes(const std::string &verdict) {
    return verdict == "clean" || verdict == FAILED_AFTER_COMMIT;
}

void write_sweep_html(const std::string &sweep_dir, const SweepSummary &summary, const std::vector<SweepRow> &rows) {
    std::vector<SweepRow> ordered = rows;
    // The stable sort moves the failing rows up and keeps the given order within both groups: with
    // only case 2 failing, 1, 2, 3 becomes 2, 1, 3.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SweepRow &a, const SweepRow &b) { return !passes(a.verdict) && passes(b.verdict); });
    // Relies on clean and after_commit being separate shares of done; the subtraction is meant for
    // counts that add up to no more than that.
    std::size_t not_clean = summary.done - summary.clean - summary.after_commit;
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>sweep of " +
                       xml_text(summary.scenario) + "</title><style>" + STYLE + "</style></head><body>\n";
    html += "<h1>Sweep of " + xml_text(summary.scenario) + "</h1>\n<p class=\"" + (not_clean ? "bad" : "ok") + "\">" +
            std::to_string(summary.done) + " of " + std::to_string(summary.cases) +
            " cases run: " + std::to_string(summary.clean) + " clean, " + std::to_string(not_clean) + " not clean" +
            (summary.after_commit ? ", " + std::to_string(summary.after_commit) + " failed after commit" : "") +
            "</p>\n";
    for (const std::string &note : summary.notes) html += "<p><pre>" + xml_text(note) + "</pre></p>\n";
    html +=
        "<p>The cases that are not clean come first. What the runs wrote on standard error is in "
        "<a href=\"stderr.txt\">stderr.txt</a>, each under a line naming its case; the legend of the verdicts is in "
        "<a href=\"sweep.txt\">sweep.txt</a>.</p>\n";
    // One row with a site is enough to add the column. The heading and the cells use the same
    // flag, so they stay aligned.
    const bool sites = std::any_of(rows.begin(), rows.end(), [](const SweepRow &row) { return !row.site.empty(); });
    html += std::string("<table>\n<tr><th>case</th><th>failing call</th><th>nth</th>") +
            (sites ? "<th>call site</th>" : "") + "<th>verdict</th><th>what it left</th></tr>\n";
    for (const SweepRow &row : ordered) {
        std::string left;
        if (!row.findings.empty()) left += "<pre>" + xml_text(lines_of(row.findings)) + "</pre>";
        // Comes to every verdict but "clean": a case that failed after commit passes, yet still
        // shows how to replay it.
        if (!passes(row.verdict) || row.verdict == FAILED_AFTER_COMMIT)
            left += "replay: <code>" + xml_text(row.replay) + "</code>";
        if (summary.last_case_in_run && row.number == summary.last_case)
            left += (left.empty() ? "" : "<br>") +
                    std::string("its outputs: <a href=\"run/report.html\">run/report.html</a>");
        html += "<tr id=\"case-" + std::to_string(row.number) + "\"><td>" + std::to_string(row.number) + "</td><td>" +
                xml_text(row.function) + "</td><td>" + std::to_string(row.nth) + "</td>" +
                (sites ? "<td>" + xml_text(row.site) + "</td>" : "") + "<td class=\"" + verdict_class(row.verdict) +
                "\">" + xml_text(row.verdict) + "</td><td>" + left + "</td></tr>\n";
    }
    html += "</table>\n</body></html>\n";
    write_whole_file(sweep_dir + "/sweep.html", html);
}

void write_sweep_junit(const std::string &sweep_dir, const SweepSummary &summary, const std::vector<SweepRow> &rows) {
    std::vector<JunitCase> cases;
    // Keeps the order of the rows given, unlike the page, which puts failing cases first.
    for (const SweepRow &row : rows) {
        JunitCase c{summary.scenario, case_name(row), std::nullopt, ""};
        if (!passes(row.verdict)) {
            // The failure text takes just the first finding, for a short message; the details
            // carry them all, with the call site, if any, before them and the replay command last.
            c.failure = row.verdict + (row.findings.empty() ? "" : ": " + row.findings.front());
            c.details = (row.site.empty() ? "" : row.site + "\n") + lines_of(row.findings) + "replay: " + row.replay;
        }
        cases.push_back(c);
    }
    write_whole_file(sweep_dir + "/junit.xml", junit_document("tcsim sweep " + summary.scenario, cases));
}

}  // namespace tcsim
