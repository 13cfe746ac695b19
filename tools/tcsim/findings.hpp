// What a check finds, and what a step may check itself against: the part of
// tcsim check that the steps, the handler arguments and the site's data see,
// apart from the check's own frame (check.hpp), which walks them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "position.hpp"

namespace tcsim {

struct Scenario;

struct Finding {
    Position at;
    bool warning = true;
    std::string message;  // UTF-8; says what to do about it
};

// What a step may check itself against.
struct CheckContext {
    const Scenario &scenario;
    std::vector<std::string> handlers, services;  // registered by the loaded deliverables (GBK)
    // What each handler read when run once on an empty server: the argument
    // names it knows, as its code compares them, and the preferences it asked.
    std::map<std::string, std::vector<std::string>> handler_arguments, handler_preferences;
};

bool registered(const std::vector<std::string> &names, const std::string &name);
// "a, b, c" in UTF-8, or "none".
std::string names_of(const std::vector<std::string> &names);
// The names in UTF-8.
std::vector<std::string> utf8_names(const std::vector<std::string> &names);

}  // namespace tcsim
