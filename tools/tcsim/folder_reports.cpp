/*
 * Turns the outcomes of a folder run's scenarios into an index page, a joint JUnit file and a JSON
 * list, and reads that list back for a later accept. read_run_junit first fills an outcome's
 * counts from the scenario's own JUnit text by searching for fixed strings instead of parsing XML;
 * failed_counts, folder_junit and the page then build on those counts. The writer and the reader
 * of the JSON list share one format number and must change together.
 */
#include "folder_reports.hpp"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "junit_xml.hpp"

namespace tcsim {

namespace {

// These strings are searched for byte by byte, so they must match the JUnit text, its indentation
// included. EXPECTATION_FAILED begins with FAILURE, so a count of FAILURE includes the failed
// expectations too; read_run_junit subtracts them again.
const char EXPECTATION_FAILED[] = "<failure message=\"expectation failed: ";
const char FAILURE[] = "<failure message=\"";
const char BASELINE_CASE[] = " name=\"baseline ";
const char SUITE_OPEN[] = "  <testsuite ";
const char SUITE_CLOSE[] = "  </testsuite>\n";
// The format folder-run.json is written in; a reader refuses any other.
const int FOLDER_RUN_FORMAT = 1;

// Counts matches that do not overlap. `what` must not be empty: the search would find it at the
// same place again and never end.
std::size_t occurrences(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The number in `name="N"` of an element's start tag, or false.
bool attribute_count(const std::string &tag, const std::string &name, std::size_t &count) {
    // The leading space makes the name match as a whole: " tests=" is not found inside an
    // attribute such as "subtests".
    std::string key = " " + name + "=\"";
    std::size_t at = tag.find(key);
    if (at == std::string::npos) return false;
    at += key.size();
    std::size_t end = tag.find('"', at);
    // A value without its closing quote gives an empty text, which is refused below. Nine digits
    // at most, up to 999999999, fit an unsigned long of 32 bits, so std::stoul cannot throw.
    std::string digits = tag.substr(at, end == std::string::npos ? 0 : end - at);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::stoul(digits);
    return true;
}

std::string plural(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

const char STYLE[] =
    "body{font-family:sans-serif;margin:1.5em;max-width:1200px}table{border-collapse:collapse;width:100%}"
    "td,th{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top;overflow-wrap:anywhere}"
    ".bad{color:#a00;font-weight:bold}.ok{color:#070}code{font-size:90%}";

// A scenario that never started has no folder to link to, so its name stays plain text. One that
// started links to its report or, without one, to terminal.txt. The name is escaped in two ways:
// href_of for the links and xml_text for what is shown.
std::string outcome_row(const ScenarioOutcome &o) {
    std::string folder = href_of(o.name);
    std::string link = o.has_report ? folder + "/report.html" : folder + "/terminal.txt";
    std::string name = o.started ? "<a href=\"" + link + "\">" + xml_text(o.name) + "</a>" : xml_text(o.name);
    std::string what = failed_counts(o);
    if (!o.message.empty()) what += (what.empty() ? "" : "<br>") + xml_text(o.message);
    std::string outputs;
    if (o.has_report) outputs = "<a href=\"" + folder + "/report.html\">report.html</a> ";
    if (o.started) outputs += "<a href=\"" + folder + "/terminal.txt\">terminal.txt</a>";
    return "<tr><td>" + name + "</td><td class=\"" + (o.held ? "ok" : "bad") + "\">" + xml_text(o.verdict) +
           "</td><td>" + what + "</td><td>" + (o.finished ? seconds_text(o.seconds) : "") + "</td><td>" + outputs +
           "</td></tr>\n";
}

// A test case of its own for what the run's own cases do not tell: a
// scenario refused, crashed, not finished, or held without a baseline.
std::string verdict_case(const ScenarioOutcome &o) {
    JunitCase c{o.scenario, "scenario " + o.name + ": " + o.verdict, std::nullopt, ""};
    if (!o.held) {
        c.failure = o.verdict + (o.message.empty() ? "" : ": " + o.message);
        c.details = o.details;
    }
    // junit_document gives a whole document for this single case. Only the piece from the case's
    // start tag to the end of its suite is kept, so that it can be put behind the cases of the
    // scenario's own run.
    std::string xml = junit_document("", {c});
    std::size_t from = xml.find("    <testcase "), to = xml.find(SUITE_CLOSE);
    return from == std::string::npos || to == std::string::npos ? "" : xml.substr(from, to - from);
}

// A case of its own is added when the run's junit.xml does not account
// for the scenario's verdict: its run wrote none, or the verdict failed it
// where none of its cases failed (a baseline missing or not matched).
bool needs_verdict_case(const ScenarioOutcome &o) {
    return o.junit_tests == 0 || (!o.held && o.junit_failures == 0);
}

}  // namespace

std::string counts_line(const std::vector<ScenarioOutcome> &outcomes) {
    std::size_t held = std::count_if(outcomes.begin(), outcomes.end(), [](const ScenarioOutcome &o) { return o.held; });
    return plural(outcomes.size(), "scenario", "scenarios") + ": " + std::to_string(held) + " held, " +
           std::to_string(outcomes.size() - held) + " did not hold";
}

// Gives, for instance, "2 steps, 1 expectation failed", and an empty text when both counts are
// zero, which outcome_row uses to leave out the line break.
std::string failed_counts(const ScenarioOutcome &o) {
    std::string text;
    if (o.steps_failed) text = plural(o.steps_failed, "step", "steps");
    if (o.expectations_failed)
        text += (text.empty() ? "" : ", ") + plural(o.expectations_failed, "expectation", "expectations");
    return text.empty() ? text : text + " failed";
}

// The case `run --baseline` adds, "baseline B", failed by the differences
// from B (or by a baseline it could not compare).
bool baseline_case_failed(const std::string &cases) {
    std::size_t at = cases.find(BASELINE_CASE);
    std::size_t tag_end = at == std::string::npos ? at : cases.find('>', at);
    if (tag_end == std::string::npos || cases[tag_end - 1] == '/') return false;  // passed: <testcase .../>
    // The failure must follow the start tag directly, or a later case's failure would be taken for
    // this one. The 7 is the line break and the six spaces before FAILURE.
    return cases.compare(tag_end + 1, std::strlen(FAILURE) + 7, std::string("\n      ") + FAILURE) == 0;
}

// Accepts only a text with exactly one test suite that is closed and has both counts. On false the
// outcome is left as it was, since everything is looked up before the first field is set.
bool read_run_junit(const std::string &xml, ScenarioOutcome &outcome) {
    std::size_t open = xml.find(SUITE_OPEN);
    std::size_t tag_end = open == std::string::npos ? open : xml.find(">\n", open);
    std::size_t close = tag_end == std::string::npos ? tag_end : xml.find(SUITE_CLOSE, tag_end);
    if (close == std::string::npos || xml.find(SUITE_OPEN, tag_end) != std::string::npos) return false;
    std::string tag = xml.substr(open, tag_end - open);
    std::size_t tests = 0, failures = 0;
    if (!attribute_count(tag, "tests", tests) || !attribute_count(tag, "failures", failures)) return false;
    // The 2 skips the ">" and the line break that end the suite's start tag, so the cases begin
    // with the first one's indentation.
    outcome.junit_cases = xml.substr(tag_end + 2, close - tag_end - 2);
    outcome.junit_tests = tests;
    outcome.junit_failures = failures;
    outcome.expectations_failed = occurrences(outcome.junit_cases, EXPECTATION_FAILED);
    outcome.baseline_differed = baseline_case_failed(outcome.junit_cases);
    // What remains after the expectations and the baseline are the failed steps: six failures, two
    // of them expectations and one the baseline, leave 3. Both fields must be set before this
    // line.
    outcome.steps_failed = occurrences(outcome.junit_cases, FAILURE) - outcome.expectations_failed -
                           (outcome.baseline_differed ? 1 : 0);
    return true;
}

// Escapes the bytes of a relative path that may not stand in a link and keeps "/" so that its
// folders still work: "a b/c" becomes "a%20b/c". A character beyond ASCII is escaped byte by byte,
// so the UTF-8 bytes C3 A9 become "%C3%A9".
std::string href_of(const std::string &relative) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string href;
    for (char c : relative) {
        // Where char is signed, a byte above 0x7F is negative and would give an index outside HEX.
        unsigned char byte = static_cast<unsigned char>(c);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string("-._~/").find(c) != std::string::npos;
        href += plain ? std::string(1, c) : std::string{'%', HEX[byte >> 4], HEX[byte & 15]};
    }
    return href;
}

std::string folder_index_html(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes) {
    std::vector<ScenarioOutcome> ordered = outcomes;
    // The sort is stable, so within both groups the scenarios keep the order of the run. It works
    // on a copy; the other reports use the caller's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ScenarioOutcome &a, const ScenarioOutcome &b) { return !a.held && b.held; });
    bool all_held = std::all_of(outcomes.begin(), outcomes.end(), [](const ScenarioOutcome &o) { return o.held; });
    std::string title = "tcsim run " + summary.folder;
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + xml_text(title) +
                       "</title><style>" + STYLE + "</style></head><body>\n<h1>" + xml_text(title) + "</h1>\n";
    html += "<p class=\"" + std::string(all_held ? "ok" : "bad") + "\">" + xml_text(counts_line(outcomes)) + "</p>\n";
    if (!summary.baseline_dir.empty())
        html += "<p>Each scenario held against its baseline in <code>" + xml_text(summary.baseline_dir) +
                "/NAME</code>.</p>\n";
    if (summary.interrupted)
        html += "<p class=\"bad\">Interrupted by signal " + std::to_string(summary.interrupted) +
                ": the scenarios marked interrupted did not finish.</p>\n";
    html +=
        "<p>The scenarios that did not hold come first. Each scenario's outputs are in a folder of its own, and what "
        "its run wrote on the terminal in its terminal.txt.</p>\n";
    html += "<table>\n<tr><th>scenario</th><th>verdict</th><th>what failed</th><th>time</th><th>outputs</th></tr>\n";
    for (const ScenarioOutcome &o : ordered) html += outcome_row(o);
    html += "</table>\n";
    if (!summary.skipped.empty()) {
        html += "<p>Left out of " + xml_text(summary.folder) + ":</p>\n<ul>\n";
        for (const std::string &s : summary.skipped) html += "<li>" + xml_text(s) + "</li>\n";
        html += "</ul>\n";
    }
    return html + "</body></html>\n";
}

// Writes each scenario as a suite with a fresh start tag around its copied cases. The counts
// cannot be taken over from the run's own tag, because a verdict case may be added, and the totals
// are summed after that.
std::string folder_junit(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes) {
    std::string suites;
    std::size_t all_tests = 0, all_failures = 0;
    for (const ScenarioOutcome &o : outcomes) {
        std::string cases = o.junit_cases;
        std::size_t tests = o.junit_tests, failures = o.junit_failures;
        // Three tests without a failure, in a scenario that did not hold for want of a baseline,
        // become four tests with one failure. A scenario that held but has no cases gets one that
        // passes.
        if (needs_verdict_case(o)) {
            cases += verdict_case(o);
            ++tests;
            failures += !o.held;
        }
        std::string counts = " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
                             "\" errors=\"0\" skipped=\"0\"";
        suites += SUITE_OPEN + std::string("name=\"") + xml_text("tcsim run " + o.scenario) + "\"" + counts + ">\n" +
                  cases + SUITE_CLOSE;
        all_tests += tests;
        all_failures += failures;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + xml_text("tcsim run " + summary.folder) +
           "\" tests=\"" + std::to_string(all_tests) + "\" failures=\"" + std::to_string(all_failures) +
           "\" errors=\"0\" skipped=\"0\">\n" + suites + "</testsuites>\n";
}

std::string folder_run_json(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes) {
    Json::Value root;
    root["folder_run"] = FOLDER_RUN_FORMAT;
    root["folder"] = summary.folder;
    // A run without a baseline is written as null, not as an empty text.
    root["baseline"] = summary.baseline_dir.empty() ? Json::Value() : Json::Value(summary.baseline_dir);
    root["interrupted"] = summary.interrupted;
    // Set as an array even when no scenario follows: left null, the list would be refused by
    // read_folder_run_json, which asks for an array.
    root["scenarios"] = Json::Value(Json::arrayValue);
    for (const ScenarioOutcome &o : outcomes) {
        Json::Value s;
        s["name"] = o.name;
        s["scenario"] = o.scenario;
        s["verdict"] = o.verdict;
        s["held"] = o.held;
        s["finished"] = o.finished;
        s["steps_failed"] = static_cast<Json::UInt64>(o.steps_failed);
        s["expectations_failed"] = static_cast<Json::UInt64>(o.expectations_failed);
        s["seconds"] = o.seconds;
        s["message"] = o.message;
        root["scenarios"].append(s);
    }
    root["skipped"] = Json::Value(Json::arrayValue);
    for (const std::string &s : summary.skipped) root["skipped"].append(s);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, root) + "\n";
}

// Appends to `listed` as it reads, so on false it may hold the entries before the bad one. `error`
// has no subject; the caller puts the file's path before it.
bool read_folder_run_json(const std::string &text, std::vector<ListedScenario> &listed, std::string &error) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string problem;
    // The order matters: jsoncpp allows a lookup by key only on an object or null, so isObject
    // comes first. A missing key reads as null and fails its type test.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &problem) || !root.isObject() ||
        !root["folder_run"].isInt() || root["folder_run"].asInt() != FOLDER_RUN_FORMAT ||
        !root["scenarios"].isArray()) {
        error = "is not a list of a folder run's scenarios as tcsim writes it";
        return false;
    }
    for (const Json::Value &s : root["scenarios"]) {
        // One bad entry refuses the whole list. The names become parts of paths in accept_folder,
        // so each must pass is_plain_scenario_name here.
        if (!s.isObject() || !s["name"].isString() || !is_plain_scenario_name(s["name"].asString()) ||
            !s["verdict"].isString() || !s["finished"].isBool()) {
            error = "lists a scenario that is not a plain name with its verdict";
            return false;
        }
        listed.push_back({s["name"].asString(), s["verdict"].asString(), s["finished"].asBool()});
    }
    return true;
}

// Holds for a name that can be one folder below another: "." and ".." would lead to the folder
// itself or its parent, and slash, backslash and colon have a meaning in paths, the last two on
// Windows. The limit of 200 counts bytes, which is 66 Chinese characters of three bytes each.
bool is_plain_scenario_name(const std::string &name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    for (char c : name) {
        // Compared unsigned, so that the bytes of UTF-8 text, 0x80 and above, are not taken for
        // control characters.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

}  // namespace tcsim
