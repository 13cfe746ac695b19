// The workflows' part of the entry points of site/objects.hpp, which
// items.cpp calls after the items and the objects.
#pragma once

#include <json/json.h>

#include <vector>

#include "site/objects.hpp"

namespace tcsim {

// Items and objects must be read before, for the targets may name them.
void read_workflows(const Node &node, std::vector<WorkflowSpec> &workflows, Names &names);

void build_workflows(const std::vector<WorkflowSpec> &workflows);

// Adds "workflows" as they are after the run, when there are any.
void workflows_state(Json::Value &site);

}  // namespace tcsim
