#pragma once

#include <string>

#include "record.hpp"

namespace tcsim {

// "Held: No error was stored.", escaped for HTML; one that did not hold
// says what the part did instead where it is a status or the errors
// stored ("Did not hold: The step returned status 7. It returned 0
// instead.").
std::string expectation_sentence(const Check &check, const PartRecord &part);

}  // namespace tcsim
