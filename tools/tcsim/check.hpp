// tcsim check: what can be caught before a run, beyond the reader's strict
// validation. The deliverables are loaded and started in a child process
// (child.hpp),
// only to learn what they register; then each step checks itself against
// that (a handler or service nobody registers is an error), and the site's
// data is held against what the handlers will read (warnings: a property the
// master forms lack or hold as the wrong kind, sign-offs where the history
// does not look). Warnings do not stop a run; --strict makes them errors.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "findings.hpp"
#include "runner.hpp"
#include "scenario.hpp"

namespace tcsim {

// The checks of the site's own data, beside the steps' (check.cpp).
void check_site(const Scenario &scenario, std::vector<Finding> &findings);

struct CheckOptions {
    RunOptions run;  // lib_dir is where deliverables are looked for
    bool strict = false;
    bool allow_outside_files = false;  // passed on to the child that reads the scenario again
};

// Prints the findings (FILE:LINE:COLUMN: error|warning: ...) on `out` and
// returns 0, or 2 when there is an error (or, with strict, a warning).
int check_scenario(const Scenario &scenario, const CheckOptions &options, FILE *out);

// The deliverables in the library folder: the shared libraries that have an
// entry named after them. Each is loaded in a child, which then ends.
std::vector<std::string> deliverables_in(const std::string &lib_dir);

// The children of a check, each writing its report into `report`: the
// deliverables a library folder holds, one name a line; what the scenario's
// deliverables register when started ("h NAME", "s NAME").
int deliverables_child(const std::string &lib_dir, const std::string &report);
int registered_child(const Scenario &scenario, const RunOptions &run, const std::string &report);

}  // namespace tcsim
