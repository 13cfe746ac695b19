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
#include <ocisub/staging.hpp>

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
Handle *look_up_handle(const void *p, ub4 type);

// The handle of each type validated last: a statement runs many calls on
// the same few handles, and this spares most of them the registry lookup.
extern Handle *recent_handles[OCI_HTYPE_SESSION + 1];

inline Handle *live_handle(const void *p, ub4 type) {
    if (type <= OCI_HTYPE_SESSION && p && recent_handles[type] == p) return recent_handles[type];
    return look_up_handle(p, type);
}
void free_handle(Handle *h);
void free_children(OCIEnv *env);
std::vector<Handle *> live_handles_of_type(ub4 type);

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

// What a database keeps in OCISUB_DATABASE_PARAMETERS, read at each logon.
enum class CharacterSet { al32utf8, utf8, zhs16gbk };

struct DatabaseParameters {
    CharacterSet character_set = CharacterSet::al32utf8;
    bool char_semantics = false;
    int lock_timeout_ms = 60000;
};

// How a session's column checks count a text, and the length they took
// last (-1 for none in this statement); owned by the connection (freed
// when it closes).
struct ColumnRules {
    DatabaseParameters parameters;
    Codec codec;          // ZHS16GBK counts through its GBK converter
    std::string scratch;  // a text converted to be counted
    std::string schema;   // the logged-on user, as the error texts name it
    sqlite3_int64 last_length = -1;
};

bool parse_database_options(const DatabaseOptions &options, DatabaseParameters *out, std::string *error);
bool read_database_parameters(sqlite3 *db, DatabaseParameters *out, std::string *error);
int install_column_rules(sqlite3 *db, const DatabaseParameters &parameters, ColumnRules **out);

enum class StmtKind { none, sql, commit, rollback };

// What preparing makes of a statement's text, kept by the environment for
// each text it has seen and shared by the handles prepared with it: a run
// issues a few texts over and over, one after the other on the same handle.
// What running it teaches is the text's too: its placeholders' names, and
// the session's statement of it for the connection that ran it last.
struct Translation {
    StmtKind kind = StmtKind::none;
    ub2 statement_type = OCI_STMT_UNKNOWN;
    ub2 function_code = 0;
    bool takes_sequence = false;
    std::string client_sql;    // as the caller's bytes
    std::string sql;           // UTF-8, translated for SQLite
    std::string prepared_sql;  // UTF-8, as the caller wrote it
    std::vector<std::string> names;  // [0] unused; known once a statement of the text has run
    const Prepared *prepared = nullptr;
    unsigned long prepared_generation = 0;  // the connection's (OCISvcCtx::generation)
};

}  // namespace ocisub

struct OCIEnv : ocisub::Handle {
    ocisub::Codec codec;
    std::string scratch;  // a converted value on its way to SQLite or the caller
    // By the caller's text; emptied when it holds TRANSLATIONS_KEPT, so that
    // a program that writes its values into its texts does not grow it for good.
    std::map<std::string, std::shared_ptr<ocisub::Translation>, std::less<>> translations;
    static const std::size_t TRANSLATIONS_KEPT = 256;
    OCIEnv() : Handle(OCI_HTYPE_ENV, this) {}
};

struct OCIError : ocisub::Handle {
    sb4 code = 0;
    std::string text;  // UTF-8
    explicit OCIError(OCIEnv *e) : Handle(OCI_HTYPE_ERROR, e) {}
};

// A server handle knows the database it was attached to; the connection
// itself belongs to the session begun through it.
struct OCIServer : ocisub::Handle {
    bool attached = false;
    std::string database, path;  // the connect identifier (UTF-8) and its file
    explicit OCIServer(OCIEnv *e) : Handle(OCI_HTYPE_SERVER, e) {}
};

// The credentials set on a session handle, in the client's code page.
struct OCISession : ocisub::Handle {
    std::string user, password;
    explicit OCISession(OCIEnv *e) : Handle(OCI_HTYPE_SESSION, e) {}
};

// A service context holds the connection: one made by OCILogon from its
// start, one allocated with OCIHandleAlloc once a session is begun on the
// server set on it.
struct OCISvcCtx : ocisub::Handle {
    sqlite3 *db = nullptr;
    ocisub::ColumnRules *rules = nullptr;           // owned by db
    unsigned long generation = 0;                   // new for every connection, so statements notice a new one
    std::string database, user;                     // as logged on, for the host's events
    std::map<std::string, ocisub::Prepared> cache;  // by statement text
    bool made_by_logon = false;
    OCIServer *server = nullptr;    // OCI_ATTR_SERVER
    OCISession *session = nullptr;  // the session begun on it
    explicit OCISvcCtx(OCIEnv *e) : Handle(OCI_HTYPE_SVCCTX, e) {}
    ~OCISvcCtx() override;
};

// A bind by name keeps the name; one by position its position. index is
// SQLite's number of the placeholder once known, else 0.
struct OCIBind {
    std::string name;
    ub4 position;
    int index;
    void *value;
    sb4 size;
    ub2 type;
    sb2 *indicator;
    ub2 *length;
    std::string converted;  // the value in the database's code page, while the statement runs
};

struct OCIDefine {
    ub4 position;
    void *value;
    sb4 size;
    ub2 type;
    sb2 *indicator;
    ub2 *length;
};

using ocisub::StmtKind;

struct OCIStmt : ocisub::Handle {
    StmtKind kind = StmtKind::none;
    ub2 statement_type = OCI_STMT_UNKNOWN;
    ub2 function_code = 0;
    bool takes_sequence = false;  // a NEXTVAL writes, also from a query
    // The text as prepared, shared with the environment's translation of it
    // (which may forget it while the handle keeps it).
    std::shared_ptr<ocisub::Translation> text;
    // Entries are kept across statements, so that a statement issued again
    // allocates nothing, each in a place of its own, where the handle
    // handed out points.
    std::vector<std::unique_ptr<OCIBind>> binds;
    size_t bind_count = 0;
    std::vector<size_t> bind_at;       // by placeholder number: 1 + its bind entry, 0 for none
    std::vector<unsigned char> bound;  // by placeholder number, during an execution
    std::deque<OCIDefine> defines;
    size_t define_count = 0;
    bool executed = false;
    bool scrollable = false;
    int column_count = 0;
    std::vector<std::vector<ocisub::Cell>> rows;
    long position = 0;  // current row, 1-based; 0 before the first
    ub4 row_count = 0;  // rows changed, or the furthest row fetched
    explicit OCIStmt(OCIEnv *e) : Handle(OCI_HTYPE_STMT, e) {}
};

namespace ocisub {

// Errors: every call that takes an error handle clears it first and, when
// it fails, leaves one Oracle-style record in it.
inline void clear_error(OCIError *err) {
    err->code = 0;
    err->text.clear();
}
sword fail(OCIError *err, const std::string &oracle_text);
sword fail_sqlite(OCIError *err, sqlite3 *db, const ColumnRules *rules = nullptr);
std::string oracle_error_text(sqlite3 *db, const ColumnRules *rules = nullptr);

// Oracle statement text to SQLite statement text.
StmtKind statement_kind(const std::string &sql);
void statement_type(const std::string &sql, ub2 *type, ub2 *function_code);
bool translate_statement(std::string *sql);
// How a statement's text is read, by the translation and by the host's
// events: the characters of a name, and the index just past the quoted
// text or name that starts at i.
bool identifier_start(char c);
bool identifier_char(char c);
size_t past_quoted(const std::string &sql, size_t i);

// Functions the database offers to statements.
int register_functions(sqlite3 *db);

// Accounts and the dictionary tables every staging database carries.
extern const char dictionary_sql[];
extern const char staging_schema_sql[];  // generated from the shipped schema
std::string upper_ascii(const std::string &s);

// What the salted password hashes are made of: OpenSSL's on Linux
// (hash_openssl.cpp), Windows' own on Windows (hash_cng.cpp).
bool random_bytes(unsigned char *out, int size);
bool pbkdf2_hmac_sha256(const std::string &password, const unsigned char *salt, int salt_size, int iterations,
                        unsigned char *hash, int hash_size);
bool same_bytes(const void *a, const void *b, size_t size);
bool make_account(sqlite3 *db, const Account &account, std::string *error);
bool check_account(sqlite3 *db, const std::string &user, const std::string &password, bool *valid);
bool store_database_parameters(sqlite3 *db, const DatabaseParameters &parameters, std::string *error);

// Connect identifiers: the host's registry, then the names file. Fails err
// with Oracle's text (and why, for a names file that cannot be read).
sword resolve_database(OCIError *err, const std::string &identifier, std::string *path);
enum class NamesLookup { found, absent, malformed };
NamesLookup look_up_names_file(const std::string &identifier, std::string *path, std::string *error);
// The same for the text of a names file in folder; *error names the line.
NamesLookup look_up_names_text(const std::string &text, const std::string &folder, const std::string &identifier,
                               std::string *path, std::string *error);
// Whether path is a database file a session may open: a regular file, and
// so is each side file SQLite keeps beside it. Anything else (a pipe, a
// device) would hold the logon up or be no database.
bool is_database_file(const std::string &path);
// Opens the database at path for reading only (database_files.cpp), or
// returns SQLite's failure with *error.
int open_read_only(const std::string &path, sqlite3 **db, std::string *error);
// Turns SQLite's reading of an unknown "NAME" as a text off: every
// connection the substitute opens takes double quotes for names only.
void strict_quotes(sqlite3 *db);

// Sessions and their transactions.
sword open_session(OCISvcCtx *svc, OCIError *err, const std::string &path, const std::string &user,
                   const std::string &password);
void close_session(OCISvcCtx *svc);
void detach_sessions(OCIServer *server);
int begin_transaction(OCISvcCtx *svc);
int commit(OCISvcCtx *svc);
int rollback(OCISvcCtx *svc);

// ---- events for the host (events.cpp) ----
bool listening();
void emit(const Event &event);
Event session_event(Event::Kind kind, const OCISvcCtx *svc, const OCIError *err);
// What the statement (as prepared, UTF-8) changed, its values from binds
// (changes.cpp).
Change statement_change(const std::string &sql, const std::vector<std::pair<std::string, std::string>> &binds);

}  // namespace ocisub

#endif
