// The staging-table rows a part changed, read off its database statements:
// a row inserted, or earlier rows re-marked from one status to another. The
// statements are the session layer's own forms:
//   INSERT INTO T (C1,C2,...) VALUES (:1,TO_DATE(:2,'...'),...)
//   UPDATE T SET STATUS = :1, ... WHERE K1 = :3 AND K2 = :4 AND STATUS = :5
// Any other statement changes no row that this view knows of.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record.hpp"

namespace tcsim {

struct RowChange {
    std::string database, table;
    bool inserted = false;                                 // else re-marked
    std::vector<std::pair<std::string, std::string>> key;  // the row's identifying columns and values
    std::string old_status, new_status;                    // old_status empty for an inserted row
    long rows = 0;                                         // the rows a re-marking changed
    bool rolled_back = false;                              // undone by a rollback later in the part
};

std::vector<RowChange> staging_row_changes(const PartRecord &part);

}  // namespace tcsim
