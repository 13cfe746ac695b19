// A place in a scenario file, for messages that point at it, and the refusal
// of a scenario that names its place.
#pragma once

#include <stdexcept>
#include <string>

namespace tcsim {

struct Position {
    int line = 0;
    int column = 0;
};

// A refusal of the scenario file, with the place it refers to.
struct ScenarioError : std::runtime_error {
    ScenarioError(const std::string &file, int line, int column, const std::string &message);
};

}  // namespace tcsim
