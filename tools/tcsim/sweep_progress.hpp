// The progress line of a sweep on a terminal: cases done of all, how many
// came out not clean so far, and about how long the rest takes. Rewritten
// in place as cases end, and cleared at the end; where the output is no
// terminal (a pipe, a file) nothing is written.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>

namespace tcsim {

class SweepProgress {
public:
    SweepProgress(FILE *terminal, std::size_t total);
    // A case ended; called from the workers.
    void case_ended(bool clean);
    // Takes the line off the terminal, before the sweep's summary.
    void finish();

private:
    void show();

    FILE *terminal_;
    bool shown_;
    std::size_t total_, done_ = 0, not_clean_ = 0;
    std::chrono::steady_clock::time_point started_, last_shown_;
    std::mutex mutex_;
};

}  // namespace tcsim
