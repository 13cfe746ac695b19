// The site after a run, in the shape of the scenario's "site" (UTF-8).
#pragma once

#include <json/json.h>

#include <string>

namespace tcsim {

// Files of the site's datasets are laid out under OUT_DIR/datasets.
Json::Value site_state(const std::string &out_dir);

}  // namespace tcsim
