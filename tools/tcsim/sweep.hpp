// tcsim sweep: the runner in a loop with one armed fault per run. A first
// run notes every server call the scenario makes; then, for every call
// (function, nth), a run of its own where that call fails; or, with
// `distinct`, for the first and the last call of each call site. Each run is a
// child process of its own (child.hpp), as on a fresh server. After each run
// the platform must hold nothing the libraries took (memory, locks, open
// database handles, BOM windows: the run's own checks of a part and more),
// no run may crash, and a step that failed must have left the staging tables
// as they were before it, unless it committed past the failure only rows it
// sends when nothing fails ("failed after commit", documented behaviour).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "runner.hpp"
#include "scenario.hpp"

namespace tcsim {

struct SweepOptions {
    std::string out_dir;                 // the sweep's folder
    int status = 515009;                 // what a failing call returns
    unsigned jobs = 1;                   // cases run side by side
    long case_limit_ms = 60000;          // a run still going after this is ended as hung
    std::vector<std::string> passed_on;  // what each run and a replay need beside --out and --fault
    // A case for the first and the last call of each distinct call site,
    // rather than one for every call.
    bool distinct = false;
    // The cases numbered shard, shard + shards, ...: the shard-th of
    // `shards` disjoint slices of the cases, every slice from the same
    // counting run (it is deterministic). 1 of 1 runs them all.
    std::size_t shard = 1, shards = 1;
    // Where the sweep built the scenario's staging databases for its runs
    // to copy; set by the sweep itself.
    std::string staging_made_in;
};

// Writes DIR/sweep.txt, DIR/sweep.html, DIR/junit.xml and the sweep's part
// for a merge, DIR/sweep-part.txt (sweep_parts.hpp); returns 0 when every case came out clean or failed
// after commit, 1 when one did not, 2 when the first run could not be made, 128 + the signal
// when an interrupt (interrupts.hpp) ended the sweep: the table then holds
// the cases done until then.
int sweep_scenario(const Scenario &scenario, const SweepOptions &options, FILE *terminal);

// The `--fault FUNCTION:NTH:STATUS` value that arms `fault` in a run.
std::string fault_argument(const FaultSpec &fault);

// A run's child: `kind` "sweep-calls" reports the server calls the run
// made, "sweep-sites" them and their call sites, "sweep-case" what it left
// that it must not have; into `report`. "sweep-case-unkept" reports as
// "sweep-case" does and writes none of the run's outputs (the sweep keeps
// those of its last case only).
int sweep_child(const std::string &kind, const Scenario &scenario, RunOptions run, const std::string &report);

}  // namespace tcsim
