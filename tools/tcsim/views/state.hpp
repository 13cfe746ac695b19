// The site before and after a run, in the shape of the scenario's "site"
// (UTF-8), and what differs between the two.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace tcsim {

// With `lay_out_files`, the datasets' files are laid out under OUT_DIR/datasets.
Json::Value site_state(const std::string &out_dir, bool lay_out_files);

// One difference between two states: where (for example
// "items[BQ1001].revisions[A].master_form.properties.bq2_shr"), and the value
// on each side; a null side means the place was not there.
struct StateChange {
    std::string place;
    Json::Value before, after;
};
// What names an entry of a list in a place ("items[BQ1001]"): its id, name,
// revision or the like, else its position.
std::string entry_name(const Json::Value &entry, std::size_t index);

std::vector<StateChange> state_changes(const Json::Value &before, const Json::Value &after);

}  // namespace tcsim
