// Database files as the host meets them: opened for reading without
// writing into them, checked to be an intact SQLite database, copied with
// what their write-ahead log holds committed, described by their tables,
// and given rows under the same column checks as a session's inserts.
//
// A file is read through SQLite's read-only URI, so that a database whose
// last writer died keeps the changes its -wal file holds. Reading a WAL
// database needs its -shm index, which SQLite makes beside the file; where
// it cannot (a read-only folder) and there is no log to read, the file is
// opened as immutable, which needs none. A log that holds changes but
// cannot be indexed is refused rather than read without them.
#include <cstring>
#include <filesystem>

#include "ocisub.hpp"

namespace fs = std::filesystem;

namespace ocisub {

// The setting belongs to the connection, not to the file, so every open needs its own call. With
// both switches off, a double-quoted name that matches no column is an error instead of quietly
// turning into a string literal.
void strict_quotes(sqlite3 *db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

namespace {

// The path as an SQLite URI: %, ? and # escaped, and on Windows a drive
// letter after a slash and forward slashes, as SQLite reads them there.
std::string uri_of(const std::string &path, const char *parameters) {
    std::string uri = "file:";
#if defined(_WIN32)
    if (path.size() > 1 && path[1] == ':') uri += "/";
#endif
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char hex[] = "0123456789ABCDEF";
            // A '#' is 0x23, so the two lookups give '2' and '3' and the URI gets %23. Left bare,
            // it would start the fragment and cut the path short.
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[static_cast<unsigned char>(c) & 15];
        } else {
#if defined(_WIN32)
            uri += c == '\\' ? '/' : c;
#else
            uri += c;
#endif
        }
    }
    // The parameters are added unescaped, because their own ? has to open the query part.
    return uri + parameters;
}

// On failure *db may still be a handle that holds the error message; the caller reads it and
// closes it. NOMUTEX means that two threads must not use the connection at once.
int open_uri(const std::string &uri, sqlite3 **db) {
    int rc = sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        strict_quotes(*db);
        // Opening alone does not read the file. This query makes SQLite read the header, the
        // schema and any log, so a file that is no database or a log that cannot be indexed shows
        // in the code returned here.
        rc = sqlite3_exec(*db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    return rc;
}

// A missing or empty log counts as none. Only the size is looked at, not whether the main file
// already has the changes.
bool log_holds_changes(const std::string &path) {
    std::error_code failed;
    auto size = fs::file_size(fs::u8path(path + "-wal"), failed);
    return !failed && size > 0;
}

// The text belongs to the connection, so it has to be taken before the close. Without a handle
// only the code's general wording is left.
std::string message_of(sqlite3 *db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Closes on every way out of a function; closing a null handle does nothing. Statements must be
// finalized before it goes, because sqlite3_close refuses while any is left. It must not be
// copied, or two objects would close one handle.
class Connection {
public:
    ~Connection() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

}  // namespace

// On SQLITE_OK the caller owns *db and closes it. On any other code *db is null and *error says
// why.
int open_read_only(const std::string &path, sqlite3 **db, std::string *error) {
    *db = nullptr;
    if (!is_database_file(path)) {
        *error = "no regular file";
        return SQLITE_CANTOPEN;
    }
    int rc = open_uri(uri_of(path, "?mode=ro"), db);
    // An extended code keeps its primary code in the low byte: SQLITE_READONLY_CANTINIT, 1288, is
    // 5 * 256 + 8 and gives 8, SQLITE_READONLY.
    int kind = rc & 0xff;
    // An immutable open ignores the -wal file, so it is tried only when there is no log content to
    // lose. The first handle is closed before its pointer is reused.
    if ((kind == SQLITE_READONLY || kind == SQLITE_CANTOPEN) && !log_holds_changes(path)) {
        sqlite3_close(*db);
        *db = nullptr;
        rc = open_uri(uri_of(path, "?mode=ro&immutable=1"), db);
    } else if (kind == SQLITE_READONLY || kind == SQLITE_CANTOPEN) {
        *error =
            "its write-ahead log " + path + "-wal holds changes that cannot be read here (" + message_of(*db, rc) + ")";
        sqlite3_close(*db);
        *db = nullptr;
        return rc;
    }
    if (rc != SQLITE_OK) {
        *error = message_of(*db, rc);
        sqlite3_close(*db);
        *db = nullptr;
    }
    return rc;
}

// Returns 0 or -1, with *error worded to follow the file's name. The size is tested before
// anything is opened, so a file over the limit never reaches the integrity check.
int check_database_file(const std::string &path, unsigned long long limit, std::string *error) {
    std::error_code failed;
    unsigned long long size = fs::file_size(fs::u8path(path), failed);
    // A failed file_size returns the largest value, which would report a missing file as too
    // large. With 0 it goes on to open_read_only, which gives the real reason.
    if (failed) size = 0;
    auto log = fs::file_size(fs::u8path(path + "-wal"), failed);
    // The log counts towards the limit: 900 bytes with a log of 200 exceed a limit of 1000. A
    // total equal to the limit passes.
    if (!failed) size += log;
    if (size > limit) {
        *error = "is larger than " + std::to_string(limit) + " bytes";
        return -1;
    }
    Connection c;
    std::string why;
    int rc = open_read_only(path, &c.db, &why);
    if (rc != SQLITE_OK) {
        *error = (rc & 0xff) == SQLITE_NOTADB ? "is not an SQLite database" : "cannot be read: " + why;
        return -1;
    }
    sqlite3_stmt *check = nullptr;
    std::string first;
    if (sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0))
        first = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
    else
        first = sqlite3_errmsg(c.db);
    sqlite3_finalize(check);
    if (first != "ok") {
        *error = (sqlite3_errcode(c.db) & 0xff) == SQLITE_NOTADB ? "is not an SQLite database"
                                                                 : "fails SQLite's integrity check: " + first;
        return -1;
    }
    return 0;
}

// The pages are read through a connection, not from the file, which is how committed changes still
// in the log reach the target. Whatever database the target held is replaced.
int copy_database_file(const std::string &source, const std::string &target, std::string *error) {
    Connection from, to;
    std::string why;
    if (open_read_only(source, &from.db, &why) != SQLITE_OK) {
        *error = source + ": " + why;
        return -1;
    }
    std::string mode;
    sqlite3_stmt *journal = nullptr;
    if (sqlite3_prepare_v2(from.db, "PRAGMA journal_mode", -1, &journal, nullptr) == SQLITE_OK &&
        sqlite3_step(journal) == SQLITE_ROW && sqlite3_column_text(journal, 0))
        mode = reinterpret_cast<const char *>(sqlite3_column_text(journal, 0));
    sqlite3_finalize(journal);
    if (sqlite3_open_v2(target.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = target + ": " + sqlite3_errmsg(to.db);
        return -1;
    }
    strict_quotes(to.db);
    sqlite3_backup *backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    // -1 copies all pages in one step, so only SQLITE_DONE means a complete copy.
    int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (backup) sqlite3_backup_finish(backup);
    // The copy keeps the source's journal mode, as a copy of its file does.
    if (rc == SQLITE_DONE && mode == "wal" &&
        sqlite3_exec(to.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        rc = SQLITE_ERROR;
    if (rc != SQLITE_DONE) {
        *error = target + ": " + sqlite3_errmsg(to.db);
        return -1;
    }
    return 0;
}

namespace {

bool list_tables(sqlite3 *db, TableColumns *tables, std::string *error) {
    sqlite3_stmt *list = nullptr;
    // In LIKE a bare _ matches any character, so without the escape a user's table "sqlite3log"
    // would be left out along with SQLite's own.
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                           "ESCAPE '\\' ORDER BY name",
                           -1, &list, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(list) == SQLITE_ROW)
        tables->push_back({reinterpret_cast<const char *>(sqlite3_column_text(list, 0)), {}});
    sqlite3_finalize(list);
    for (auto &[table, columns] : *tables) {
        sqlite3_stmt *info = nullptr;
        // The table function takes the name as a bound value, so it needs no quoting.
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &info, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db);
            return false;
        }
        sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(info) == SQLITE_ROW)
            columns.push_back(reinterpret_cast<const char *>(sqlite3_column_text(info, 0)));
        sqlite3_finalize(info);
    }
    return true;
}

// Doubles inner quotes: a"b becomes "a""b".
std::string quoted(const std::string &name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Each row may name its own columns, so the statement is built per row: A and B give ("A","B")
// VALUES (?,?). It stops at the first failure and leaves the rollback to insert_rows.
bool insert_table_rows(sqlite3 *db, const TableRows &table) {
    for (const Row &row : table.rows) {
        std::string columns, values;
        for (const auto &value : row) {
            columns += (columns.empty() ? "" : ",") + quoted(value.first);
            values += values.empty() ? "?" : ",?";
        }
        // SQLite has no empty column list, so a row without values needs its own form.
        std::string sql = "INSERT INTO " + quoted(table.table) +
                          (row.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")");
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return false;
        for (size_t i = 0; i < row.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            // No value binds NULL, while an empty string stays empty text.
            if (row[i].second)
                sqlite3_bind_text(insert, index, row[i].second->c_str(), static_cast<int>(row[i].second->size()),
                                  SQLITE_STATIC);
            else
                sqlite3_bind_null(insert, index);
        }
        int rc = sqlite3_step(insert);
        sqlite3_finalize(insert);
        if (rc != SQLITE_DONE) return false;
    }
    return true;
}

}  // namespace

// An empty path describes the built-in schema, made in memory from the two scripts.
int database_tables(const std::string &path, TableColumns *tables, std::string *error) {
    Connection c;
    tables->clear();
    if (path.empty()) {
        if (sqlite3_open_v2(":memory:", &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(c.db, dictionary_sql, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(c.db, staging_schema_sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(c.db);
            return -1;
        }
        strict_quotes(c.db);
    } else if (open_read_only(path, &c.db, error) != SQLITE_OK) {
        return -1;
    }
    return list_tables(c.db, tables, error) ? 0 : -1;
}

// All tables go in or none do: on failure the return closes the connection with its transaction
// open, which rolls it back. *failed_table is set only when a row is refused.
int insert_rows(const std::string &path, const std::vector<TableRows> &tables, std::string *failed_table,
                std::string *error) {
    Connection c;
    DatabaseParameters parameters;
    // Carries the schema and the refused value's length from the column checks to
    // oracle_error_text.
    ColumnRules *rules = nullptr;
    if (sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(c.db);
        return -1;
    }
    strict_quotes(c.db);
    // The default timeout serves here, because reading the stored parameters may already meet a
    // lock.
    sqlite3_busy_timeout(c.db, parameters.lock_timeout_ms);
    if (!read_database_parameters(c.db, &parameters, error)) return -1;
    if (install_column_rules(c.db, parameters, &rules) != SQLITE_OK ||
        sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(c.db);
        return -1;
    }
    for (const TableRows &table : tables)
        if (!insert_table_rows(c.db, table)) {
            *failed_table = table.table;
            *error = oracle_error_text(c.db, rules);
            return -1;
        }
    // COMMIT can fail too, for example with SQLITE_BUSY, which is reported as ORA-00054.
    if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = oracle_error_text(c.db, rules);
        return -1;
    }
    return 0;
}

}  // namespace ocisub
