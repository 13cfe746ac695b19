// `tcsim accept RESULTS_DIR --into BASELINE_FOLDER` of a folder run's
// output: the scenarios folder-run.json lists, each accepted by `tcsim
// accept RESULTS_DIR/NAME --into BASELINE_FOLDER/NAME` in a process of its
// own, one after another, in the order of the list.
#include <filesystem>

#include "child.hpp"
#include "folder_reports.hpp"
#include "folder_run.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tcsim {

namespace {

// The name is/both the test for a folder run's output and the source of the list, so
// is_folder_run_output and read_list look for the same file.
const char LIST[] = "folder-run.json";
// A folder run's list holds a few hundred bytes per scenario.
const std::size_t LIST_LIMIT = 16 << 20;

// On false, `error` holds a whole message with the path in it. `listed` may then already hold the
// scenarios read before a bad one, so the caller must not use it.
bool read_list(const std::string &dir, std::vector<ListedScenario> &listed, std::string &error) {
    std::string text, path = dir + "/" + LIST;
    switch (read_own_file(path, LIST_LIMIT, text)) {
    case OwnFile::read: break;
    case OwnFile::missing: error = dir + " is not the output of a folder run (it has no " + LIST + ")"; return false;
    case OwnFile::not_regular: error = path + " is not a plain file"; return false;
    case OwnFile::too_large: error = path + " is larger than tcsim writes it"; return false;
    case OwnFile::unreadable: error = "cannot read " + path; return false;
    }
    if (!read_folder_run_json(text, listed, error)) {
        // read_folder_run_json knows only the text, so its message starts with a verb and gets the
        // path put in front here.
        error = path + " " + error;
        return false;
    }
    return true;
}

}  // namespace

// With the error code passed in, a folder that is missing or cannot be looked into answers false
// instead of throwing.
bool is_folder_run_output(const std::string &dir) {
    std::error_code failed;
    return fs::is_regular_file(fs::u8path(dir + "/" + LIST), failed);
}

// For results "out", baseline "base" and the scenario "a", this gives: out/a --into base/a.
std::vector<std::string> scenario_accept_arguments(const std::string &results_dir, const std::string &baseline_dir,
                                                   const std::string &name) {
    return {results_dir + "/" + name, "--into", baseline_dir + "/" + name};
}

// Returns 2 when the list or the baseline folder fails, before a single scenario is accepted; 1
// when a scenario was refused or left out; 0 otherwise, also for an empty list. One failure does
// not stop the loop, so the scenarios after it are still accepted.
int accept_folder(const std::string &results_dir, const std::string &baseline_dir, FILE *terminal) {
    std::vector<ListedScenario> listed;
    std::string error;
    if (!read_list(results_dir, listed, error)) {
        std::fprintf(stderr, "tcsim: accept: %s\n", error.c_str());
        return 2;
    }
    std::error_code failed;
    fs::create_directories(fs::u8path(baseline_dir), failed);
    // A folder that is already there is no error for create_directories; the second test makes
    // sure that what stands there is a folder.
    if (failed || !fs::is_directory(fs::u8path(baseline_dir), failed)) {
        std::fprintf(stderr, "tcsim: accept: cannot make the folder %s\n", baseline_dir.c_str());
        return 2;
    }
    std::size_t accepted = 0, refused = 0, left_out = 0;
    for (const ListedScenario &s : listed) {
        // A scenario refused or not finished wrote no results to accept.
        if (!s.finished || s.verdict == "refused") {
            std::fprintf(terminal, "%s: left out: its run was %s\n", s.name.c_str(),
                         s.finished ? s.verdict.c_str() : "interrupted");
            ++left_out;
            continue;
        }
        std::vector<std::string> arguments{"accept"};
        for (const std::string &a : scenario_accept_arguments(results_dir, baseline_dir, s.name))
            arguments.push_back(a);
        std::fprintf(terminal, "=== %s\n", s.name.c_str());
        // The child writes to the inherited streams itself, past this process's buffer; without
        // the flush the heading could appear after the child's output.
        std::fflush(terminal);
        ChildEnd end = run_child(arguments);
        // Both are needed: exit_code starts at 0 and would look like success for a child that
        // could not be started.
        bool ok = !end.crashed && end.exit_code == 0;
        (ok ? accepted : refused) += 1;
        if (!ok) std::fprintf(terminal, "%s: not accepted\n", s.name.c_str());
    }
    // With five listed, three accepted, one refused and one left out, the line reads "3 of 5
    // scenarios accepted into B, 1 not accepted, 1 left out", and the result is 1.
    std::fprintf(terminal, "%zu of %zu scenarios accepted into %s", accepted, listed.size(), baseline_dir.c_str());
    if (refused) std::fprintf(terminal, ", %zu not accepted", refused);
    if (left_out) std::fprintf(terminal, ", %zu left out", left_out);
    std::fprintf(terminal, "\n");
    return refused || left_out ? 1 : 0;
}

}  // namespace tcsim
