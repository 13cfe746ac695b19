// The staging-table rows a part changed, from the database client's
// account of what each statement changed: a row inserted, or earlier rows
// re-marked from one status to another (an update that sets STATUS). A
// row's key is the columns the staging layout (erp/include/staging_layout.h)
// calls keys of its table: an insert's among the values it gave, a
// re-marking's among those it matched rows by.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record.hpp"

namespace tcsim {

struct RowChange {
    std::string database, table;
    bool inserted = false;                                    // else re-marked
    std::vector<std::pair<std::string, std::string>> key;     // the row's identifying columns and values
    std::vector<std::pair<std::string, std::string>> values;  // every column an insert gave ("NULL" for none)
    std::string old_status, new_status;                       // old_status empty for an inserted row
    long rows = 0;                                            // the rows a re-marking changed
    bool rolled_back = false;                                 // undone by a rollback later in the part
};

std::vector<RowChange> staging_row_changes(const PartRecord &part);

}  // namespace tcsim
