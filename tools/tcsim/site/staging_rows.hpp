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
struct Names;

// { "TABLE": [ { "COLUMN": "value" or null, ... }, ... ], ... }, of the
// database's tables and columns (refused at their place otherwise).
std::vector<StagingRowsSpec> read_staging_rows(const Node &node, const std::string &database,
                                               const ocisub::TableColumns &tables);

// Inserts the rows into the database at `path`, in the order given, in one
// transaction, under the column checks of the database's sessions; false
// with `error` naming the table and what the database said.
bool insert_staging_rows(const std::string &path, const std::vector<StagingRowsSpec> &rows, std::string &error);

// { "DATABASE": { "TABLE": { "columns": [...], "rows": [[...], ...] } } },
// of the site's databases, their tables and columns.
std::vector<StagingRowsExpectation> read_staging_rows_expectation(const Node &node, const Names &names);

// The table's rows in the order stored, the columns named; false with
// `error` when the database or the table cannot be read.
bool staging_rows_now(const StagingRowsExpectation &expected,
                      std::vector<std::vector<std::optional<std::string>>> &rows, std::string &error);

}  // namespace tcsim
