// Logon, logoff and the transaction of a session. A connect identifier
// names a database file through the host's registry; the logon checks the
// account against the database's own dictionary. Oracle's session rules are
// kept: a transaction opens with the first change (statement.cpp), and a
// logoff commits what is open, while a session that ends without a logoff
// (its environment released) loses it. A session serves one thread, as a
// client environment made without OCI_THREADED does, so its connection
// takes no locks of its own.
#include <map>

#include <ocisub/staging.hpp>

#include "ocisub.hpp"

namespace ocisub {

static std::map<std::string, std::string> &connect_identifiers() {
    static std::map<std::string, std::string> paths;
    return paths;
}

// Net service names compare without letter case, as on Oracle.
void register_connect_identifier(const std::string &identifier, const std::string &path) {
    connect_identifiers()[upper_ascii(identifier)] = path;
}

bool resolve_connect_identifier(const std::string &identifier, std::string *path) {
    auto it = connect_identifiers().find(upper_ascii(identifier));
    if (it == connect_identifiers().end()) return false;
    *path = it->second;
    return true;
}

static int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int commit(OCISvcCtx *svc) { return sqlite3_get_autocommit(svc->db) ? SQLITE_OK : exec(svc->db, "COMMIT"); }

int rollback(OCISvcCtx *svc) {
    return sqlite3_get_autocommit(svc->db) ? SQLITE_OK : exec(svc->db, "ROLLBACK");
}

// What every session has on Oracle and SQLite lacks: TO_DATE, sequences
// and the one-row table DUAL. A lock held by another session is waited for
// a while before the statement fails.
static int prepare_connection(sqlite3 *db) {
    int rc = sqlite3_busy_timeout(db, 5000);
    if (rc == SQLITE_OK) rc = register_functions(db);
    if (rc == SQLITE_OK) rc = exec(db, "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY");
    return rc;
}

}  // namespace ocisub

using namespace ocisub;

// Closing the connection with a transaction open rolls it back, as the
// vendor's server does with a session whose client went away.
OCISvcCtx::~OCISvcCtx() {
    for (auto &entry : cache) sqlite3_finalize(entry.second.stmt);
    if (db) sqlite3_close_v2(db);
}

static std::string database_text(OCIEnv *env, const OraText *text, ub4 len) {
    std::string utf8;
    if (text) to_database(env->codec, reinterpret_cast<const char *>(text), len, &utf8);
    return utf8;
}

static sword log_on(OCIEnv *env, OCIError *err, OCISvcCtx **svchp, const std::string &user,
                    const std::string &password, const std::string &database);

sword OCILogon(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username,
               ub4 uname_len, const OraText *password, ub4 passwd_len, const OraText *dbname,
               ub4 dbname_len) {
    auto *env = static_cast<OCIEnv *>(live_handle(envhp, OCI_HTYPE_ENV));
    auto *err = static_cast<OCIError *>(live_handle(errhp, OCI_HTYPE_ERROR));
    if (!env || !err || !svchp) return OCI_INVALID_HANDLE;
    clear_error(err);
    sword status = log_on(env, err, svchp, database_text(env, username, uname_len),
                          database_text(env, password, passwd_len), database_text(env, dbname, dbname_len));
    if (listening()) {
        Event e = session_event(Event::Kind::logon, status == OCI_SUCCESS ? *svchp : nullptr, err);
        e.database = database_text(env, dbname, dbname_len);
        e.user = database_text(env, username, uname_len);
        emit(e);
    }
    return status;
}

static sword log_on(OCIEnv *env, OCIError *err, OCISvcCtx **svchp, const std::string &user,
                    const std::string &password, const std::string &database) {
    std::string path;
    if (!resolve_connect_identifier(database, &path))
        return fail(err, "ORA-12154: TNS:could not resolve the connect identifier specified");
    auto svc = std::make_unique<OCISvcCtx>(env);
    if (sqlite3_open_v2(path.c_str(), &svc->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return fail(err, "ORA-12541: TNS:no listener");
    bool valid = false;
    if (!check_account(svc->db, user, password, &valid)) return fail(err, "ORA-01034: ORACLE not available");
    if (!valid) return fail(err, "ORA-01017: invalid username/password; logon denied");
    if (prepare_connection(svc->db) != SQLITE_OK) return fail_sqlite(err, svc->db);
    svc->database = database;
    svc->user = user;
    *svchp = svc.release();
    register_handle(*svchp);
    return OCI_SUCCESS;
}

// Releases the service context that OCILogon made.
sword OCILogoff(OCISvcCtx *svchp, OCIError *errhp) {
    auto *svc = static_cast<OCISvcCtx *>(live_handle(svchp, OCI_HTYPE_SVCCTX));
    auto *err = static_cast<OCIError *>(live_handle(errhp, OCI_HTYPE_ERROR));
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    sword status = OCI_SUCCESS;
    if (svc->db && commit(svc) != SQLITE_OK) status = fail_sqlite(err, svc->db);
    if (listening()) emit(session_event(Event::Kind::logoff, svc, err));
    free_handle(svc);
    return status;
}

sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4 flags) {
    auto *svc = static_cast<OCISvcCtx *>(live_handle(svchp, OCI_HTYPE_SVCCTX));
    auto *err = static_cast<OCIError *>(live_handle(errhp, OCI_HTYPE_ERROR));
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!svc->db) return fail(err, "ORA-03114: not connected to ORACLE");
    sword status = rollback(svc) == SQLITE_OK ? OCI_SUCCESS : fail_sqlite(err, svc->db);
    if (listening()) emit(session_event(Event::Kind::rollback, svc, err));
    return status;
}
