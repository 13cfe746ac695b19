// What the libraries registered with the server during start-up, read off
// the server's calls: exits, action and rule handlers, user services and
// methods, one line each for a person ("action handler bq-signoff-form").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "record.hpp"

namespace tcsim {

// The registrations among the part's server calls from `from` on (UTF-8).
std::vector<std::string> registrations_since(const PartRecord &part, std::size_t from);

}  // namespace tcsim
