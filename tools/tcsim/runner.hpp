// Running a scenario: the site is built, the deliverables loaded and started,
// the steps run, and everything that happened written to the output folder.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace tcsim {

class RunRecord;
struct PartRecord;

struct RunOptions {
    std::string out_dir;
    std::string lib_dir;                    // where the deliverables are found by name
    std::string standins_dir;               // stand-in outside programs, first on the run's search path
    std::string tc_root_source;             // what a run's installation folder (tc_root) starts with
    std::vector<std::string> program_dirs;  // a site's own programs, searched before the stand-ins
    bool trace = false;                     // write the platform call trace to trace.txt
    bool show_console = false;              // print each part's console on the terminal
    bool quiet = false;                     // print the verdict line only
    std::vector<FaultSpec> extra_faults;    // armed before start-up beside the scenario's own
    bool record_staging_contents = false;   // note every staging row before and after each step
    std::string staging_made_in;            // a sweep's staging databases, built once, copied per case
    // How long a program the libraries start and wait for may run (0: no
    // limit); one that runs past it is ended, with what it started, and ends
    // the run after its part.
    long program_limit_ms = 0;
    // The command line as given, for the report; and whether the report
    // shows pictures of the stamped files (converters run after the run).
    std::string command_line;
    bool pictures = false;
    // Whether the run writes its outputs (result.json, the states, the
    // report, the logs, junit.xml, trace.txt) once it is done. A sweep's
    // case that is not the one it keeps is judged from its record alone
    // (`inspect`) and writes none: its logs, which hold the secrets in the
    // clear until they are masked, are removed instead.
    bool write_outputs = true;
    // Called with the record as it begins to listen, and once the run is
    // done, before it is written out.
    std::function<void(RunRecord &)> on_record;
    std::function<void(const RunRecord &)> inspect;
    // With --baseline: the accepted baseline's folder, which the run is
    // held against once result.json and the states are written.
    std::string baseline;
};

// The deliverables' files, in load order; empty with `missing` set when one
// is not in the options' library folder.
std::vector<std::string> find_libraries(const Scenario &scenario, const RunOptions &options, std::string &missing);

// Loads the deliverables, calls their entries and runs the exits in the
// server's order, noting in `startup` what each returned.
void load_and_start(const Scenario &scenario, const std::vector<std::string> &paths, PartRecord &startup);

// Returns the process exit status: 0 when every step ran and every
// expectation held, 1 otherwise. `terminal` receives the run's summary.
int run_scenario(const Scenario &scenario, const RunOptions &options, FILE *terminal);

}  // namespace tcsim
