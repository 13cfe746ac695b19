#include "staging_changes.hpp"

#include <staging_layout.h>

namespace tcsim {

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// The value the statement gave or matched a column by; empty for none.
std::string value_of(const Columns &columns, const char *column) {
    for (const auto &[name, value] : columns)
        if (name == column) return value;
    return std::string();
}

bool names_status(const Columns &columns) {
    for (const auto &column : columns)
        if (column.first == STATUS_COLUMN) return true;
    return false;
}

// The columns among these that the staging layout calls keys of the
// table, in the statement's order; none for a table that is no staging
// table.
Columns key_of(const std::string &table, const Columns &columns) {
    Columns key;
    const staging_table *staging = find_staging_table(table.c_str());
    if (!staging) return key;
    for (const auto &column : columns)
        if (is_key_column(*staging->layout, column.first.c_str())) key.push_back(column);
    return key;
}

// A row inserted, or earlier rows re-marked: an update that sets STATUS.
bool read_change(const ocisub::Event &e, RowChange &change) {
    const ocisub::Change &c = e.change;
    bool inserted = c.operation == ocisub::Change::Operation::insert;
    bool remarked = c.operation == ocisub::Change::Operation::update && names_status(c.values);
    if (!inserted && !remarked) return false;
    change.database = e.database;
    change.table = c.table;
    change.inserted = inserted;
    change.key = key_of(c.table, inserted ? c.values : c.matched);
    if (inserted) change.values = c.values;
    change.new_status = value_of(c.values, STATUS_COLUMN);
    if (remarked) change.old_status = value_of(c.matched, STATUS_COLUMN);
    change.rows = e.rows;
    return true;
}

}  // namespace

// A commit (or the logoff, which commits) settles what came before; a
// rollback undoes every change of its database since the last of them.
std::vector<RowChange> staging_row_changes(const PartRecord &part) {
    std::vector<RowChange> changes;
    std::size_t settled = 0;
    for (const ocisub::Event &e : part.database_events) {
        if (e.kind == ocisub::Event::Kind::commit || e.kind == ocisub::Event::Kind::logoff) settled = changes.size();
        if (e.kind == ocisub::Event::Kind::rollback) {
            for (std::size_t i = settled; i < changes.size(); ++i)
                if (changes[i].database == e.database) changes[i].rolled_back = true;
            settled = changes.size();
        }
        if (e.kind != ocisub::Event::Kind::statement || !e.error.empty()) continue;
        RowChange change;
        if (read_change(e, change)) changes.push_back(change);
    }
    return changes;
}

}  // namespace tcsim
