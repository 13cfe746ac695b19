// Two baselines compared file by file, fact by fact, each difference told
// as a sentence a person reads:
//
//   step 1 · BQ1001/A-master · bq2_shrq: was 2026-03-04 14:30:00, now 2026年03月04日
//   step 1 · ERPDB · ERP_PART_INFO_TABLE: one row fewer: PART_NAMBER=BQM1002
//   console line 14 differs: step 2: was …, now …
//
// Files whose order carries meaning are walked side by side; where they
// part, the next lines of each (up to RESYNC_LINES) are searched for where
// they meet again, so that a line put in or left out is told as one line
// more or fewer, not as every line after it differing. Sorted files are
// joined by what each fact is about. Both take time linear in the files'
// length and memory bounded by the window, whatever their size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tcsim {

constexpr std::size_t RESYNC_LINES = 64;
constexpr std::size_t MOST_SENTENCES = 1000;  // kept; the rest are counted

struct BaselineDifferences {
    std::vector<std::string> sentences;  // the first MOST_SENTENCES, in the files' order
    std::size_t count = 0;               // all of them
    // The files where facts differ, by name, in the order of BASELINE_FILES.
    std::vector<std::string> files;
};

// `was` is the accepted baseline, `now` the run's. Throws BaselineError
// for a folder that is no baseline or a malformed file.
BaselineDifferences compare_baselines(const std::string &was, const std::string &now);

}  // namespace tcsim
