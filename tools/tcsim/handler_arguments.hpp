// What `tcsim check` knows of the arguments of the deliverables' handlers:
// which properties of the targets' master forms they write or read, and in
// which kind, so that a misconfigured site is told before a rehearsal
// rather than by a silently empty value after it.
#pragma once

#include <string>
#include <vector>

#include "findings.hpp"

namespace tcsim {

// `handler`, `arguments` and `task` in the server's GBK, as the step holds
// them. An argument whose name the handler does not know (the names its code
// compares, as the check heard them) is a warning with the nearest it knows.
void check_handler_arguments(const CheckContext &context, const std::string &handler,
                             const std::vector<std::string> &arguments, const std::string &task, Position at,
                             std::vector<Finding> &findings);

}  // namespace tcsim
