// The "staging_databases" key of a site.
#include "site/staging.hpp"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include <ocisub/staging.hpp>

#include "site/staging_rows.hpp"

namespace fs = std::filesystem;

namespace tcsim {

namespace {

// The name becomes a file name in the output folder, so path separators are refused, and so is a
// leading dot, which also keeps out "." and "..". "plm-1.test" passes; "", ".hidden" and "a/b" do
// not. The empty case returns first because front() needs a character.
bool is_plain_name(const std::string &name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return name.front() != '.';
}

// Gives the form in which connect identifiers are compared and under which names.staging_tables is
// keyed. The lookup in staging_rows.cpp folds with its own upper(), so the two must fold alike or
// a known database would not be found there.
std::string upper_ascii(const std::string &name) {
    std::string upper = name;
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// staging_database_files, staging_databases_state and the names file append ".sqlite" themselves,
// so a change of suffix has to reach them too.
fs::path database_path(const std::string &out_dir, const StagingDatabaseSpec &db) {
    return fs::path(out_dir) / (db.name + ".sqlite");
}

// The names file of a run: TNS_ADMIN=DIR points a program linked against
// the client at the run's databases.
const char names_file[] = "tnsnames.ora";

// Values are the vendor's names, in upper case as its views show them.
ocisub::DatabaseOptions read_database_options(const Node &item) {
    ocisub::DatabaseOptions options;
    std::string why;
    if (item.has("character_set")) {
        Node node = item.at("character_set");
        options.character_set = node.text();
        // The options are checked after each key is set, not once at the end, so that a refusal
        // lands on the key that caused it.
        if (!ocisub::valid_database_options(options, &why)) node.fail(why);
    }
    if (item.has("length_semantics")) {
        Node node = item.at("length_semantics");
        options.length_semantics = node.text();
        if (!ocisub::valid_database_options(options, &why)) node.fail(why);
    }
    return options;
}

bool write_names_file(const Site &site, const std::string &out_dir, std::string &error) {
    if (site.staging_databases.empty()) return true;
    fs::path path = fs::path(out_dir) / names_file;
    std::ofstream out(path);
    out << "# The staging databases of this run by connect identifier, for a program\n"
           "# run with TNS_ADMIN set to this folder.\n";
    // The file is named without its folder, so the entries hold no path of the machine that wrote
    // them.
    for (const StagingDatabaseSpec &db : site.staging_databases) out << db.name << " = " << db.name << ".sqlite\n";
    // Closing flushes what is buffered, so the test below also catches a write that fails only at
    // the end, as well as a file that never opened.
    out.close();
    if (!out) error = "cannot write " + path.string();
    return static_cast<bool>(out);
}

// A table name as SQL text; a database the scenario brings may name its
// tables anyhow.
std::string quoted(const std::string &name) {
    // A quote inside the name is doubled, which is how SQL writes it within a quoted name: a"b
    // becomes "a""b".
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Calls `each` with every table of the database, in name order.
void for_each_table(const fs::path &path, const std::function<void(sqlite3 *, const std::string &)> &each) {
    StagingReader reader(path.u8string());
    // A database that cannot be opened counts as one without tables: `each` is not called and the
    // caller gets no error.
    if (!reader.error().empty()) return;
    sqlite3 *db = reader.get();
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &list, nullptr);
    // `list` stays null when the statement cannot be prepared; the loop is then skipped, and
    // finalizing null does nothing.
    while (list && sqlite3_step(list) == SQLITE_ROW)
        each(db, reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
}

// The readers of this thread's run, while it keeps them.
thread_local const std::vector<std::pair<std::string, sqlite3 *>> *run_readers = nullptr;

// Double quotes name columns and tables only, never a text.
sqlite3 *open_reader(const std::string &path, std::string &error) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. It holds the message, so
        // the text is copied out before the connection is closed.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // Without these two settings SQLite takes a quoted name it does not know for a string, so
    // selecting a missing "PRICE" would give the text PRICE in each row instead of an error.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return db;
}

Json::Value table_rows(const fs::path &path) {
    Json::Value tables(Json::objectValue);
    for_each_table(path, [&](sqlite3 *db, const std::string &table) {
        sqlite3_stmt *count = nullptr;
        // A table whose count cannot be prepared or stepped gets no entry, rather than a count of
        // 0.
        if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + quoted(table)).c_str(), -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            tables[table] = static_cast<Json::Int64>(sqlite3_column_int64(count, 0));
        sqlite3_finalize(count);
    });
    return tables;
}

// Every row of every table, one line a row, fields apart by a unit separator.
std::string table_contents(const fs::path &path) {
    std::string text;
    for_each_table(path, [&](sqlite3 *db, const std::string &table) {
        if (table.rfind("OCISUB_", 0) == 0) return;  // the client's own: a sequence moves on whatever a run does
        text += "[" + table + "]\n";
        sqlite3_stmt *rows = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted(table)).c_str(), -1, &rows, nullptr) == SQLITE_OK)
            while (sqlite3_step(rows) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                    // SQLite converts numbers to text here and gives a null pointer for SQL NULL,
                    // which therefore needs its own mark.
                    const unsigned char *value = sqlite3_column_text(rows, c);
                    text += value ? reinterpret_cast<const char *>(value) : "<null>";
                    // The separator keeps values from running together: without it the rows ("a",
                    // "bc") and ("ab", "c") would read the same.
                    text += '\x1f';
                }
                text += '\n';
            }
        sqlite3_finalize(rows);
    });
    return text;
}

// The work factor a rehearsal account's hash is made with: the production
// factor unless the entry asks for one, never below the least the database
// client takes at a logon.
int read_password_iterations(const Node &account) {
    if (!account.has("password_iterations")) return ocisub::production_password_iterations;
    Node node = account.at("password_iterations");
    int asked = node.integer();
    // Both bounds are allowed values themselves.
    if (asked < ocisub::least_password_iterations || asked > ocisub::production_password_iterations)
        node.fail("a rehearsal account's password_iterations is from " +
                  std::to_string(ocisub::least_password_iterations) + " to " +
                  std::to_string(ocisub::production_password_iterations) + " (the production work factor)");
    return asked;
}

// The largest database file (with its log) a scenario may bring: far more
// than a rehearsal's rows, and read whole by the integrity check.
const unsigned long long database_file_limit = 256ull * 1024 * 1024;

}  // namespace

void read_staging_databases(const Node &node, const InputFiles &inputs, Site &site, Names &names) {
    for (const Node &item : node.items()) {
        item.only_keys({"name", "file", "accounts", "character_set", "length_semantics", "rows"});
        StagingDatabaseSpec db;
        Node name = item.at("name");
        db.name = name.nonempty_text();
        // This comes before anything builds a path from the name.
        if (!is_plain_name(db.name)) name.fail("a database name holds only letters, digits, \"_\", \"-\" and \".\"");
        // Connect identifiers compare without letter case, as the client
        // resolves them: two names alike but for case would be one database.
        for (const StagingDatabaseSpec &other : site.staging_databases)
            if (upper_ascii(other.name) == upper_ascii(db.name))
                name.fail("database \"" + db.name + "\" is defined twice" +
                          (other.name == db.name
                               ? ""
                               : " (as \"" + other.name + "\": connect identifiers compare without letter case)"));
        std::string why;
        if (item.has("file")) {
            Node file = item.at("file");
            db.file = inputs.resolve(file);
            // The file is checked before its tables are read further down, so a file that is too
            // large or damaged is reported as such.
            if (ocisub::check_database_file(db.file, database_file_limit, &why) != 0)
                file.fail("the staging database " + db.file + " " + why);
            // These keys only take effect when a database is created. A file brings its own
            // accounts and settings, so they are refused rather than ignored.
            for (const char *key : {"accounts", "character_set", "length_semantics"})
                if (item.has(key))
                    item.at(key).fail(std::string("\"") + key + "\" belongs to a database made anew, not to a file");
        }
        db.options = read_database_options(item);
        // Indexing creates the entry, and the reference lets the call below fill it in place. The
        // upper-case key matches the duplicate check above, so two databases cannot share an
        // entry.
        ocisub::TableColumns &tables = names.staging_tables[upper_ascii(db.name)];
        // db.file is empty for a database made anew, so this one call serves both kinds. It has to
        // come before the rows are read, since they are checked against these tables.
        if (ocisub::database_tables(db.file, &tables, &why) != 0)
            (item.has("file") ? item.at("file") : name).fail("cannot read the tables of " + db.name + ": " + why);
        if (item.has("rows")) db.rows = read_staging_rows(item.at("rows"), db.name, tables);
        if (item.has("accounts"))
            for (const Node &a : item.at("accounts").items()) {
                a.only_keys({"user", "password", "password_iterations"});
                db.accounts.push_back({a.at("user").nonempty_text(), a.at("password").text()});
                // password_iterations runs parallel to accounts: entry i belongs to account i, and
                // build_staging_databases indexes both with the same i. The two must grow
                // together.
                db.password_iterations.push_back(read_password_iterations(a));
            }
        site.staging_databases.push_back(db);
    }
}

// A database made before for the same site, closed with its log folded in:
// its file alone is the whole database.
bool copy_made_database(const fs::path &made, const fs::path &path, std::string &error) {
    std::error_code failed;
    // Without an overwrite option a file already at the target is an error. The error_code
    // overload reports it instead of throwing.
    fs::copy_file(made, path, failed);
    if (failed) error = "cannot copy " + made.string() + ": " + failed.message();
    return !failed;
}

// Works through the databases in the site's order and stops at the first failure. Those finished
// by then keep their files and registrations, and the names file is not written.
bool build_staging_databases(const Site &site, const std::string &out_dir, std::string &error,
                             const std::string &made_in) {
    for (const StagingDatabaseSpec &db : site.staging_databases) {
        fs::path path = database_path(out_dir, db);
        if (!made_in.empty()) {
            if (!copy_made_database(database_path(made_in, db), path, error)) return false;
            // The identifier leads to the copy in this run's folder, not to the one in `made_in`,
            // so what a run writes stays out of the databases that later runs copy.
            ocisub::register_connect_identifier(db.name, path.string());
            // The copy already holds the accounts and rows; going on would insert the rows a
            // second time.
            continue;
        }
        if (!db.file.empty()) {
            std::string why;
            if (ocisub::copy_database_file(db.file, path.string(), &why) != 0) {
                error = "cannot copy " + db.file + ": " + why;
                return false;
            }
        } else {
            std::vector<ocisub::Account> accounts;
            for (std::size_t i = 0; i < db.accounts.size(); ++i)
                accounts.push_back({db.accounts[i].first, db.accounts[i].second, db.password_iterations[i]});
            std::string why;
            if (ocisub::create_staging_database(path.string(), accounts, db.options, &why) != 0) {
                error = "cannot create the staging database " + db.name + ": " + why;
                return false;
            }
        }
        // Rows go in once the tables exist, and for a database brought as a file they join the
        // rows it already has. The identifier is registered only after that, so it never leads to
        // a half-filled database.
        if (!insert_staging_rows(path.string(), db.rows, error)) return false;
        ocisub::register_connect_identifier(db.name, path.string());
    }
    return write_names_file(site, out_dir, error);
}

// The databases must already be built in `made_in`, since the logons are checked against the files
// there.
void remember_staging_logons(const Site &site, const std::string &made_in) {
    for (const StagingDatabaseSpec &db : site.staging_databases)
        if (db.file.empty())
            for (const auto &[user, password] : db.accounts)
                ocisub::remember_logon(database_path(made_in, db).u8string(), user, password);
}

StagingReaders::StagingReaders(const Site &site, const std::string &out_dir) {
    for (const StagingDatabaseSpec &db : site.staging_databases) {
        std::string path = database_path(out_dir, db).u8string(), ignored;
        // A database that does not open is left out here. A later StagingReader for its path finds
        // no kept connection, tries to open one itself and reports the reason.
        if (sqlite3 *reader = open_reader(path, ignored)) open_.emplace_back(path, reader);
    }
    // Only the first object on a thread becomes the run's readers; one made while it lives does
    // not replace it. The pointer leads to this object's own member, so the object must not be
    // copied or moved.
    if (!run_readers) run_readers = &open_;
}

StagingReaders::~StagingReaders() {
    // Only the object that was installed clears the pointer, and it does so before closing, so
    // that of() cannot hand out a closed connection.
    if (run_readers == &open_) run_readers = nullptr;
    for (auto &[path, db] : open_) sqlite3_close(db);
}

sqlite3 *StagingReaders::of(const std::string &path) {
    if (!run_readers) return nullptr;
    // Paths are compared as plain text. The same file under another spelling is not found, and
    // StagingReader then opens a connection of its own.
    for (const auto &[kept, db] : *run_readers)
        if (kept == path) return db;
    return nullptr;
}

StagingReader::StagingReader(const std::string &path) : db_(StagingReaders::of(path)) {
    if (db_) return;
    db_ = open_reader(path, error_);
    // Stays false for a connection borrowed from the run's readers, which close it themselves, and
    // for one that failed to open.
    own_ = db_ != nullptr;
}

StagingReader::~StagingReader() {
    if (own_) sqlite3_close(db_);
}

std::vector<std::string> staging_database_files(const Site &site) {
    std::vector<std::string> names;
    // SQLite may keep a write-ahead log, its shared-memory index or a rollback journal beside a
    // database. These are possible names; not all of the files need exist.
    for (const StagingDatabaseSpec &db : site.staging_databases)
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) names.push_back(db.name + ".sqlite" + suffix);
    // Uses the same condition as write_names_file, which writes no names file for a site without
    // databases.
    if (!site.staging_databases.empty()) names.push_back(names_file);
    return names;
}

std::string staging_contents(const Site &site, const std::string &out_dir) {
    std::string text;
    for (const StagingDatabaseSpec &db : site.staging_databases)
        text += "== " + db.name + "\n" + table_contents(database_path(out_dir, db));
    return text;
}

Json::Value staging_databases_state(const Site &site, const std::string &out_dir) {
    Json::Value out(Json::arrayValue);
    for (const StagingDatabaseSpec &db : site.staging_databases) {
        Json::Value entry;
        entry["name"] = db.name;
        entry["file"] = db.name + ".sqlite";
        // The counts include the OCISUB_ tables, which staging_contents leaves out.
        entry["rows"] = table_rows(database_path(out_dir, db));
        out.append(entry);
    }
    return out;
}

}  // namespace tcsim
