// Rows of the staging tables: those a database holds before the run (a
// database's "rows"), so that a rehearsal shows what the transfers do to
// earlier rows, and those a step expects after it (expect.staging_rows).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace tcsim {

class Node;

// { "TABLE": [ { "COLUMN": "value" or null, ... }, ... ], ... }
std::vector<StagingRowsSpec> read_staging_rows(const Node &node);

// Inserts the rows into the database at `path`, in the order given, in one
// transaction; false with `error` naming the table and what the database said.
bool insert_staging_rows(const std::string &path, const std::vector<StagingRowsSpec> &rows, std::string &error);

// { "DATABASE": { "TABLE": { "columns": [...], "rows": [[...], ...] } } }
std::vector<StagingRowsExpectation> read_staging_rows_expectation(const Node &node);

// The table's rows in the order stored, the columns named; false with
// `error` when the database or the table cannot be read.
bool staging_rows_now(const StagingRowsExpectation &expected, std::vector<std::vector<std::optional<std::string>>> &rows,
                      std::string &error);

}  // namespace tcsim
