// Why a part went wrong, before what followed from it: the problems that
// are no expectation (a handler not registered, a program past its limit,
// what was left behind), each logon the database refused and each statement
// it refused with the database client's error, and each error stored whose
// number the site gives no text, with the parameter it was stored with.
// The report and the terminal show these first.
#pragma once

#include <string>
#include <vector>

#include "record.hpp"

namespace tcsim {

// UTF-8, in the order they happened within each kind.
std::vector<std::string> causes(const PartRecord &part);

}  // namespace tcsim
