#pragma once

#include <string>

#include "record.hpp"

namespace tcsim {

// "Held: No error was stored.", escaped for HTML.
std::string expectation_sentence(const Check &check);

}  // namespace tcsim
