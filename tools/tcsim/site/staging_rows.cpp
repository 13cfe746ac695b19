// Rows a staging database holds before the run, put into its file as the
// database keeps them (UTF-8 texts, dates as "2026-03-05 08:04:09") under
// the same column checks as a session's inserts, and the rows a step
// expects afterwards, read the same way. Table and column names are checked
// to be plain names, since they become statement text, and to be the
// database's (SQLite would take an unknown "NAME" for a text); values are
// always bound.
#include "site/staging_rows.hpp"

#include <sqlite3.h>

#include <cctype>

#include <ocisub/staging.hpp>

#include "json_node.hpp"
#include "nearest_name.hpp"
#include "site/staging.hpp"

namespace tcsim {

namespace {

// Returns the name unchanged, so a call can check and use it in one expression. "T_1" passes; "",
// "1T" and "A-B" are refused at `place`. This is narrower than the rule for database names, which
// also allows "-" and ".".
std::string plain_name(const std::string &name, const Node &place) {
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!plain) place.fail("\"" + name + "\" is not a table or column name (letters, digits and \"_\")");
    return name;
}

// Has to fold as upper_ascii in staging.cpp does, because that function makes the keys of
// names.staging_tables that are looked up with this one.
std::string upper(const std::string &name) {
    std::string out = name;
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string listed(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// The table's columns; refuses at `place` a table the database lacks.
// Names compare without letter case, as SQLite's do.
const std::vector<std::string> &table_columns(const std::string &table, const std::string &database,
                                              const ocisub::TableColumns &tables, const Node &place) {
    // The names are gathered during the search, so when no table matches the list is complete for
    // the message. The result refers into `tables`, which must outlive it.
    std::vector<std::string> names;
    for (const auto &[name, columns] : tables) {
        if (upper(name) == upper(table)) return columns;
        names.push_back(name);
    }
    // fail does not come back, which is why no return follows.
    place.fail("\"" + table + "\" is no table of the staging database " + database + " (its tables: " + listed(names) +
               ")" + did_you_mean(table, names));
}

// Returns the column as the scenario spells it, not as the database does; SQLite matches names
// without letter case, so either works in a statement.
std::string column_of(const std::string &column, const std::string &table, const std::vector<std::string> &columns,
                      const Node &place) {
    plain_name(column, place);
    for (const std::string &name : columns)
        if (upper(name) == upper(column)) return column;
    place.fail("\"" + column + "\" is no column of " + table + " (its columns: " + listed(columns) + ")" +
               did_you_mean(column, columns));
}

// A JSON null becomes an absent value, the form in which staging_rows_now gives back an SQL NULL.
std::optional<std::string> read_value(const Node &node) {
    if (node.is_null()) return std::nullopt;
    return node.text();
}

// Doubles no inner quotes, unlike its namesake in staging.cpp, so it may only be given names that
// plain_name has let through.
std::string quoted(const std::string &name) {
    return "\"" + name + "\"";
}

}  // namespace

std::vector<StagingRowsSpec> read_staging_rows(const Node &node, const std::string &database,
                                               const ocisub::TableColumns &tables) {
    std::vector<StagingRowsSpec> result;
    for (auto &[table, rows] : node.members()) {
        StagingRowsSpec table_rows;
        table_rows.table = plain_name(table, rows);
        const std::vector<std::string> &columns = table_columns(table, database, tables, rows);
        for (const Node &row : rows.items()) {
            std::vector<std::pair<std::string, std::optional<std::string>>> values;
            // Each row names its own columns, so rows of one table may fill different ones. {"A":
            // "1", "B": null} becomes the pairs (A, "1") and (B, no value).
            for (auto &[column, value] : row.members())
                values.emplace_back(column_of(column, table, columns, value), read_value(value));
            table_rows.rows.push_back(values);
        }
        result.push_back(table_rows);
    }
    return result;
}

bool insert_staging_rows(const std::string &path, const std::vector<StagingRowsSpec> &rows, std::string &error) {
    // Without rows the database file is not touched.
    if (rows.empty()) return true;
    std::vector<ocisub::TableRows> tables;
    // The tables are handed over in one call because they share a transaction: a row refused in
    // the last table must also undo the first.
    for (const StagingRowsSpec &table : rows) tables.push_back({table.table, table.rows});
    std::string failed_table, why;
    if (ocisub::insert_rows(path, tables, &failed_table, &why) != 0) {
        // A failure that belongs to no single table leaves failed_table empty, and the message
        // then names the file.
        error = "cannot put the rows of " + (failed_table.empty() ? path : failed_table) +
                " into the staging database: " + why;
        return false;
    }
    return true;
}

std::vector<StagingRowsExpectation> read_staging_rows_expectation(const Node &node, const Names &names) {
    std::vector<StagingRowsExpectation> expected;
    for (auto &[database, tables] : node.members()) {
        // read_staging_databases fills staging_tables, so it must have run before the expectations
        // are read.
        auto known = names.staging_tables.find(upper(database));
        if (known == names.staging_tables.end()) {
            std::vector<std::string> databases;
            for (const auto &named : names.staging_tables) databases.push_back(named.first);
            tables.fail("the site has no staging database \"" + database + "\"" + did_you_mean(database, databases));
        }
        for (auto &[table, content] : tables.members()) {
            content.only_keys({"columns", "rows"});
            StagingRowsExpectation e;
            e.database = database;
            e.table = plain_name(table, content);
            const std::vector<std::string> &columns = table_columns(table, database, known->second, content);
            for (const Node &column : content.at("columns").items())
                e.columns.push_back(column_of(column.text(), table, columns, column));
            // Without a column the later SELECT would have nothing to select and would not be
            // valid SQL.
            if (e.columns.empty()) content.at("columns").fail("name at least one column to compare");
            for (const Node &row : content.at("rows").items()) {
                std::vector<Node> values = row.items();
                // Values belong to columns by position, so a row of another length could not be
                // matched up: with columns A and B, ["1"] is refused.
                if (values.size() != e.columns.size())
                    row.fail("a row holds one value per column (" + std::to_string(e.columns.size()) + ")");
                std::vector<std::optional<std::string>> texts;
                for (const Node &value : values) texts.push_back(read_value(value));
                e.rows.push_back(texts);
            }
            expected.push_back(e);
        }
    }
    return expected;
}

bool staging_rows_now(const StagingRowsExpectation &expected,
                      std::vector<std::vector<std::optional<std::string>>> &rows, std::string &error) {
    std::string path;
    // The identifier resolves only once build_staging_databases has registered it, so this is for
    // use after the databases are built.
    if (!ocisub::resolve_connect_identifier(expected.database, &path)) {
        error = "the site has no staging database \"" + expected.database + "\"";
        return false;
    }
    // Borrows the run's open connection when there is one for this path, and otherwise opens its
    // own and closes it on return.
    StagingReader db(path);
    std::string columns;
    for (const std::string &c : expected.columns) columns += (columns.empty() ? "" : ",") + quoted(c);
    sqlite3_stmt *select = nullptr;
    // The rowid order gives the rows in the order stored. For columns A and B of T the text is
    // SELECT "A","B" FROM "T" ORDER BY rowid. The names were checked when the expectation was
    // read, so they can be put into the statement.
    std::string sql = "SELECT " + columns + " FROM " + quoted(expected.table) + " ORDER BY rowid";
    // The open error is tested first, so nothing is prepared on a null connection. If preparing
    // fails, `select` stays null and needs no finalizing.
    if (!db.error().empty() || sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
        error = db.error().empty() ? sqlite3_errmsg(db.get()) : db.error();
        return false;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            // Numbers arrive as text too, so they compare with the scenario's texts: a stored 5
            // reads as "5". A null pointer means SQL NULL.
            const unsigned char *text = sqlite3_column_text(select, c);
            row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char *>(text)) : std::nullopt);
        }
        // Rows are added to what the caller's vector already holds; it is not cleared here.
        rows.push_back(row);
    }
    sqlite3_finalize(select);
    return true;
}

}  // namespace tcsim
