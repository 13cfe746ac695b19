// Limits of a scenario file, checked on its bytes before the JSON reader sees
// them: a file too large, bytes that are not UTF-8, or values nested deeper
// than any site needs are refused with the place they start.
#pragma once

#include <cstddef>

#include "json_node.hpp"

namespace tcsim {

constexpr std::size_t MAX_SCENARIO_BYTES = 16u << 20;
// Sites nest a workflow's tasks a few levels deep; this leaves ample room
// while keeping the reader's recursion far from the stack's end.
constexpr int MAX_SCENARIO_NESTING = 64;

// Throws ScenarioError naming the first fault.
void check_scenario_source(const Source &source);

}  // namespace tcsim
