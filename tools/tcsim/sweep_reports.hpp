// The sweep's results for a browser and for CI servers: sweep.html, the
// table of cases with the ones that are not clean first, each with what it
// broke and the command that replays it; junit.xml, a test case per case.
// sweep.txt stays the sweep's own table (sweep_table.cpp).
#pragma once

#include <string>
#include <vector>

namespace tcsim {

struct SweepRow {
    std::size_t number = 0;
    std::string function;
    int nth = 0;
    std::string verdict;
    std::vector<std::string> findings;  // what it broke or committed, one line each
    std::string replay;                 // the command that replays it
    std::string site;                   // the call site it stands for; empty in a sweep of every call
};

struct SweepSummary {
    std::string scenario;  // its path
    std::size_t cases = 0, done = 0, clean = 0, after_commit = 0;
    std::vector<std::string> notes;  // the own run hung, the sweep was interrupted
    bool last_case_in_run = false;   // DIR/run holds the outputs of the last case that ended
    std::size_t last_case = 0;
};

// Clean and failed after commit pass; every other verdict is a failure.
bool passes(const std::string &verdict);

void write_sweep_html(const std::string &sweep_dir, const SweepSummary &summary, const std::vector<SweepRow> &rows);
void write_sweep_junit(const std::string &sweep_dir, const SweepSummary &summary, const std::vector<SweepRow> &rows);

}  // namespace tcsim
