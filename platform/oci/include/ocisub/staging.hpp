// The host's side of the database client substitute: making a staging
// database and telling the client which database a connect identifier
// names. Texts are UTF-8;
// nothing here throws.
//
// A connect identifier (the third login value of a site, what OCILogon gets
// as its database name) resolves through register_connect_identifier first,
// compared without letter case, and then through the names file
// $TNS_ADMIN/tnsnames.ora; an identifier neither knows fails the logon with
// ORA-12154, as an unknown net service name does on a site.
#ifndef OCISUB_STAGING_HPP
#define OCISUB_STAGING_HPP

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ocisub {

// The PBKDF2 work factor an account's password hash is made with. Every
// account gets the production factor unless the one who makes it asks for
// another: a rehearsal's own accounts, whose passwords are the scenario's,
// may take as little as the least factor to keep thousands of rehearsal runs
// cheap. A logon refuses a stored factor outside the two bounds, so a
// database file cannot make its hash cheaper (or a logon endless).
constexpr int production_password_iterations = 100000;
constexpr int least_password_iterations = 1000;
constexpr int most_password_iterations = 10000000;

struct Account {
    std::string user;
    std::string password;
    int password_iterations = production_password_iterations;
};

// What a database is made with and keeps for its life, as an Oracle
// database keeps the character set and length semantics it was created
// with. The defaults are the vendor's.
struct DatabaseOptions {
    std::string character_set = "AL32UTF8";  // AL32UTF8, UTF8 or ZHS16GBK
    std::string length_semantics = "BYTE";   // BYTE or CHAR: what VARCHAR2(n) counts
    int lock_timeout_ms = 60000;             // how long a writer waits for another's commit
};

// Whether the options name a character set and length semantics the
// substitute knows; *error says which value is not, and what is.
bool valid_database_options(const DatabaseOptions &options, std::string *error);

// Creates the database file at path with the staging schema shipped with
// the project and the given accounts (passwords stored as salted hashes).
// Refuses a path that already holds tables, so no data is ever replaced.
// Returns 0, or -1 with *error saying why.
int create_staging_database(const std::string &path, const std::vector<Account> &accounts, std::string *error);
int create_staging_database(const std::string &path, const std::vector<Account> &accounts,
                            const DatabaseOptions &options, std::string *error);

// Checks user and password against the account in the database at path as
// a logon does, deriving the password's hash at the account's own work
// factor; true when they name the account. The process keeps the
// derivation as a logon's (in memory only, never the password), so that its
// later logons to that account, and those of the processes it forks, do not
// derive it again: for a host that prepares a process once and forks it for
// each of many runs.
bool remember_logon(const std::string &path, const std::string &user, const std::string &password);

// Makes now what the sessions' conversions between the client's code page
// and the database's are made from, rather than at the first text that
// needs them: for a host that prepares a process once and forks it for
// each run, so that no run makes them again.
void prepare_conversions();

// Whether a commit waits until the disk holds it (the default, as a
// database server's does). A host whose databases are thrown away after
// the run, as a sweep's cases are, may stop the waits for every session
// the process opens from then on: a commit is still atomic and isolated,
// and outlives a crash of the process, but not one of the machine.
void set_commits_wait_for_disk(bool wait);

// Makes identifier name the database at path for every later logon of the
// process; registering it again moves it.
void register_connect_identifier(const std::string &identifier, const std::string &path);

// The path registered for identifier; false when there is none. The names
// file is not consulted.
bool resolve_connect_identifier(const std::string &identifier, std::string *path);

// Database files the host brings. A file is only read: through SQLite's
// read-only mode, with what its write-ahead log holds committed, and where
// its folder cannot take SQLite's -shm index and there is no log, as an
// immutable file.

// 0 when path is an SQLite database of at most limit bytes (with its log)
// that passes SQLite's integrity check; -1 with *error ("is not an SQLite
// database", "fails SQLite's integrity check: ...") otherwise.
int check_database_file(const std::string &path, unsigned long long limit, std::string *error);

// Copies the database at source, its committed log included, into a new
// database file at target (SQLite's backup, keeping the journal mode).
// Returns 0, or -1 with *error.
int copy_database_file(const std::string &source, const std::string &target, std::string *error);

// Each table of the database at path (of a database made anew from the
// shipped schema when path is empty) and its columns, tables by name,
// columns in their order. Returns 0, or -1 with *error.
using TableColumns = std::vector<std::pair<std::string, std::vector<std::string>>>;
int database_tables(const std::string &path, TableColumns *tables, std::string *error);

// Rows put into a staging database as a session's inserts go in: under the
// database's column checks, counted as the database counts, in one
// transaction. A value left out or nullopt is NULL.
using Row = std::vector<std::pair<std::string, std::optional<std::string>>>;
struct TableRows {
    std::string table;
    std::vector<Row> rows;
};
// Returns 0, or -1 with *failed_table (empty for none) and *error in the
// words of the vendor's server (ORA-12899: value too large for column ...).
int insert_rows(const std::string &path, const std::vector<TableRows> &tables, std::string *failed_table,
                std::string *error);

}  // namespace ocisub

#endif
