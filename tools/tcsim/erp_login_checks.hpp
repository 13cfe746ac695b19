// What tcsim check holds an ERP transfer step against: the login preference
// the handler asked for when the check ran it once (three values: user,
// password, connect identifier), the staging database its connect identifier
// names, and that database's account. Each slip is a warning naming what the
// handler would do instead: store 919001, or be refused at the logon (919002).
#pragma once

#include <string>
#include <vector>

#include "findings.hpp"

namespace tcsim {

// `handler` in GBK; `at` is the step's place.
void check_erp_login(const CheckContext &context, const std::string &handler, Position at,
                     std::vector<Finding> &findings);

}  // namespace tcsim
