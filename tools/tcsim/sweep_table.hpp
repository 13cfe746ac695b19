// What a sweep found, in one shape for a sweep, a shard of one and the
// merge of shards: the cases that ran with their verdicts, and what the
// sweep was. sweep.txt, sweep.html and junit.xml are written from it, so
// that the merged table of a sweep's shards is the table of the sweep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tcsim {

// A case: the call that fails. In a sweep of distinct call sites also the
// site it stands for and which of the site's calls it fails.
struct SweepCase {
    std::string function;
    int nth = 0;
    std::string site;        // "libbqxe_itk.so+0x4a2f0"; empty in a sweep of every call
    std::string occurrence;  // "first", "last" or "only": of the site's calls
    std::size_t site_calls = 0;
};

struct CaseResult {
    std::size_t number = 0;  // among all the sweep's cases, from 1
    SweepCase call;
    std::string verdict;
    bool hung = false;
    std::vector<std::string> findings;  // what it broke, or (failed after commit) what it committed
};

struct SweepResults {
    std::string scenario;  // its path, as given
    int status = 0;        // what a failing call returns
    long case_limit_ms = 0;
    std::vector<std::string> passed_on;  // what each run and a replay need beside --out and --fault
    std::size_t cases = 0;               // of the whole sweep, all shards
    std::uint64_t fingerprint = 0;       // of the list of cases (case_list_fingerprint)
    bool distinct = false;               // a case per call site's first and last call
    std::size_t sites = 0, calls = 0;    // with distinct: the call sites, and the calls they made
    std::size_t shard = 1, shards = 1;   // this sweep runs the cases numbered shard, shard + shards, ...
    bool own_run_hung = false;
    int interrupted = 0;           // the signal that ended the sweep early
    std::vector<CaseResult> done;  // the cases that ran to their end, by number
};

// The same for the same cases in the same order, in every process.
std::uint64_t case_list_fingerprint(const std::vector<SweepCase> &cases);

// How many of the sweep's cases are this shard's.
std::size_t cases_of_shard(const SweepResults &results);

// The command that replays a case, its outputs under DIR/replay.
std::string replay_command(const SweepResults &results, const std::string &sweep_dir, const SweepCase &c);

// Writes DIR/sweep.txt, DIR/sweep.html and DIR/junit.xml. `last_case` is the
// case whose outputs DIR/run holds, 0 for none. Tells `terminal` the counts
// and what was not clean, and returns the sweep's exit status: 0 when every
// case came out clean or failed after commit, 1 when one did not or the
// scenario's own run hung, 128 + the signal when the sweep was interrupted.
int write_sweep_results(const SweepResults &results, const std::string &sweep_dir, std::size_t last_case,
                        FILE *terminal);

}  // namespace tcsim
