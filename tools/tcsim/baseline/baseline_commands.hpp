// The commands of baselines: `tcsim accept DIR --into BASELINE`, `tcsim
// diff DIR1 DIR2`, and the run's side of `tcsim run ... --baseline B`.
// Exit status: 0 the same (or accepted), 1 a difference, 2 the command
// line refused or an input that cannot be read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "baseline/baseline_verdict.hpp"

namespace tcsim {

// `install` is tcsim's installation folder, named <tcsim> in a baseline.
int accept_command(const std::vector<std::string> &args, const std::string &install, FILE *terminal);
int diff_command(const std::vector<std::string> &args, const std::string &install, FILE *terminal);

// Writes the run's own baseline to DIR/baseline and compares the one at
// `baseline` with it.
BaselineVerdict hold_against_baseline(const std::string &out_dir, const std::string &baseline,
                                      const std::string &install);

// The name in DIR of the run's own baseline.
extern const char RUN_BASELINE[];

}  // namespace tcsim
