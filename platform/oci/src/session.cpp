// Logon, logoff and the transaction of a session, by OCILogon or through
// server and session handles as an ordinary client program does it. A
// connect identifier names a database file through the host's registry or
// the names file; the logon checks the account against the database's own
// dictionary. Oracle's session rules are kept: a transaction opens with the
// first change (statement.cpp), and a logoff or session end commits what is
// open, while a session that ends without one (its environment released,
// its server detached) loses it. A session serves one thread, as a client
// environment made without OCI_THREADED does, so its connection takes no
// locks of its own.
//
// Two sessions may write one database at once: the second waits for the
// first's commit as long as the database's lock timeout. SQLite locks the
// whole database for writing where Oracle locks rows, so the second waits
// even for other rows; Oracle's would not wait at all.
#include <map>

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

static bool &commits_wait_for_disk() {
    static bool wait = true;
    return wait;
}

void set_commits_wait_for_disk(bool wait) {
    commits_wait_for_disk() = wait;
}

static int exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The write lock is taken at the start, where waiting for another writer
// is safe: a transaction that had read first could not take it after the
// other's commit without starting over.
int begin_transaction(OCISvcCtx *svc) {
    return exec(svc->db, "BEGIN IMMEDIATE");
}

int commit(OCISvcCtx *svc) {
    return sqlite3_get_autocommit(svc->db) ? SQLITE_OK : exec(svc->db, "COMMIT");
}

int rollback(OCISvcCtx *svc) {
    return sqlite3_get_autocommit(svc->db) ? SQLITE_OK : exec(svc->db, "ROLLBACK");
}

// What every session has on Oracle and SQLite lacks: TO_DATE, sequences,
// the one-row table DUAL and the view of the database's parameters, and
// the column checks' count of a text.
static int prepare_connection(sqlite3 *db, const DatabaseParameters &parameters, ColumnRules **rules) {
    int rc = sqlite3_busy_timeout(db, parameters.lock_timeout_ms);
    if (rc == SQLITE_OK && !commits_wait_for_disk()) rc = exec(db, "PRAGMA synchronous=OFF");
    if (rc == SQLITE_OK) rc = register_functions(db);
    if (rc == SQLITE_OK) rc = install_column_rules(db, parameters, rules);
    if (rc == SQLITE_OK) rc = exec(db, "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY");
    if (rc == SQLITE_OK && sqlite3_table_column_metadata(db, "main", "OCISUB_DATABASE_PARAMETERS", nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
        rc = exec(db,
                  "CREATE TEMP VIEW NLS_DATABASE_PARAMETERS AS SELECT PARAMETER, VALUE FROM "
                  "main.OCISUB_DATABASE_PARAMETERS WHERE PARAMETER LIKE 'NLS%'");
    return rc;
}

// Before the parameters are read, a logon waits as long as the default: a
// database another session writes may be locked a moment.
sword open_session(OCISvcCtx *svc, OCIError *err, const std::string &path, const std::string &user,
                   const std::string &password) {
    static unsigned long generations = 0;
    sqlite3 *db = nullptr;
    if (!is_database_file(path)) return fail(err, "ORA-12541: TNS:no listener");
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fail(err, "ORA-12541: TNS:no listener");
    }
    strict_quotes(db);
    // A file that cannot be written (or whose folder cannot take the log
    // and its index) is served for reading: its writes fail as on a
    // database open for read-only access.
    int probe = exec(db, "SELECT count(*) FROM sqlite_master") & 0xff;
    if (probe == SQLITE_READONLY || probe == SQLITE_CANTOPEN) {
        sqlite3_close(db);
        std::string why;
        if (open_read_only(path, &db, &why) != SQLITE_OK)
            return fail(err, "ORA-00600: internal error code, arguments: [read-only database], [" + why + "]");
    }
    svc->db = db;
    sqlite3_busy_timeout(db, DatabaseParameters().lock_timeout_ms);
    DatabaseParameters parameters;
    std::string why;
    bool valid = false;
    sword status = OCI_SUCCESS;
    if (!read_database_parameters(db, &parameters, &why))
        status = fail(err, "ORA-00600: internal error code, arguments: [database parameters], [" + why + "]");
    else if (!check_account(db, user, password, &valid))
        status = fail(err, "ORA-01034: ORACLE not available");
    else if (!valid)
        status = fail(err, "ORA-01017: invalid username/password; logon denied");
    else if (prepare_connection(db, parameters, &svc->rules) != SQLITE_OK)
        status = fail_sqlite(err, db);
    if (status != OCI_SUCCESS) {
        close_session(svc);
        return status;
    }
    svc->rules->schema = upper_ascii(user);
    svc->user = user;
    svc->generation = ++generations;
    return OCI_SUCCESS;
}

// Closing the connection with a transaction open rolls it back, as the
// vendor's server does with a session whose client went away.
void close_session(OCISvcCtx *svc) {
    for (auto &entry : svc->cache) sqlite3_finalize(entry.second.stmt);
    svc->cache.clear();
    if (svc->db) sqlite3_close_v2(svc->db);
    svc->db = nullptr;
    svc->rules = nullptr;
    svc->session = nullptr;
    svc->generation = 0;
}

// A detached server takes its sessions with it, their open work lost.
void detach_sessions(OCIServer *server) {
    for (Handle *h : live_handles_of_type(OCI_HTYPE_SVCCTX)) {
        auto *svc = static_cast<OCISvcCtx *>(h);
        if (svc->server != server || !svc->db) continue;
        if (listening()) emit(session_event(Event::Kind::logoff, svc, nullptr));
        close_session(svc);
    }
    server->attached = false;
}

}  // namespace ocisub

using namespace ocisub;

OCISvcCtx::~OCISvcCtx() {
    close_session(this);
}

static std::string database_text(OCIEnv *env, const OraText *text, ub4 len) {
    std::string utf8;
    if (text) to_database(env->codec, reinterpret_cast<const char *>(text), len, &utf8);
    return utf8;
}

static OCIError *live_error(const void *p) {
    return static_cast<OCIError *>(live_handle(p, OCI_HTYPE_ERROR));
}
static OCISvcCtx *live_svc(const void *p) {
    return static_cast<OCISvcCtx *>(live_handle(p, OCI_HTYPE_SVCCTX));
}

static void emit_logon(const OCISvcCtx *svc, const OCIError *err, const std::string &database,
                       const std::string &user) {
    if (!listening()) return;
    Event e = session_event(Event::Kind::logon, svc, err);
    e.database = database;
    e.user = user;
    emit(e);
}

static sword log_on(OCIEnv *env, OCIError *err, OCISvcCtx **svchp, const std::string &user, const std::string &password,
                    const std::string &database) {
    std::string path;
    if (resolve_database(err, database, &path) != OCI_SUCCESS) return OCI_ERROR;
    auto svc = std::make_unique<OCISvcCtx>(env);
    if (open_session(svc.get(), err, path, user, password) != OCI_SUCCESS) return OCI_ERROR;
    svc->database = database;
    svc->made_by_logon = true;
    *svchp = svc.release();
    register_handle(*svchp);
    return OCI_SUCCESS;
}

// The modes of OCILogon2 ask for pools or a statement cache; a session
// here always caches its statements and is never pooled.
sword OCILogon2(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username, ub4 uname_len,
                const OraText *password, ub4 passwd_len, const OraText *dbname, ub4 dbname_len, ub4 mode) {
    auto *env = static_cast<OCIEnv *>(live_handle(envhp, OCI_HTYPE_ENV));
    OCIError *err = live_error(errhp);
    if (!env || !err || !svchp) return OCI_INVALID_HANDLE;
    clear_error(err);
    std::string user = database_text(env, username, uname_len);
    std::string database = database_text(env, dbname, dbname_len);
    sword status = log_on(env, err, svchp, user, database_text(env, password, passwd_len), database);
    emit_logon(status == OCI_SUCCESS ? *svchp : nullptr, err, database, user);
    return status;
}

sword OCILogon(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username, ub4 uname_len,
               const OraText *password, ub4 passwd_len, const OraText *dbname, ub4 dbname_len) {
    return OCILogon2(envhp, errhp, svchp, username, uname_len, password, passwd_len, dbname, dbname_len, OCI_DEFAULT);
}

static sword end_session(OCISvcCtx *svc, OCIError *err) {
    if (!svc->db) return OCI_SUCCESS;
    sword status = commit(svc) == SQLITE_OK ? OCI_SUCCESS : fail_sqlite(err, svc->db);
    if (listening()) emit(session_event(Event::Kind::logoff, svc, err));
    close_session(svc);
    return status;
}

// Releases the service context that OCILogon made; one the caller
// allocated only loses its session, and stays the caller's to free.
sword OCILogoff(OCISvcCtx *svchp, OCIError *errhp) {
    OCISvcCtx *svc = live_svc(svchp);
    OCIError *err = live_error(errhp);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    sword status = end_session(svc, err);
    if (svc->made_by_logon) free_handle(svc);
    return status;
}

// Attaching only resolves the identifier and finds the file, as a network
// attach reaches the listener; the session begun later opens it.
sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink, sb4 dblink_len, ub4 mode) {
    auto *server = static_cast<OCIServer *>(live_handle(srvhp, OCI_HTYPE_SERVER));
    OCIError *err = live_error(errhp);
    if (!server || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!dblink || dblink_len <= 0)
        return fail(err, "ORA-12154: TNS:could not resolve the connect identifier specified");
    std::string database = database_text(server->env, dblink, static_cast<ub4>(dblink_len));
    std::string path;
    if (resolve_database(err, database, &path) != OCI_SUCCESS) return OCI_ERROR;
    if (!is_database_file(path)) return fail(err, "ORA-12541: TNS:no listener");
    sqlite3 *probe = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) strict_quotes(probe);
    sqlite3_close(probe);
    if (rc != SQLITE_OK) return fail(err, "ORA-12541: TNS:no listener");
    server->database = database;
    server->path = path;
    server->attached = true;
    return OCI_SUCCESS;
}

sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4 mode) {
    auto *server = static_cast<OCIServer *>(live_handle(srvhp, OCI_HTYPE_SERVER));
    OCIError *err = live_error(errhp);
    if (!server || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    detach_sessions(server);
    return OCI_SUCCESS;
}

// Only database credentials: the substitute knows no external ones.
sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 credt, ub4 mode) {
    OCISvcCtx *svc = live_svc(svchp);
    OCIError *err = live_error(errhp);
    auto *session = static_cast<OCISession *>(live_handle(usrhp, OCI_HTYPE_SESSION));
    if (!svc || !err || !session) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (svc->db) return fail(err, "ORA-24313: user already authenticated");
    auto *server = svc->server ? static_cast<OCIServer *>(live_handle(svc->server, OCI_HTYPE_SERVER)) : nullptr;
    if (!server || !server->attached) return fail(err, "ORA-03114: not connected to ORACLE");
    OCIEnv *env = svc->env;
    std::string user = database_text(env, reinterpret_cast<const OraText *>(session->user.data()),
                                     static_cast<ub4>(session->user.size()));
    sword status = credt != OCI_CRED_RDBMS
                       ? fail(err, "ORA-01017: invalid username/password; logon denied")
                       : open_session(svc, err, server->path, user,
                                      database_text(env, reinterpret_cast<const OraText *>(session->password.data()),
                                                    static_cast<ub4>(session->password.size())));
    if (status == OCI_SUCCESS) {
        svc->database = server->database;
        svc->session = session;
    }
    emit_logon(status == OCI_SUCCESS ? svc : nullptr, err, server->database, user);
    return status;
}

sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 mode) {
    OCISvcCtx *svc = live_svc(svchp);
    OCIError *err = live_error(errhp);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!svc->db || (usrhp && usrhp != svc->session)) return fail(err, "ORA-03114: not connected to ORACLE");
    return end_session(svc, err);
}

// The attributes a program sets to log on through server and session
// handles. A session set on the service context must be the one begun on
// it (or the one about to be).
static sword set_svc_attribute(OCISvcCtx *svc, void *value, ub4 attribute, OCIError *err) {
    if (attribute == OCI_ATTR_SERVER) {
        if (!live_handle(value, OCI_HTYPE_SERVER)) return OCI_INVALID_HANDLE;
        svc->server = static_cast<OCIServer *>(value);
        return OCI_SUCCESS;
    }
    if (attribute == OCI_ATTR_SESSION) {
        if (!live_handle(value, OCI_HTYPE_SESSION)) return OCI_INVALID_HANDLE;
        if (svc->db && svc->session != value) return fail(err, "ORA-24313: user already authenticated");
        return OCI_SUCCESS;
    }
    return fail(err, "ORA-24315: illegal attribute type");
}

// A text attribute of size 0 is read up to its terminating zero, as the
// vendor's client reads OraText without a length.
static sword set_session_attribute(OCISession *session, void *value, ub4 size, ub4 attribute, OCIError *err) {
    if (attribute != OCI_ATTR_USERNAME && attribute != OCI_ATTR_PASSWORD)
        return fail(err, "ORA-24315: illegal attribute type");
    const char *text = static_cast<const char *>(value);
    std::string bytes = !text ? "" : size ? std::string(text, size) : std::string(text);
    (attribute == OCI_ATTR_USERNAME ? session->user : session->password) = bytes;
    return OCI_SUCCESS;
}

sword OCIAttrSet(void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 size, ub4 attrtype, OCIError *errhp) {
    OCIError *err = live_error(errhp);
    if (!err) return OCI_INVALID_HANDLE;
    if (trghndltyp == OCI_HTYPE_SVCCTX) {
        OCISvcCtx *svc = live_svc(trgthndlp);
        if (!svc) return OCI_INVALID_HANDLE;
        clear_error(err);
        return set_svc_attribute(svc, attributep, attrtype, err);
    }
    if (trghndltyp == OCI_HTYPE_SESSION) {
        auto *session = static_cast<OCISession *>(live_handle(trgthndlp, OCI_HTYPE_SESSION));
        if (!session) return OCI_INVALID_HANDLE;
        clear_error(err);
        return set_session_attribute(session, attributep, size, attrtype, err);
    }
    if (!live_handle(trgthndlp, trghndltyp)) return OCI_INVALID_HANDLE;
    clear_error(err);
    return fail(err, "ORA-24315: illegal attribute type");
}

static sword end_transaction(OCISvcCtx *svchp, OCIError *errhp, Event::Kind kind) {
    OCISvcCtx *svc = live_svc(svchp);
    OCIError *err = live_error(errhp);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!svc->db) return fail(err, "ORA-03114: not connected to ORACLE");
    int rc = kind == Event::Kind::commit ? commit(svc) : rollback(svc);
    sword status = rc == SQLITE_OK ? OCI_SUCCESS : fail_sqlite(err, svc->db);
    if (listening()) emit(session_event(kind, svc, err));
    return status;
}

sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4 flags) {
    return end_transaction(svchp, errhp, Event::Kind::commit);
}

sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4 flags) {
    return end_transaction(svchp, errhp, Event::Kind::rollback);
}
