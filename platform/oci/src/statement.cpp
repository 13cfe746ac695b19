// Statements: prepare, bind, execute, define and fetch. Preparing only takes
// the text, as the vendor's client does; the database sees the statement at
// its execution, through the session's cache of prepared statements keyed by
// text, so a statement issued again with other values is not parsed again.
// A query's rows are read whole at its execution, which gives the scrollable
// cursor its row positions and leaves no lock held between fetches.
//
// A transfer issues the same insert once per row, so a statement handle
// prepared again with the text it holds keeps what it knew of it (the
// translation, the placeholder names, where the session's cache keeps it),
// and its bind and define entries are reused rather than made anew.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ocisub.hpp"

using namespace ocisub;

namespace {

OCIStmt *live_stmt(const void *p) {
    return static_cast<OCIStmt *>(live_handle(p, OCI_HTYPE_STMT));
}
OCIError *live_error(const void *p) {
    return static_cast<OCIError *>(live_handle(p, OCI_HTYPE_ERROR));
}

void forget_result(OCIStmt *st) {
    st->executed = false;
    st->column_count = 0;
    st->rows.clear();
    st->position = 0;
    st->row_count = 0;
}

void forget_entries(OCIStmt *st) {
    st->bind_count = 0;
    st->define_count = 0;
    std::fill(st->bind_at.begin(), st->bind_at.end(), 0);
    st->scrollable = false;
    forget_result(st);
}

void forget_text(OCIStmt *st) {
    st->kind = StmtKind::none;
    st->text.reset();
    st->bind_at.clear();
}

// The placeholder names of the handle's text ([0] unused), none while no
// statement of the text has run.
inline const std::vector<std::string> &names_of(const OCIStmt *st) {
    static const std::vector<std::string> none;
    return st->text ? st->text->names : none;
}

bool only_blanks(const char *s) {
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    return *s == '\0';
}

// Oracle takes one statement without a terminator; a ";" is refused there,
// so it is refused here too rather than found out on a site.
sword cached_statement(OCISvcCtx *svc, const std::string &sql, OCIError *err, const Prepared **out) {
    auto it = svc->cache.find(sql);
    if (it != svc->cache.end()) {
        *out = &it->second;
        return OCI_SUCCESS;
    }
    sqlite3_stmt *s = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(svc->db, sql.c_str(), static_cast<int>(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &s,
                           &tail) != SQLITE_OK)
        return fail_sqlite(err, svc->db);
    if (!s) return fail(err, "ORA-24373: invalid length specified for statement");
    if (!only_blanks(tail) || sql.find_last_not_of(" \t\r\n") == sql.find_last_of(';')) {
        sqlite3_finalize(s);
        return fail(err, "ORA-00911: invalid character");
    }
    Prepared prepared{s, {""}};
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
        const char *name = sqlite3_bind_parameter_name(s, i);
        prepared.names.push_back(name ? name : "");
    }
    *out = &svc->cache.emplace(sql, std::move(prepared)).first->second;
    return OCI_SUCCESS;
}

// The statement of this session, found once per connection and text (a
// connection's generation is its own: no other connection had it).
sword statement_of(OCISvcCtx *svc, OCIStmt *st, OCIError *err, const Prepared **out) {
    Translation &text = *st->text;
    if (text.prepared && text.prepared_generation == svc->generation) {
        *out = text.prepared;
        return OCI_SUCCESS;
    }
    sword status = cached_statement(svc, text.sql, err, out);
    if (status != OCI_SUCCESS) return status;
    text.prepared = *out;
    text.prepared_generation = svc->generation;
    if (text.names.empty()) text.names = (*out)->names;
    return OCI_SUCCESS;
}

// The empty text is NULL on Oracle. ASCII texts are bound in place: they
// read the same in both code pages and the caller's buffer outlives the
// execution. A text whose zero SQLite sees is not copied again by the
// functions and checks that read it.
int bind_converted(OCIEnv *env, sqlite3_stmt *s, int index, const char *value, size_t len, bool terminated,
                   std::string *converted) {
    to_database(env->codec, value, len, converted);
    return sqlite3_bind_text(s, index, converted->c_str(), terminated ? -1 : static_cast<int>(converted->size()),
                             SQLITE_STATIC);
}

int bind_text(OCIEnv *env, sqlite3_stmt *s, int index, const char *value, size_t len, bool terminated,
              std::string *converted) {
    if (len == 0) return sqlite3_bind_null(s, index);
    if (is_ascii(value, len))
        return sqlite3_bind_text(s, index, value, terminated ? -1 : static_cast<int>(len), SQLITE_STATIC);
    return bind_converted(env, s, index, value, len, terminated, converted);
}

// A converted text stays in its bind entry until the next execution binds
// again, so SQLite need not copy it.
// The length of a zero-terminated text of at most max bytes, and whether
// it is ASCII, in one pass over it.
size_t scan_text(const char *value, size_t max, bool *ascii) {
    unsigned char high = 0;
    size_t len = 0;
    for (; len < max && value[len]; ++len) high |= static_cast<unsigned char>(value[len]);
    *ascii = high < 0x80;
    return len;
}

int bind_value(OCIEnv *env, sqlite3_stmt *s, int index, OCIBind &b) {
    if (b.indicator && *b.indicator == -1) return sqlite3_bind_null(s, index);
    const char *value = static_cast<const char *>(b.value);
    switch (b.type) {
    case SQLT_INT:
        return b.size == 8 ? sqlite3_bind_int64(s, index, *static_cast<const sqlite3_int64 *>(b.value))
                           : sqlite3_bind_int(s, index, *static_cast<const sb4 *>(b.value));
    case SQLT_STR: {  // the size counts the terminating zero
        bool ascii = false;
        size_t len = scan_text(value, static_cast<size_t>(b.size) - 1, &ascii);
        bool terminated = value[len] == '\0';
        if (len == 0) return sqlite3_bind_null(s, index);
        if (ascii) return sqlite3_bind_text(s, index, value, terminated ? -1 : static_cast<int>(len), SQLITE_STATIC);
        return bind_converted(env, s, index, value, len, terminated, &b.converted);
    }
    default:
        return bind_text(env, s, index, value, b.length ? *b.length : static_cast<size_t>(b.size), false, &b.converted);
    }
}

// Placeholders mostly appear in the order of their numbers, which SQLite
// also numbers them by, so the guess is tried first.
// Placeholder names are a few bytes: compared in place.
inline bool same_text(const std::string &known, const char *name, size_t len) {
    if (known.size() != len) return false;
    for (size_t i = 0; i < len; ++i)
        if (known[i] != name[i]) return false;
    return true;
}

inline int parameter_index(const std::vector<std::string> &names, const char *name, size_t len, size_t guess) {
    if (guess < names.size() && same_text(names[guess], name, len)) return static_cast<int>(guess);
    for (size_t i = 1; i < names.size(); ++i)
        if (same_text(names[i], name, len)) return static_cast<int>(i);
    return 0;
}

// By position, the n-th placeholder of the statement, counted as SQLite
// counts them: a name used twice is one placeholder.
int bind_index(const OCIBind &b, const std::vector<std::string> &names, size_t guess) {
    if (b.index > 0) return b.index;
    if (b.position > 0) return b.position < names.size() ? static_cast<int>(b.position) : 0;
    return parameter_index(names, b.name.data(), b.name.size(), guess);
}

// Each placeholder must be bound by one entry at least.
sword bind_all(OCIStmt *st, const Prepared &p, OCIError *err, sqlite3 *db) {
    const std::vector<std::string> &names = names_of(st);
    st->bound.assign(names.size(), 0);
    size_t bound = 0;
    for (size_t i = 0; i < st->bind_count; ++i) {
        OCIBind &b = *st->binds[i];
        int index = bind_index(b, names, i + 1);
        if (index == 0) return fail(err, "ORA-01036: illegal variable name/number");
        if (bind_value(st->env, p.stmt, index, b) != SQLITE_OK) return fail_sqlite(err, db);
        unsigned char &mark = st->bound[static_cast<size_t>(index)];
        bound += mark == 0;
        mark = 1;
    }
    if (bound + 1 < names.size()) return fail(err, "ORA-01008: not all variables bound");
    return OCI_SUCCESS;
}

sword read_rows(OCIStmt *st, sqlite3_stmt *s, OCIError *err, OCISvcCtx *svc) {
    int columns = sqlite3_column_count(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::vector<Cell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const unsigned char *text = sqlite3_column_text(s, c);
            row[static_cast<size_t>(c)] = {text == nullptr, text ? reinterpret_cast<const char *>(text) : ""};
        }
        st->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return fail_sqlite(err, svc->db, svc->rules);
    st->column_count = columns;
    return OCI_SUCCESS;
}

sword run_change(OCIStmt *st, sqlite3_stmt *s, OCIError *err, OCISvcCtx *svc) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) return fail_sqlite(err, svc->db, svc->rules);
    st->row_count = static_cast<ub4>(sqlite3_changes(svc->db));
    return OCI_SUCCESS;
}

// The first change of a session opens its transaction; queries do not,
// unless they take a sequence's next value, which is kept at once.
sword run_statement(OCISvcCtx *svc, OCIStmt *st, ub4 iters, OCIError *err) {
    const Prepared *p = nullptr;
    sword status = statement_of(svc, st, err, &p);
    if (status != OCI_SUCCESS) return status;
    sqlite3_stmt *s = p->stmt;
    bool query = sqlite3_column_count(s) > 0;
    if (!query && iters == 0) return fail(err, "ORA-24333: zero iteration count");
    status = bind_all(st, *p, err, svc->db);
    bool writes = st->takes_sequence || !sqlite3_stmt_readonly(s);
    bool own_transaction = query && st->takes_sequence && sqlite3_get_autocommit(svc->db);
    if (status == OCI_SUCCESS && writes && sqlite3_get_autocommit(svc->db) && begin_transaction(svc) != SQLITE_OK)
        status = fail_sqlite(err, svc->db);
    svc->rules->last_length = -1;
    if (status == OCI_SUCCESS) status = query ? read_rows(st, s, err, svc) : run_change(st, s, err, svc);
    // The bindings stay: the next execution binds every placeholder again
    // before it steps.
    sqlite3_reset(s);
    if (own_transaction && !sqlite3_get_autocommit(svc->db)) {
        int rc = status == OCI_SUCCESS ? commit(svc) : rollback(svc);
        if (rc != SQLITE_OK && status == OCI_SUCCESS) status = fail_sqlite(err, svc->db);
    }
    return status;
}

sword end_transaction(OCISvcCtx *svc, StmtKind kind, OCIError *err) {
    int rc = kind == StmtKind::commit ? commit(svc) : rollback(svc);
    return rc == SQLITE_OK ? OCI_SUCCESS : fail_sqlite(err, svc->db);
}

sword copy_text(OCIEnv *env, const Cell &cell, const OCIDefine &d, OCIError *err) {
    char *buffer = static_cast<char *>(d.value);
    std::string &client = env->scratch;
    to_client(env->codec, cell.text.data(), cell.text.size(), &client);
    size_t n = client_prefix_length(client, static_cast<size_t>(d.size) - 1);
    std::memcpy(buffer, client.data(), n);
    buffer[n] = '\0';
    if (d.length) *d.length = static_cast<ub2>(n);
    if (d.indicator) *d.indicator = n < client.size() ? static_cast<sb2>(client.size()) : 0;
    if (n == client.size()) return OCI_SUCCESS;
    fail(err, "ORA-01406: fetched column value was truncated");
    return OCI_SUCCESS_WITH_INFO;
}

sword copy_integer(const Cell &cell, const OCIDefine &d, OCIError *err) {
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(cell.text.c_str(), &end, 10);
    if (errno != 0 || end == cell.text.c_str() || *end != '\0') return fail(err, "ORA-01722: invalid number");
    if (d.size == 8)
        *static_cast<sqlite3_int64 *>(d.value) = v;
    else
        *static_cast<sb4 *>(d.value) = static_cast<sb4>(v);
    if (d.indicator) *d.indicator = 0;
    return OCI_SUCCESS;
}

// A NULL leaves an empty text (or 0) and indicator -1; without an
// indicator to say so, the fetch fails as Oracle's does.
sword copy_cell(OCIEnv *env, const Cell &cell, const OCIDefine &d, OCIError *err) {
    if (cell.null) {
        if (d.type == SQLT_STR) *static_cast<char *>(d.value) = '\0';
        if (d.length) *d.length = 0;
        if (!d.indicator) return fail(err, "ORA-01405: fetched column value is NULL");
        *d.indicator = -1;
        return OCI_SUCCESS;
    }
    return d.type == SQLT_STR ? copy_text(env, cell, d, err) : copy_integer(cell, d, err);
}

// Every define is filled, also past a failing one, as the vendor's client
// fills the row before it reports.
sword fill_defines(OCIStmt *st, const std::vector<Cell> &row, OCIError *err) {
    sword status = OCI_SUCCESS;
    std::string failure;
    for (size_t i = 0; i < st->define_count; ++i) {
        const OCIDefine &d = st->defines[i];
        if (d.position > row.size()) return fail(err, "ORA-01007: variable not in select list");
        sword s = copy_cell(st->env, row[d.position - 1], d, err);
        if (s == OCI_ERROR && failure.empty()) failure = err->text;
        if (s != OCI_SUCCESS && status != OCI_ERROR) status = s;
    }
    if (status == OCI_ERROR) fail(err, failure);
    return status;
}

bool target_row(const OCIStmt *st, ub2 orientation, sb4 offset, long *target) {
    long last = static_cast<long>(st->rows.size());
    switch (orientation) {
    case OCI_DEFAULT:
    case OCI_FETCH_NEXT: *target = st->position + 1; return true;
    case OCI_FETCH_FIRST: *target = 1; return st->scrollable;
    case OCI_FETCH_LAST: *target = last; return st->scrollable;
    case OCI_FETCH_PRIOR: *target = st->position - 1; return st->scrollable;
    case OCI_FETCH_CURRENT: *target = st->position; return st->scrollable;
    case OCI_FETCH_ABSOLUTE: *target = offset; return st->scrollable;
    case OCI_FETCH_RELATIVE: *target = st->position + offset; return st->scrollable;
    default: return false;
    }
}

// The row count of a query is the furthest row fetched, so after the last
// row it is the number of rows.
sword fetch_row(OCIStmt *st, ub2 orientation, sb4 offset, OCIError *err) {
    long target = 0;
    if (!target_row(st, orientation, offset, &target)) return fail(err, "ORA-24391: invalid fetch operation");
    if (target < 1 || target > static_cast<long>(st->rows.size())) return OCI_NO_DATA;
    st->position = target;
    if (static_cast<ub4>(target) > st->row_count) st->row_count = static_cast<ub4>(target);
    return fill_defines(st, st->rows[static_cast<size_t>(target - 1)], err);
}

// A bound value as the database will see it, for the host's events.
std::string bound_text(OCIEnv *env, const OCIBind &b) {
    if (b.indicator && *b.indicator == -1) return "NULL";
    const char *value = static_cast<const char *>(b.value);
    size_t len = 0;
    switch (b.type) {
    case SQLT_INT:
        return std::to_string(b.size == 8 ? *static_cast<const sqlite3_int64 *>(b.value)
                                          : *static_cast<const sb4 *>(b.value));
    case SQLT_STR: len = strnlen(value, static_cast<size_t>(b.size) - 1); break;
    default: len = b.length ? *b.length : static_cast<size_t>(b.size); break;
    }
    if (len == 0) return "NULL";
    std::string utf8;
    to_database(env->codec, value, len, &utf8);
    return utf8;
}

// A bind by position is told by its placeholder's name where the statement
// has one.
std::string placeholder_of(const OCIStmt *st, const OCIBind &b) {
    if (b.position == 0) return b.name;
    const std::vector<std::string> &names = names_of(st);
    if (b.position < names.size()) return names[b.position];
    return ":" + std::to_string(b.position);
}

void emit_execution(const OCISvcCtx *svc, const OCIStmt *st, const OCIError *err) {
    Event::Kind kind = st->kind == StmtKind::commit     ? Event::Kind::commit
                       : st->kind == StmtKind::rollback ? Event::Kind::rollback
                                                        : Event::Kind::statement;
    Event e = session_event(kind, svc, err);
    if (kind == Event::Kind::statement) {
        e.sql = st->text->prepared_sql;
        for (size_t i = 0; i < st->bind_count; ++i)
            e.binds.emplace_back(placeholder_of(st, *st->binds[i]), bound_text(st->env, *st->binds[i]));
        e.rows = st->column_count > 0 ? static_cast<long>(st->rows.size()) : static_cast<long>(st->row_count);
        if (e.error.empty()) e.change = statement_change(e.sql, e.binds);
    }
    emit(e);
}

inline OCIBind *new_bind_entry(OCIStmt *st) {
    if (st->bind_count == st->binds.size()) st->binds.push_back(std::make_unique<OCIBind>());
    return st->binds[st->bind_count++].get();
}

// The entry a bind fills: the one of its placeholder when bound before in
// this statement (a bind again replaces it), else a new one. Once the
// statement's names are known, the placeholder's number finds it.
inline OCIBind *bind_entry(OCIStmt *st, const char *name, size_t name_len, ub4 position, int *index_out) {
    *index_out = 0;
    const std::vector<std::string> &names = names_of(st);
    if (!names.empty()) {
        int index = position ? (position < names.size() ? static_cast<int>(position) : 0)
                             : parameter_index(names, name, name_len, st->bind_count + 1);
        if (index == 0) return new_bind_entry(st);
        *index_out = index;
        if (st->bind_at.size() != names.size()) st->bind_at.assign(names.size(), 0);
        size_t &slot = st->bind_at[static_cast<size_t>(index)];
        if (slot != 0) return st->binds[slot - 1].get();
        slot = st->bind_count + 1;
        return new_bind_entry(st);
    }
    for (size_t i = 0; i < st->bind_count; ++i) {
        OCIBind &b = *st->binds[i];
        if (position ? b.position == position : b.position == 0 && same_text(b.name, name, name_len)) return &b;
    }
    return new_bind_entry(st);
}

bool known_bind_type(ub2 dty, sb4 value_sz) {
    return (dty == SQLT_INT && (value_sz == 4 || value_sz == 8)) ||
           ((dty == SQLT_STR || dty == SQLT_CHR) && value_sz > 0);
}

// A statement prepared again is mostly bound again as it was the last time,
// placeholder after placeholder, and a run's texts number their
// placeholders alike (":1", ":2", ...): the entry the same call filled the
// last time holds a placeholder number that is taken without a search once
// the text's names confirm it. Anything else (a placeholder bound twice,
// another order, a new name, a text whose names are not known yet) takes
// bind_entry.
inline OCIBind *entry_bound_as_before(OCIStmt *st, const char *name, size_t name_len) {
    const std::vector<std::string> &names = names_of(st);
    if (st->bind_count >= st->binds.size() || names.empty()) return nullptr;
    OCIBind *b = st->binds[st->bind_count].get();
    if (b->position != 0 || b->index <= 0 || static_cast<size_t>(b->index) >= names.size() ||
        !same_text(b->name, name, name_len) || !same_text(names[static_cast<size_t>(b->index)], name, name_len))
        return nullptr;
    if (st->bind_at.size() != names.size()) st->bind_at.assign(names.size(), 0);
    size_t &slot = st->bind_at[static_cast<size_t>(b->index)];
    if (slot != 0) return nullptr;
    slot = ++st->bind_count;
    return b;
}

// The checks of a bind's value, by name or by position; a failing one
// leaves its record in err.
inline sword check_bind_value(OCIError *err, void *valuep, sb4 value_sz, ub2 dty, ub4 maxarr_len) {
    if (!known_bind_type(dty, value_sz) || !valuep || maxarr_len != 0)
        return fail(err, "ORA-01460: unimplemented or unreasonable conversion requested");
    return OCI_SUCCESS;
}

inline void fill_bind(OCIBind *b, void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp) {
    b->value = valuep;
    b->size = value_sz;
    b->type = dty;
    b->indicator = static_cast<sb2 *>(indp);
    b->length = alenp;
}

inline sword bind_by_name(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, const char *name, size_t name_len,
                          void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub4 maxarr_len) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err || !bindp) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!name || name_len == 0 || name[0] != ':') return fail(err, "ORA-01036: illegal variable name/number");
    if (check_bind_value(err, valuep, value_sz, dty, maxarr_len) != OCI_SUCCESS) return OCI_ERROR;
    OCIBind *b = entry_bound_as_before(st, name, name_len);
    if (!b) {
        int index = 0;
        b = bind_entry(st, name, name_len, 0, &index);
        if (!same_text(b->name, name, name_len))  // an entry reused by the same statement has it
            b->name.assign(name, name_len);
        b->position = 0;
        b->index = index;
    }
    fill_bind(b, valuep, value_sz, dty, indp, alenp);
    *bindp = b;
    return OCI_SUCCESS;
}

sword bind_by_position(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, ub4 position, void *valuep, sb4 value_sz,
                       ub2 dty, void *indp, ub2 *alenp, ub4 maxarr_len) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err || !bindp) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (check_bind_value(err, valuep, value_sz, dty, maxarr_len) != OCI_SUCCESS) return OCI_ERROR;
    int index = 0;
    OCIBind *b = bind_entry(st, nullptr, 0, position, &index);
    b->name.clear();
    b->position = position;
    b->index = index;
    fill_bind(b, valuep, value_sz, dty, indp, alenp);
    *bindp = b;
    return OCI_SUCCESS;
}

// The caller's text converted, classified and translated, once per text
// the environment has seen.
std::shared_ptr<Translation> translation_of(OCIEnv *env, std::string_view text) {
    auto known = env->translations.find(text);
    if (known != env->translations.end()) return known->second;
    if (env->translations.size() >= OCIEnv::TRANSLATIONS_KEPT) env->translations.clear();
    auto t = std::make_shared<Translation>();
    t->client_sql.assign(text.data(), text.size());
    to_database(env->codec, text.data(), text.size(), &t->sql);
    t->kind = statement_kind(t->sql);
    if (t->kind != StmtKind::none) {
        t->prepared_sql = t->sql;
        statement_type(t->sql, &t->statement_type, &t->function_code);
        t->takes_sequence = translate_statement(&t->sql);
    }
    return env->translations.emplace(std::string(text), t).first->second;
}

// Prepares st with the caller's text; the same text again keeps what the
// handle knew of it.
sword prepare(OCIStmt *st, OCIError *err, const OraText *stmt, ub4 stmt_len) {
    forget_entries(st);
    if (!stmt || stmt_len == 0) {
        forget_text(st);
        return fail(err, "ORA-24373: invalid length specified for statement");
    }
    const char *text = reinterpret_cast<const char *>(stmt);
    if (st->kind != StmtKind::none && st->text->client_sql.size() == stmt_len &&
        std::memcmp(st->text->client_sql.data(), text, stmt_len) == 0)
        return OCI_SUCCESS;
    forget_text(st);
    std::shared_ptr<Translation> t = translation_of(st->env, std::string_view(text, stmt_len));
    if (t->kind == StmtKind::none) return fail(err, "ORA-24373: invalid length specified for statement");
    st->kind = t->kind;
    st->statement_type = t->statement_type;
    st->function_code = t->function_code;
    st->takes_sequence = t->takes_sequence;
    st->text = std::move(t);
    return OCI_SUCCESS;
}

}  // namespace

sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt, ub4 stmt_len, ub4 language, ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    return prepare(st, err, stmt, stmt_len);
}

// The statement handle comes from the session's environment. Keys tag
// statements of the vendor's client cache; here the session caches by
// text, so a key is taken and needs no lookup.
sword OCIStmtPrepare2(OCISvcCtx *svchp, OCIStmt **stmthp, OCIError *errhp, const OraText *stmttext, ub4 stmt_len,
                      const OraText *key, ub4 keylen, ub4 language, ub4 mode) {
    auto *svc = static_cast<OCISvcCtx *>(live_handle(svchp, OCI_HTYPE_SVCCTX));
    OCIError *err = live_error(errhp);
    if (!svc || !err || !stmthp) return OCI_INVALID_HANDLE;
    clear_error(err);
    *stmthp = nullptr;
    auto st = std::make_unique<OCIStmt>(svc->env);
    sword status = prepare(st.get(), err, stmttext, stmt_len);
    if (status != OCI_SUCCESS) return status;
    *stmthp = st.release();
    register_handle(*stmthp);
    return OCI_SUCCESS;
}

sword OCIStmtRelease(OCIStmt *stmthp, OCIError *errhp, const OraText *key, ub4 keylen, ub4 mode) {
    OCIStmt *st = live_stmt(stmthp);
    OCIError *err = live_error(errhp);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    free_handle(st);
    return OCI_SUCCESS;
}

// The placeholder is matched at execution, where the statement is parsed;
// binding a name again replaces its earlier binding.
sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, const OraText *placeholder, sb4 placeh_len,
                    void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp, ub2 *rcodep, ub4 maxarr_len,
                    ub4 *curelep, ub4 mode) {
    return bind_by_name(stmtp, bindp, errhp, reinterpret_cast<const char *>(placeholder),
                        placeh_len > 0 ? static_cast<size_t>(placeh_len) : 0, valuep, value_sz, dty, indp, alenp,
                        maxarr_len);
}

sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, ub4 position, void *valuep, sb4 value_sz, ub2 dty,
                   void *indp, ub2 *alenp, ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode) {
    if (position == 0) {
        OCIError *err = live_error(errhp);
        if (!err || !live_stmt(stmtp)) return OCI_INVALID_HANDLE;
        clear_error(err);
        return fail(err, "ORA-01036: illegal variable name/number");
    }
    return bind_by_position(stmtp, bindp, errhp, position, valuep, value_sz, dty, indp, alenp, maxarr_len);
}

sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp, ub4 iters, ub4 rowoff,
                     const OCISnapshot *snap_in, OCISnapshot *snap_out, ub4 mode) {
    auto *svc = static_cast<OCISvcCtx *>(live_handle(svchp, OCI_HTYPE_SVCCTX));
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!svc || !st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!svc->db) return fail(err, "ORA-03114: not connected to ORACLE");
    if (st->kind == StmtKind::none) return fail(err, "ORA-24337: statement handle not prepared");
    forget_result(st);
    sword status = st->kind != StmtKind::sql ? end_transaction(svc, st->kind, err) : run_statement(svc, st, iters, err);
    if (listening()) emit_execution(svc, st, err);
    if (st->kind != StmtKind::sql || status != OCI_SUCCESS) return status;
    st->executed = true;
    st->scrollable = (mode & OCI_STMT_SCROLLABLE_READONLY) != 0;
    if (st->column_count > 0 && iters > 0) return fetch_row(st, OCI_FETCH_NEXT, 0, err);
    return OCI_SUCCESS;
}

sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnp, OCIError *errhp, ub4 position, void *valuep, sb4 value_sz,
                     ub2 dty, void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err || !defnp) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (position == 0) return fail(err, "ORA-01007: variable not in select list");
    bool known_type = (dty == SQLT_INT && (value_sz == 4 || value_sz == 8)) || (dty == SQLT_STR && value_sz > 0);
    if (!known_type || !valuep) return fail(err, "ORA-01460: unimplemented or unreasonable conversion requested");
    OCIDefine *d = nullptr;
    for (size_t i = 0; i < st->define_count; ++i)
        if (st->defines[i].position == position) d = &st->defines[i];
    if (!d) {
        if (st->define_count == st->defines.size()) st->defines.emplace_back();
        d = &st->defines[st->define_count++];
    }
    *d = {position, valuep, value_sz, dty, static_cast<sb2 *>(indp), rlenp};
    *defnp = d;
    return OCI_SUCCESS;
}

// One row per call.
sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset, ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!st->executed || st->column_count == 0) return fail(err, "ORA-24338: statement handle not executed");
    if (nrows != 1) return fail(err, "ORA-03001: unimplemented feature");
    return fetch_row(st, orientation, scrollOffset, err);
}

// The older call moves forward only, also on a scrollable cursor.
sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, ub4 mode) {
    if (orientation != OCI_DEFAULT && orientation != OCI_FETCH_NEXT) {
        OCIError *err = live_error(errhp);
        if (!err || !live_stmt(stmtp)) return OCI_INVALID_HANDLE;
        clear_error(err);
        return fail(err, "ORA-24391: invalid fetch operation");
    }
    return OCIStmtFetch2(stmtp, errhp, nrows, OCI_FETCH_NEXT, 0, mode);
}

namespace {

// Counts are ub4, the statement's type and function code ub2, as the
// vendor gives them.
sword statement_attribute(const OCIStmt *st, void *value, ub4 *sizep, ub4 attribute, OCIError *err) {
    switch (attribute) {
    case OCI_ATTR_PARAM_COUNT:
        if (!st->executed) return fail(err, "ORA-24338: statement handle not executed");
        *static_cast<ub4 *>(value) = static_cast<ub4>(st->column_count);
        break;
    case OCI_ATTR_ROW_COUNT: *static_cast<ub4 *>(value) = st->row_count; break;
    case OCI_ATTR_STMT_TYPE: *static_cast<ub2 *>(value) = st->statement_type; break;
    case OCI_ATTR_SQLFNCODE: *static_cast<ub2 *>(value) = st->function_code; break;
    default: return fail(err, "ORA-24315: illegal attribute type");
    }
    bool narrow = attribute == OCI_ATTR_STMT_TYPE || attribute == OCI_ATTR_SQLFNCODE;
    if (sizep) *sizep = narrow ? sizeof(ub2) : sizeof(ub4);
    return OCI_SUCCESS;
}

}  // namespace

sword OCIAttrGet(const void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 *sizep, ub4 attrtype, OCIError *errhp) {
    OCIError *err = live_error(errhp);
    OCIStmt *st = trghndltyp == OCI_HTYPE_STMT ? live_stmt(trgthndlp) : nullptr;
    if (!err || !st || !attributep) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (st->kind == StmtKind::none && (attrtype == OCI_ATTR_STMT_TYPE || attrtype == OCI_ATTR_SQLFNCODE))
        return fail(err, "ORA-24337: statement handle not prepared");
    return statement_attribute(st, attributep, sizep, attrtype, err);
}
