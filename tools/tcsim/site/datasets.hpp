// Datasets of the site: their files are copied into the run's volume, and
// after the run every dataset's files are laid out under DIR/datasets.
#pragma once

#include <string>

#include <json/json.h>

#include "input_files.hpp"
#include "json_node.hpp"
#include "scenario.hpp"

namespace tcsim {

// Reads "datasets"; the objects they hang under must be known already.
void read_datasets(const Node &node, const InputFiles &inputs, Names &names, Site &site);

// Creates the datasets, their file objects and relations in the server.
void build_datasets(const Site &site);

// The datasets as they are now. With `lay_out_files` (after the run), each
// one's current files are copied to OUT/datasets/ID/ORIGINAL_NAME so that
// they can be opened, and "path" names the copy.
Json::Value datasets_state(const std::string &out_dir, bool lay_out_files);

}  // namespace tcsim
