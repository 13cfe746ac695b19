// The outside programs of a run: the search path it starts them from, the
// stand-ins linked into DIR/programs, and the programs a scenario withholds
// or makes fail to start, so that the libraries' paths for a missing or a
// broken program can be rehearsed with the real process layer.
#pragma once

#include <string>

#include "scenario.hpp"

namespace tcsim {

struct RunOptions;

// Sets the run's search path and lays out DIR/programs; withholds and
// spoils the programs the scenario names, also those of DIR/tc_root/bin
// (which must be in place already). False with `error` when the scenario
// names a program that is nowhere to be withheld.
bool prepare_programs(const ProgramsSpec &programs, const RunOptions &options, std::string &error);

#ifdef _WIN32
// The stand-in started in place of a script-host job that the run laid out
// in DIR/programs: the program of the job's name with ".exe", beside it.
// Empty for every other script (a site's own, one spoiled by the scenario),
// which the script host runs.
std::wstring stand_in_for_job(const std::wstring &script);
#endif

}  // namespace tcsim
