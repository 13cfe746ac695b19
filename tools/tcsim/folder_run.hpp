// `tcsim run FOLDER --out DIR`: every scenario directly in FOLDER, each
// run by a tcsim process of its own into DIR/NAME, several side by side,
// then one summary of them all: lines on the terminal, DIR/index.html,
// DIR/junit.xml and DIR/folder-run.json, the list of the scenarios that
// `tcsim accept DIR --into BASELINE_FOLDER` takes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tcsim {

// The folder run's command line. `passed_on` holds every other option as
// given, for each scenario's run; --out, --jobs and --baseline are the
// folder run's own.
struct FolderRunLine {
    std::string folder, out_dir, baseline_dir;  // baseline_dir empty: none given
    unsigned jobs = 1;
    std::vector<std::string> passed_on;
};

// Whether the scenario argument of `tcsim run ARGS` (the first argument that
// is neither an option nor an option's value) names a folder.
bool names_a_folder(const std::vector<std::string> &args, bool (*takes_value)(const std::string &));

// Splits `tcsim run FOLDER ARGS` into the folder run's line; false with
// `error` for a usage error of its own (--jobs out of range, no --out).
bool read_folder_run_line(const std::vector<std::string> &args, bool (*takes_value)(const std::string &),
                          FolderRunLine &line, std::string &error);

// The scenarios of a folder: NAME for each NAME.json directly in it, sorted
// by name, and a line for each entry left out, with why.
struct FolderScenarios {
    std::vector<std::string> names;
    std::vector<std::string> skipped;
};

// False with `error` when the folder cannot be read or holds no scenario.
bool list_folder_scenarios(const std::string &folder, FolderScenarios &found, std::string &error);

// The arguments of `tcsim run` for the scenario NAME: FOLDER/NAME.json
// --out DIR/NAME, the options passed on, and --baseline
// BASELINE_FOLDER/NAME when a baseline folder was given and
// `has_baseline` (the scenario's baseline exists).
std::vector<std::string> scenario_run_arguments(const FolderRunLine &line, const std::string &name, bool has_baseline);

// The names a folder run writes directly in DIR beside the scenarios' folders.
extern const char *const FOLDER_RUN_FILES[3];

// Runs the scenarios and writes the summary; `terminal` receives the
// progress line (on a terminal only), a line per scenario and the totals.
// Returns 0 when every scenario held, 1 when any did not, 2 when DIR
// cannot be used, 128 plus the signal when interrupted.
int run_folder(const FolderRunLine &line, const FolderScenarios &scenarios, FILE *terminal);

// In a scenario's run (the child a folder run starts): from now on its
// standard output goes where its standard error goes, the scenario's
// terminal.txt.
void send_output_to_errors();

// Whether DIR is the output of a folder run: it holds the folder run's
// list of its scenarios (folder-run.json).
bool is_folder_run_output(const std::string &dir);

// The arguments of `tcsim accept` for the scenario NAME of a folder run's
// output: RESULTS_DIR/NAME --into BASELINE_FOLDER/NAME.
std::vector<std::string> scenario_accept_arguments(const std::string &results_dir, const std::string &baseline_dir,
                                                   const std::string &name);

// `tcsim accept RESULTS_DIR --into BASELINE_FOLDER` of a folder run's
// output: `tcsim accept` for each scenario that ran, one after another.
// Returns 0 when each was accepted, 1 when any was not, 2 when RESULTS_DIR's
// list cannot be read or BASELINE_FOLDER cannot be made.
int accept_folder(const std::string &results_dir, const std::string &baseline_dir, FILE *terminal);

}  // namespace tcsim
