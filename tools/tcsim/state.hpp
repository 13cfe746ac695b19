// The site after a run, in the shape of the scenario's "site" (UTF-8).
#pragma once

#include <json/json.h>

namespace tcsim {

Json::Value site_state();

}  // namespace tcsim
