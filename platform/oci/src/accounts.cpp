// Accounts of a staging database and the dictionary tables the substitute
// keeps in every database it serves (accounts, sequences, the parameters
// the database was made with). A password is never stored: an account
// keeps a random salt and the PBKDF2-HMAC-SHA256 hash of the password under
// it. User names are kept in upper case, as Oracle keeps unquoted names;
// passwords compare with their letter case.
#include <cstring>
#include <mutex>

#include "ocisub.hpp"

namespace ocisub {

const char dictionary_sql[] =
    "CREATE TABLE OCISUB_ACCOUNTS (\n"
    "  USERNAME TEXT PRIMARY KEY,\n"
    "  SALT BLOB NOT NULL,\n"
    "  PASSWORD_HASH BLOB NOT NULL,\n"
    "  ITERATIONS INTEGER NOT NULL);\n"
    "CREATE TABLE OCISUB_SEQUENCES (\n"
    "  SEQUENCE_NAME TEXT PRIMARY KEY,\n"
    "  LAST_NUMBER INTEGER NOT NULL,\n"
    "  INCREMENT_BY INTEGER NOT NULL);\n"
    "CREATE TABLE OCISUB_DATABASE_PARAMETERS (\n"
    "  PARAMETER TEXT PRIMARY KEY,\n"
    "  VALUE TEXT NOT NULL);\n";

enum { SALT_SIZE = 16, HASH_SIZE = 32 };

namespace {

// A derivation costs the full work factor each time, and a rehearsal logs on
// to the account it has just made again and again. The process keeps the
// last few derivations it made, in memory only, and never the password:
// each is found by the salt, the work factor and a key of the password (one
// round of HMAC-SHA256 under the salt and a secret the process draws once),
// compared in constant time. The same password under the same salt and work
// factor is not derived twice; any other password, salt or work factor is
// derived in full, so a guess costs what it always did. Without its secret
// the process keeps nothing.
struct Derivation {
    std::string salt;
    int iterations = 0;
    unsigned char password_key[HASH_SIZE] = {};
    unsigned char hash[HASH_SIZE] = {};
};

class Derivations {
public:
    Derivations() { secret_ready_ = random_bytes(secret_, sizeof secret_); }

    bool find(const std::string &password, const std::string &salt, int iterations, unsigned char *hash) {
        unsigned char key[HASH_SIZE];
        if (!password_key(password, salt, key)) return false;
        std::lock_guard<std::mutex> hold(lock_);
        for (const Derivation &d : kept_)
            if (d.iterations == iterations && d.salt == salt && same_bytes(d.password_key, key, HASH_SIZE)) {
                std::memcpy(hash, d.hash, HASH_SIZE);
                return true;
            }
        return false;
    }

    void keep(const std::string &password, const std::string &salt, int iterations, const unsigned char *hash) {
        unsigned char key[HASH_SIZE];
        if (!password_key(password, salt, key)) return;
        std::lock_guard<std::mutex> hold(lock_);
        Derivation &d = kept_[next_++ % KEPT];
        d.salt = salt;
        d.iterations = iterations;
        std::memcpy(d.password_key, key, HASH_SIZE);
        std::memcpy(d.hash, hash, HASH_SIZE);
    }

private:
    enum { KEPT = 8, SECRET_SIZE = 32 };

    bool password_key(const std::string &password, const std::string &salt, unsigned char *key) const {
        if (!secret_ready_) return false;
        std::string keyed(reinterpret_cast<const char *>(secret_), SECRET_SIZE);
        keyed += salt;
        return pbkdf2_hmac_sha256(password, reinterpret_cast<const unsigned char *>(keyed.data()),
                                  static_cast<int>(keyed.size()), 1, key, HASH_SIZE);
    }

    std::mutex lock_;
    unsigned char secret_[SECRET_SIZE] = {};
    bool secret_ready_ = false;
    Derivation kept_[KEPT];
    unsigned next_ = 0;
};

Derivations &derivations() {
    static Derivations kept;
    return kept;
}

}  // namespace

static bool hash_password(const std::string &password, const unsigned char *salt, int salt_size, int iterations,
                          unsigned char *hash) {
    std::string salt_bytes(reinterpret_cast<const char *>(salt), static_cast<std::size_t>(salt_size));
    if (derivations().find(password, salt_bytes, iterations, hash)) return true;
    if (!pbkdf2_hmac_sha256(password, salt, salt_size, iterations, hash, HASH_SIZE)) return false;
    derivations().keep(password, salt_bytes, iterations, hash);
    return true;
}

static bool allowed_work_factor(int iterations) {
    return iterations >= least_password_iterations && iterations <= most_password_iterations;
}

bool make_account(sqlite3 *db, const Account &account, std::string *error) {
    const std::string &user = account.user;
    if (!allowed_work_factor(account.password_iterations)) {
        *error = "the password of " + user + " asks for " + std::to_string(account.password_iterations) +
                 " iterations, outside " + std::to_string(least_password_iterations) + " to " +
                 std::to_string(most_password_iterations);
        return false;
    }
    unsigned char salt[SALT_SIZE];
    unsigned char hash[HASH_SIZE];
    if (!random_bytes(salt, sizeof salt) ||
        !hash_password(account.password, salt, SALT_SIZE, account.password_iterations, hash)) {
        *error = "cannot hash the password of " + user;
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO OCISUB_ACCOUNTS (USERNAME, SALT, PASSWORD_HASH, ITERATIONS) "
                           "VALUES (?1, ?2, ?3, ?4)",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    std::string name = upper_ascii(user);
    sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, salt, sizeof salt, SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 3, hash, sizeof hash, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 4, account.password_iterations);
    bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (!done) *error = "account " + name + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return done;
}

// *valid tells whether user and password name an account; the return value
// whether the dictionary could be read at all. An account whose stored hash
// or work factor is not one this client makes is refused, whatever the
// password.
bool check_account(sqlite3 *db, const std::string &user, const std::string &password, bool *valid) {
    *valid = false;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT SALT, PASSWORD_HASH, ITERATIONS FROM OCISUB_ACCOUNTS WHERE USERNAME = ?1", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return false;
    std::string name = upper_ascii(user);
    sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_bytes(stmt, 1) == HASH_SIZE &&
        allowed_work_factor(sqlite3_column_int(stmt, 2))) {
        unsigned char hash[HASH_SIZE];
        auto *salt = static_cast<const unsigned char *>(sqlite3_column_blob(stmt, 0));
        if (hash_password(password, salt, sqlite3_column_bytes(stmt, 0), sqlite3_column_int(stmt, 2), hash))
            *valid = same_bytes(hash, sqlite3_column_blob(stmt, 1), HASH_SIZE);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool remember_logon(const std::string &path, const std::string &user, const std::string &password) {
    sqlite3 *db = nullptr;
    std::string why;
    bool valid = false;
    if (open_read_only(path, &db, &why) == SQLITE_OK && !check_account(db, user, password, &valid)) valid = false;
    sqlite3_close(db);
    return valid;
}

}  // namespace ocisub
