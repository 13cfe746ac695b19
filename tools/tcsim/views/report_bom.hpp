// The BOM structures a part saved: a "save_bom_window" step's structure as
// its window showed it (each component line the latest revision of its
// item, expanding into that revision's first structure), drawn as a tree
// like the structures sent (report_rows.hpp), each line with its item,
// revision and quantity and what the save's post-actions read and reported
// of it: its classification class and attributes, and whether the console
// shows them.
#pragma once

#include <sstream>

#include "record.hpp"
#include "scenario.hpp"
#include "secrets.hpp"

namespace tcsim {

void saved_bom_section(std::ostringstream &out, const PartRecord &part, const ClassificationSpec &classification,
                       const Secrets &secrets);

}  // namespace tcsim
