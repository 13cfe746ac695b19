// Rows a staging database holds before the run, written straight into its
// file as the database keeps them (UTF-8 texts, dates as "2026-03-05
// 08:04:09"), and the rows a step expects afterwards, read the same way.
// Table and column names are checked to be plain names, since they become
// statement text; values are always bound.
#include "site/staging_rows.hpp"

#include <sqlite3.h>

#include <cctype>

#include <ocisub/staging.hpp>

#include "json_node.hpp"

namespace tcsim {

namespace {

std::string plain_name(const std::string &name, const Node &place) {
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!plain) place.fail("\"" + name + "\" is not a table or column name (letters, digits and \"_\")");
    return name;
}

std::optional<std::string> read_value(const Node &node) {
    if (node.is_null()) return std::nullopt;
    return node.text();
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

class Database {
public:
    Database(const std::string &path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) error_ = sqlite3_errmsg(db_);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *get() const { return db_; }
    const std::string &error() const { return error_; }

private:
    sqlite3 *db_ = nullptr;
    std::string error_;
};

bool insert_rows(sqlite3 *db, const StagingRowsSpec &table) {
    for (const auto &row : table.rows) {
        std::string columns, values;
        for (const auto &[column, value] : row) {
            columns += (columns.empty() ? "" : ",") + quoted(column);
            values += values.empty() ? "?" : ",?";
        }
        std::string sql = "INSERT INTO " + quoted(table.table) +
                          (row.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")");
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return false;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::optional<std::string> &value = row[i].second;
            int index = static_cast<int>(i) + 1;
            if (value) sqlite3_bind_text(insert, index, value->c_str(), static_cast<int>(value->size()), SQLITE_STATIC);
            else sqlite3_bind_null(insert, index);
        }
        int rc = sqlite3_step(insert);
        sqlite3_finalize(insert);
        if (rc != SQLITE_DONE) return false;
    }
    return true;
}

}  // namespace

std::vector<StagingRowsSpec> read_staging_rows(const Node &node) {
    std::vector<StagingRowsSpec> tables;
    for (auto &[table, rows] : node.members()) {
        StagingRowsSpec table_rows;
        table_rows.table = plain_name(table, rows);
        for (const Node &row : rows.items()) {
            std::vector<std::pair<std::string, std::optional<std::string>>> values;
            for (auto &[column, value] : row.members()) values.emplace_back(plain_name(column, value), read_value(value));
            table_rows.rows.push_back(values);
        }
        tables.push_back(table_rows);
    }
    return tables;
}

bool insert_staging_rows(const std::string &path, const std::vector<StagingRowsSpec> &rows, std::string &error) {
    if (rows.empty()) return true;
    Database db(path, SQLITE_OPEN_READWRITE);
    bool ok = db.error().empty() && sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    std::string failed_table;
    for (const StagingRowsSpec &table : rows)
        if (ok && !insert_rows(db.get(), table)) {
            ok = false;
            failed_table = table.table;
        }
    ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        error = "cannot put the rows of " + (failed_table.empty() ? path : failed_table) + " into the staging database: " +
                (db.error().empty() ? sqlite3_errmsg(db.get()) : db.error());
        return false;
    }
    return true;
}

std::vector<StagingRowsExpectation> read_staging_rows_expectation(const Node &node) {
    std::vector<StagingRowsExpectation> expected;
    for (auto &[database, tables] : node.members())
        for (auto &[table, content] : tables.members()) {
            content.only_keys({"columns", "rows"});
            StagingRowsExpectation e;
            e.database = database;
            e.table = plain_name(table, content);
            for (const Node &column : content.at("columns").items()) e.columns.push_back(plain_name(column.text(), column));
            if (e.columns.empty()) content.at("columns").fail("name at least one column to compare");
            for (const Node &row : content.at("rows").items()) {
                std::vector<Node> values = row.items();
                if (values.size() != e.columns.size())
                    row.fail("a row holds one value per column (" + std::to_string(e.columns.size()) + ")");
                std::vector<std::optional<std::string>> texts;
                for (const Node &value : values) texts.push_back(read_value(value));
                e.rows.push_back(texts);
            }
            expected.push_back(e);
        }
    return expected;
}

bool staging_rows_now(const StagingRowsExpectation &expected, std::vector<std::vector<std::optional<std::string>>> &rows,
                      std::string &error) {
    std::string path;
    if (!ocisub::resolve_connect_identifier(expected.database, &path)) {
        error = "the site has no staging database \"" + expected.database + "\"";
        return false;
    }
    Database db(path, SQLITE_OPEN_READONLY);
    std::string columns;
    for (const std::string &c : expected.columns) columns += (columns.empty() ? "" : ",") + quoted(c);
    sqlite3_stmt *select = nullptr;
    std::string sql = "SELECT " + columns + " FROM " + quoted(expected.table) + " ORDER BY rowid";
    if (!db.error().empty() || sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
        error = db.error().empty() ? sqlite3_errmsg(db.get()) : db.error();
        return false;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int c = 0; c < sqlite3_column_count(select); ++c) {
            const unsigned char *text = sqlite3_column_text(select, c);
            row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char *>(text)) : std::nullopt);
        }
        rows.push_back(row);
    }
    sqlite3_finalize(select);
    return true;
}

}  // namespace tcsim
