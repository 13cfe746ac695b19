// What a scenario expects of start-up and of each step: read with the
// scenario, held against the part's record right after the part.
#pragma once

#include <string>
#include <vector>

#include "record.hpp"
#include "scenario.hpp"

namespace tcsim {

Expectation read_expectation(const Node &node, const Names &names);
StartupExpectation read_startup_expectation(const Node &node, const std::vector<std::string> &load, const Names &names);

// Adds a check per expectation to the part, and a problem per check that
// failed; properties are read from the server as it is now.
void check_expectations(PartRecord &part, const Expectation &expect);
void check_startup(PartRecord &part, const StartupExpectation &expect);

}  // namespace tcsim
