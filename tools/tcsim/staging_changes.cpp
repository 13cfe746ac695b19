#include "staging_changes.hpp"

#include <cctype>

namespace tcsim {

namespace {

std::string trimmed(const std::string &text) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "A,B,TO_DATE(:3,'x,y')" split at the commas outside parentheses and quotes.
std::vector<std::string> list_items(const std::string &list) {
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == '(') ++depth;
        if (!quoted && c == ')') --depth;
        if (!quoted && depth == 0 && c == ',') {
            items.push_back(trimmed(item));
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(trimmed(item));
    return items;
}

// The bound value of the placeholder in an item (":3", "TO_DATE(:3,'...')"),
// or the item itself when it is a literal.
std::string value_of(const std::string &item, const ocisub::Event &e) {
    std::size_t colon = item.find(':');
    if (colon == std::string::npos) return item;
    std::size_t end = colon + 1;
    while (end < item.size() && std::isalnum(static_cast<unsigned char>(item[end]))) ++end;
    std::string placeholder = item.substr(colon, end - colon);
    for (const auto &[name, value] : e.binds)
        if (name == placeholder) return value;
    return item;
}

// The columns that say which part or BOM line a row is, in the tables of
// both deployments.
bool names_the_row(const std::string &column) {
    static const char *const keys[] = {"PART_NAMBER", "PART_NUMBER", "REVISION", "PART_REV",
                                       "P_NUMBER",    "P_REV",       "SEQ_NUMBER"};
    for (const char *key : keys)
        if (column == key) return true;
    return false;
}

bool starts_with(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

bool read_insert(const ocisub::Event &e, RowChange &change) {
    const std::string &sql = e.sql;
    std::size_t open = sql.find('('), values = sql.find(" VALUES (");
    if (!starts_with(sql, "INSERT INTO ") || open == std::string::npos || values == std::string::npos) return false;
    change.table = trimmed(sql.substr(12, open - 12));
    std::vector<std::string> columns = list_items(sql.substr(open + 1, sql.rfind(')', values) - open - 1));
    std::vector<std::string> items = list_items(sql.substr(values + 9, sql.rfind(')') - values - 9));
    for (std::size_t i = 0; i < columns.size() && i < items.size(); ++i) {
        std::string value = value_of(items[i], e);
        if (columns[i] == "STATUS") change.new_status = value;
        else if (names_the_row(columns[i])) change.key.emplace_back(columns[i], value);
    }
    change.inserted = true;
    change.rows = e.rows;
    return true;
}

bool read_remarking(const ocisub::Event &e, RowChange &change) {
    const std::string &sql = e.sql;
    std::size_t set = sql.find(" SET STATUS = "), where = sql.find(" WHERE ");
    if (!starts_with(sql, "UPDATE ") || set == std::string::npos || where == std::string::npos) return false;
    change.table = trimmed(sql.substr(7, set - 7));
    change.new_status = value_of(list_items(sql.substr(set + 14, where - set - 14)).front(), e);
    std::string conditions = sql.substr(where + 7);
    for (std::size_t from = 0; from <= conditions.size();) {
        std::size_t end = conditions.find(" AND ", from);
        std::string condition = conditions.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::size_t eq = condition.find('=');
        if (eq != std::string::npos) {
            std::string column = trimmed(condition.substr(0, eq));
            std::string value = value_of(trimmed(condition.substr(eq + 1)), e);
            if (column == "STATUS") change.old_status = value;
            else change.key.emplace_back(column, value);
        }
        if (end == std::string::npos) break;
        from = end + 5;
    }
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
        change.database = e.database;
        if (read_insert(e, change) || read_remarking(e, change)) changes.push_back(change);
    }
    return changes;
}

}  // namespace tcsim
