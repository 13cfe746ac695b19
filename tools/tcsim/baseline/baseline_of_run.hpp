// The baseline of a run: what a run folder's documented files (result.json,
// state-before.json, state.json and the copies under datasets/) say the
// run did, as the fact files of baseline_files.hpp, with what varies from
// run to run by nature replaced by stable names (stable_names.hpp).
// result.json is read as it streams, one entry of a list at a time.
#pragma once

#include <string>

namespace tcsim {

// Writes the baseline of the run in `run_dir` into the folder `into`,
// which must not exist yet. `install` is tcsim's installation folder.
// Throws BaselineError or JsonPullError for a run folder it cannot read.
void write_baseline_of_run(const std::string &run_dir, const std::string &into, const std::string &install);

// Writes it as `into`, made beside it and renamed into place, so that a
// baseline already there stays whole until the new one is complete.
// False with `error` when the run folder cannot be read or `into` written.
bool replace_baseline(const std::string &run_dir, const std::string &into, const std::string &install,
                      std::string &error);

}  // namespace tcsim
