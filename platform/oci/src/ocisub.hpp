// The database client substitute's own structures: what each handle of the
// client interface holds, and the helpers the source files share. Handles
// are validated against a registry of live handles before anything reads
// them, so a caller that passes a released handle gets OCI_INVALID_HANDLE
// instead of undefined behaviour.
#ifndef OCISUB_HPP
#define OCISUB_HPP

#include <iconv.h>
#include <sqlite3.h>

#include <ocisub/events.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <oci.h>

namespace ocisub {

struct Handle {
    ub4 type;
    OCIEnv *env;
    Handle(ub4 t, OCIEnv *e) : type(t), env(e) {}
    virtual ~Handle() = default;
};

// Registry of live handles (every call validates against it).
void register_handle(Handle *h);
void unregister_handle(Handle *h);
Handle *live_handle(const void *p, ub4 type);
void free_handle(Handle *h);
void free_children(OCIEnv *env);

// Code page conversion between the client (GBK) and the database (UTF-8).
struct Codec {
    iconv_t to_database = reinterpret_cast<iconv_t>(-1);
    iconv_t to_client = reinterpret_cast<iconv_t>(-1);
    ~Codec();
};
bool open_codec(Codec *codec);
bool is_ascii(const char *in, size_t len);
void to_database(Codec &codec, const char *in, size_t len, std::string *out);
void to_client(Codec &codec, const char *in, size_t len, std::string *out);
size_t client_prefix_length(const std::string &client_text, size_t max);

// One fetched cell; NULL is kept apart from the empty text.
struct Cell {
    bool null;
    std::string text;
};

// A statement the session has prepared, with its placeholder names by
// index (SQLite's own lookup of them is a linear search).
struct Prepared {
    sqlite3_stmt *stmt;
    std::vector<std::string> names;  // [0] unused
};

}  // namespace ocisub

struct OCIEnv : ocisub::Handle {
    ocisub::Codec codec;
    std::string scratch;  // a converted value on its way to SQLite or the caller
    OCIEnv() : Handle(OCI_HTYPE_ENV, this) {}
};

struct OCIError : ocisub::Handle {
    sb4 code = 0;
    std::string text;  // UTF-8
    explicit OCIError(OCIEnv *e) : Handle(OCI_HTYPE_ERROR, e) {}
};

struct OCIServer : ocisub::Handle {
    explicit OCIServer(OCIEnv *e) : Handle(OCI_HTYPE_SERVER, e) {}
};

struct OCISession : ocisub::Handle {
    explicit OCISession(OCIEnv *e) : Handle(OCI_HTYPE_SESSION, e) {}
};

// A service context made by OCILogon holds the connection; one allocated
// with OCIHandleAlloc holds none until a server is attached, which the
// substitute does not offer.
struct OCISvcCtx : ocisub::Handle {
    sqlite3 *db = nullptr;
    std::string database, user;  // as logged on, for the host's events
    std::map<std::string, ocisub::Prepared> cache;  // by statement text
    explicit OCISvcCtx(OCIEnv *e) : Handle(OCI_HTYPE_SVCCTX, e) {}
    ~OCISvcCtx() override;
};

struct OCIBind {
    std::string name;
    void *value;
    sb4 size;
    ub2 type;
    sb2 *indicator;
    ub2 *length;
};

struct OCIDefine {
    ub4 position;
    void *value;
    sb4 size;
    ub2 type;
    sb2 *indicator;
    ub2 *length;
};

enum class StmtKind { none, sql, commit, rollback };

struct OCIStmt : ocisub::Handle {
    StmtKind kind = StmtKind::none;
    std::string sql;  // UTF-8, translated for SQLite
    std::string prepared_sql;  // UTF-8, as the caller wrote it
    std::deque<OCIBind> binds;  // a deque keeps handed-out handles in place
    std::deque<OCIDefine> defines;
    bool executed = false;
    bool scrollable = false;
    int column_count = 0;
    std::vector<std::vector<ocisub::Cell>> rows;
    long position = 0;   // current row, 1-based; 0 before the first
    ub4 row_count = 0;   // rows changed, or the furthest row fetched
    explicit OCIStmt(OCIEnv *e) : Handle(OCI_HTYPE_STMT, e) {}
};

namespace ocisub {

// Errors: every call that takes an error handle clears it first and, when
// it fails, leaves one Oracle-style record in it.
void clear_error(OCIError *err);
sword fail(OCIError *err, const std::string &oracle_text);
sword fail_sqlite(OCIError *err, sqlite3 *db);
std::string oracle_error_text(sqlite3 *db);

// Oracle statement text to SQLite statement text.
StmtKind statement_kind(const std::string &sql);
void translate_statement(std::string *sql);

// Functions the database offers to statements.
int register_functions(sqlite3 *db);

// Accounts and the dictionary tables every staging database carries.
extern const char dictionary_sql[];
extern const char staging_schema_sql[];  // generated from the shipped schema
std::string upper_ascii(const std::string &s);
bool make_account(sqlite3 *db, const std::string &user, const std::string &password, std::string *error);
bool check_account(sqlite3 *db, const std::string &user, const std::string &password, bool *valid);

// Transactions of a logged-on session.
int commit(OCISvcCtx *svc);
int rollback(OCISvcCtx *svc);

// ---- events for the host (events.cpp) ----
bool listening();
void emit(const Event &event);
Event session_event(Event::Kind kind, const OCISvcCtx *svc, const OCIError *err);

}  // namespace ocisub

#endif
