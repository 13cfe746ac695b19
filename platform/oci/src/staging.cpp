// Making a staging database for the host: the substitute's dictionary, the
// parameters the database is made with, the staging schema shipped with the
// project and the accounts, in one transaction. The database runs in
// write-ahead-log mode, so that a reader (the sqlite3 client, a test) sees
// what is committed while a session writes, as Oracle's readers do.
#include <cstdio>

#include "ocisub.hpp"

namespace ocisub {

static bool run(sqlite3 *db, const char *sql, std::string *error) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

static bool holds_no_tables(sqlite3 *db, std::string *error) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool empty = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 0;
    sqlite3_finalize(stmt);
    if (!empty) *error = "the file already holds a database";
    return empty;
}

static bool fill(sqlite3 *db, const DatabaseParameters &parameters, const std::vector<Account> &accounts,
                 std::string *error) {
    if (!run(db, "PRAGMA journal_mode=WAL", error) || !run(db, "BEGIN", error) || !run(db, dictionary_sql, error) ||
        !store_database_parameters(db, parameters, error) || !run(db, staging_schema_sql, error))
        return false;
    for (const Account &account : accounts)
        if (!make_account(db, account, error)) return false;
    return run(db, "COMMIT", error);
}

int create_staging_database(const std::string &path, const std::vector<Account> &accounts,
                            const DatabaseOptions &options, std::string *error) {
    DatabaseParameters parameters;
    if (!parse_database_options(options, &parameters, error)) {
        *error = path + ": " + *error;
        return -1;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return -1;
    }
    strict_quotes(db);
    bool fresh = holds_no_tables(db, error);
    bool made = fresh && fill(db, parameters, accounts, error);
    sqlite3_close(db);
    if (!made) {
        *error = path + ": " + *error;
        if (fresh) std::remove(path.c_str());
        return -1;
    }
    return 0;
}

int create_staging_database(const std::string &path, const std::vector<Account> &accounts, std::string *error) {
    return create_staging_database(path, accounts, DatabaseOptions(), error);
}

}  // namespace ocisub
