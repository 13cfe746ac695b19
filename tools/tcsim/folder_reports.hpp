// What a folder run writes about its scenarios: DIR/index.html, a table for
// a browser with the scenarios that did not hold first; DIR/junit.xml, a
// test suite per scenario for CI servers; and DIR/folder-run.json, the list
// of the scenarios and their verdicts that `tcsim accept` reads back.
#pragma once

#include <string>
#include <vector>

namespace tcsim {

struct ScenarioOutcome {
    std::string name;      // DIR/NAME holds its run's outputs
    std::string scenario;  // FOLDER/NAME.json, as its run was given it
    std::string verdict;   // held, failed, no baseline, refused, crashed (...), interrupted, not started
    bool held = false;
    bool started = false;     // its run was started: DIR/NAME/terminal.txt is there
    bool finished = false;    // its run ended before any interrupt
    bool has_report = false;  // DIR/NAME/report.html was written
    std::size_t steps_failed = 0, expectations_failed = 0;
    bool baseline_differed = false;  // its "baseline B" case failed
    double seconds = 0;
    std::string message;  // why it did not hold, in a line
    std::string details;  // its run's own lines about it, for junit.xml
    // The test cases of its run's junit.xml, as written there, and their counts.
    std::string junit_cases;
    std::size_t junit_tests = 0, junit_failures = 0;
};

struct FolderSummary {
    std::string folder, out_dir, baseline_dir;
    std::vector<std::string> skipped;
    int interrupted = 0;  // the signal that ended the run early, 0 when none did
};

// The counts of the scenarios' verdicts, as the summary line gives them:
// "3 scenarios: 1 held, 2 did not hold".
std::string counts_line(const std::vector<ScenarioOutcome> &outcomes);

// "1 step, 2 expectations failed", or the empty text when none did.
std::string failed_counts(const ScenarioOutcome &outcome);

// Reads the test cases out of a junit.xml that `tcsim run` wrote; false
// when the file is not of that form.
bool read_run_junit(const std::string &xml, ScenarioOutcome &outcome);

// A path relative to DIR for an href: each byte that is not plain in a URL
// as %XX.
std::string href_of(const std::string &relative);

std::string folder_index_html(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes);
std::string folder_junit(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes);
std::string folder_run_json(const FolderSummary &summary, const std::vector<ScenarioOutcome> &outcomes);

// The scenarios' names and verdicts listed in a folder-run.json; false with
// `error` when it is not one, or a name is not a plain name.
struct ListedScenario {
    std::string name, verdict;
    bool finished = false;
};
bool read_folder_run_json(const std::string &text, std::vector<ListedScenario> &listed, std::string &error);

// A name that is one element directly in a folder, fit for a line and a
// file name on every platform: no separator, no control character, not
// "." or "..".
bool is_plain_scenario_name(const std::string &name);

}  // namespace tcsim
