// Statements: prepare, bind, execute, define and fetch. Preparing only takes
// the text, as the vendor's client does; the database sees the statement at
// its execution, through the session's cache of prepared statements keyed by
// text, so a statement issued again with other values is not parsed again.
// A query's rows are read whole at its execution, which gives the scrollable
// cursor its row positions and leaves no lock held between fetches.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ocisub.hpp"

using namespace ocisub;

namespace {

OCIStmt *live_stmt(const void *p) { return static_cast<OCIStmt *>(live_handle(p, OCI_HTYPE_STMT)); }
OCIError *live_error(const void *p) { return static_cast<OCIError *>(live_handle(p, OCI_HTYPE_ERROR)); }

void forget_result(OCIStmt *st) {
    st->executed = false;
    st->column_count = 0;
    st->rows.clear();
    st->position = 0;
    st->row_count = 0;
}

void forget_statement(OCIStmt *st) {
    st->kind = StmtKind::none;
    st->sql.clear();
    st->prepared_sql.clear();
    st->binds.clear();
    st->defines.clear();
    st->scrollable = false;
    forget_result(st);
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
    if (sqlite3_prepare_v3(svc->db, sql.c_str(), static_cast<int>(sql.size()) + 1,
                           SQLITE_PREPARE_PERSISTENT, &s, &tail) != SQLITE_OK)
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

// The empty text is NULL on Oracle. ASCII texts are bound in place: they
// read the same in both code pages and the caller's buffer outlives the
// execution.
int bind_text(OCIEnv *env, sqlite3_stmt *s, int index, const char *value, size_t len) {
    if (len == 0) return sqlite3_bind_null(s, index);
    if (is_ascii(value, len)) return sqlite3_bind_text(s, index, value, static_cast<int>(len), SQLITE_STATIC);
    to_database(env->codec, value, len, &env->scratch);
    return sqlite3_bind_text(s, index, env->scratch.data(), static_cast<int>(env->scratch.size()), SQLITE_TRANSIENT);
}

int bind_value(OCIEnv *env, sqlite3_stmt *s, int index, const OCIBind &b) {
    if (b.indicator && *b.indicator == -1) return sqlite3_bind_null(s, index);
    const char *value = static_cast<const char *>(b.value);
    switch (b.type) {
        case SQLT_INT:
            return b.size == 8 ? sqlite3_bind_int64(s, index, *static_cast<const sqlite3_int64 *>(b.value))
                               : sqlite3_bind_int(s, index, *static_cast<const sb4 *>(b.value));
        case SQLT_STR:  // the size counts the terminating zero
            return bind_text(env, s, index, value, strnlen(value, static_cast<size_t>(b.size) - 1));
        default: return bind_text(env, s, index, value, b.length ? *b.length : static_cast<size_t>(b.size));
    }
}

// Placeholders mostly appear in the order of their numbers, which SQLite
// also numbers them by, so the guess is tried first.
int parameter_index(const Prepared &p, const std::string &name, size_t guess) {
    if (guess < p.names.size() && p.names[guess] == name) return static_cast<int>(guess);
    for (size_t i = 1; i < p.names.size(); ++i)
        if (p.names[i] == name) return static_cast<int>(i);
    return 0;
}

sword bind_all(OCIStmt *st, const Prepared &p, OCIError *err, sqlite3 *db) {
    std::vector<bool> bound(p.names.size(), false);
    size_t guess = 0;
    for (const OCIBind &b : st->binds) {
        int index = parameter_index(p, b.name, ++guess);
        if (index == 0) return fail(err, "ORA-01036: illegal variable name/number");
        if (bind_value(st->env, p.stmt, index, b) != SQLITE_OK) return fail_sqlite(err, db);
        bound[static_cast<size_t>(index)] = true;
    }
    for (size_t i = 1; i < bound.size(); ++i)
        if (!bound[i]) return fail(err, "ORA-01008: not all variables bound");
    return OCI_SUCCESS;
}

sword read_rows(OCIStmt *st, sqlite3_stmt *s, OCIError *err, sqlite3 *db) {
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
    if (rc != SQLITE_DONE) return fail_sqlite(err, db);
    st->column_count = columns;
    return OCI_SUCCESS;
}

sword run_change(OCIStmt *st, sqlite3_stmt *s, OCIError *err, sqlite3 *db) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return fail_sqlite(err, db);
    st->row_count = static_cast<ub4>(sqlite3_changes(db));
    return OCI_SUCCESS;
}

// The first change of a session opens its transaction; queries do not.
sword run_statement(OCISvcCtx *svc, OCIStmt *st, ub4 iters, OCIError *err) {
    const Prepared *p = nullptr;
    sword status = cached_statement(svc, st->sql, err, &p);
    if (status != OCI_SUCCESS) return status;
    sqlite3_stmt *s = p->stmt;
    bool query = sqlite3_column_count(s) > 0;
    if (!query && iters == 0) return fail(err, "ORA-24333: zero iteration count");
    status = bind_all(st, *p, err, svc->db);
    if (status == OCI_SUCCESS && !sqlite3_stmt_readonly(s) && sqlite3_get_autocommit(svc->db) &&
        sqlite3_exec(svc->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        status = fail_sqlite(err, svc->db);
    if (status == OCI_SUCCESS) status = query ? read_rows(st, s, err, svc->db) : run_change(st, s, err, svc->db);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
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

// A NULL leaves an empty text (or 0) and indicator -1.
sword copy_cell(OCIEnv *env, const Cell &cell, const OCIDefine &d, OCIError *err) {
    if (cell.null) {
        if (d.type == SQLT_STR) *static_cast<char *>(d.value) = '\0';
        if (d.length) *d.length = 0;
        if (d.indicator) *d.indicator = -1;
        return OCI_SUCCESS;
    }
    return d.type == SQLT_STR ? copy_text(env, cell, d, err) : copy_integer(cell, d, err);
}

sword fill_defines(OCIStmt *st, const std::vector<Cell> &row, OCIError *err) {
    sword status = OCI_SUCCESS;
    for (const OCIDefine &d : st->defines) {
        if (d.position > row.size()) return fail(err, "ORA-01007: variable not in select list");
        sword s = copy_cell(st->env, row[d.position - 1], d, err);
        if (s == OCI_ERROR) return s;
        if (s == OCI_SUCCESS_WITH_INFO) status = s;
    }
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

void emit_execution(const OCISvcCtx *svc, const OCIStmt *st, const OCIError *err) {
    Event::Kind kind = st->kind == StmtKind::commit     ? Event::Kind::commit
                       : st->kind == StmtKind::rollback ? Event::Kind::rollback
                                                        : Event::Kind::statement;
    Event e = session_event(kind, svc, err);
    if (kind == Event::Kind::statement) {
        e.sql = st->prepared_sql;
        for (const OCIBind &b : st->binds) e.binds.emplace_back(b.name, bound_text(st->env, b));
        e.rows = st->column_count > 0 ? static_cast<long>(st->rows.size()) : static_cast<long>(st->row_count);
    }
    emit(e);
}

// Compared inline: a statement binds a few dozen names, each against all
// bound before it.
bool same_name(const std::string &bound, const char *name, size_t len) {
    return bound.size() == len && bound.back() == name[len - 1] && std::memcmp(bound.data(), name, len) == 0;
}

}  // namespace

sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt, ub4 stmt_len, ub4 language,
                     ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    forget_statement(st);
    if (!stmt || stmt_len == 0) return fail(err, "ORA-24373: invalid length specified for statement");
    to_database(st->env->codec, reinterpret_cast<const char *>(stmt), stmt_len, &st->sql);
    st->kind = statement_kind(st->sql);
    if (st->kind == StmtKind::none) return fail(err, "ORA-24373: invalid length specified for statement");
    st->prepared_sql = st->sql;
    translate_statement(&st->sql);
    return OCI_SUCCESS;
}

// The placeholder is matched at execution, where the statement is parsed;
// binding a name again replaces its earlier binding.
sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, const OraText *placeholder,
                    sb4 placeh_len, void *valuep, sb4 value_sz, ub2 dty, void *indp, ub2 *alenp,
                    ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err || !bindp) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!placeholder || placeh_len <= 0 || placeholder[0] != ':')
        return fail(err, "ORA-01036: illegal variable name/number");
    bool known_type = (dty == SQLT_INT && (value_sz == 4 || value_sz == 8)) ||
                      ((dty == SQLT_STR || dty == SQLT_CHR) && value_sz > 0);
    if (!known_type || !valuep || maxarr_len != 0)
        return fail(err, "ORA-01460: unimplemented or unreasonable conversion requested");
    const char *name = reinterpret_cast<const char *>(placeholder);
    const size_t name_len = static_cast<size_t>(placeh_len);
    OCIBind *b = nullptr;
    for (OCIBind &existing : st->binds)
        if (same_name(existing.name, name, name_len)) b = &existing;
    if (!b) b = &st->binds.emplace_back();
    *b = {std::string(name, name_len), valuep, value_sz, dty, static_cast<sb2 *>(indp), alenp};
    *bindp = b;
    return OCI_SUCCESS;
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

sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnp, OCIError *errhp, ub4 position, void *valuep,
                     sb4 value_sz, ub2 dty, void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err || !defnp) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (position == 0) return fail(err, "ORA-01007: variable not in select list");
    bool known_type = (dty == SQLT_INT && (value_sz == 4 || value_sz == 8)) || (dty == SQLT_STR && value_sz > 0);
    if (!known_type || !valuep) return fail(err, "ORA-01460: unimplemented or unreasonable conversion requested");
    OCIDefine *d = nullptr;
    for (OCIDefine &existing : st->defines)
        if (existing.position == position) d = &existing;
    if (!d) d = &st->defines.emplace_back();
    *d = {position, valuep, value_sz, dty, static_cast<sb2 *>(indp), rlenp};
    *defnp = d;
    return OCI_SUCCESS;
}

// One row per call.
sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset,
                    ub4 mode) {
    OCIStmt *st = live_stmt(stmtp);
    OCIError *err = live_error(errhp);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (!st->executed || st->column_count == 0) return fail(err, "ORA-24338: statement handle not executed");
    if (nrows != 1) return fail(err, "ORA-03001: unimplemented feature");
    return fetch_row(st, orientation, scrollOffset, err);
}

sword OCIAttrGet(const void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 *sizep, ub4 attrtype,
                 OCIError *errhp) {
    OCIError *err = live_error(errhp);
    OCIStmt *st = trghndltyp == OCI_HTYPE_STMT ? live_stmt(trgthndlp) : nullptr;
    if (!err || !st || !attributep) return OCI_INVALID_HANDLE;
    clear_error(err);
    if (attrtype != OCI_ATTR_ROW_COUNT && attrtype != OCI_ATTR_PARAM_COUNT)
        return fail(err, "ORA-24315: illegal attribute type");
    if (attrtype == OCI_ATTR_PARAM_COUNT && !st->executed)
        return fail(err, "ORA-24338: statement handle not executed");
    *static_cast<ub4 *>(attributep) =
        attrtype == OCI_ATTR_ROW_COUNT ? st->row_count : static_cast<ub4>(st->column_count);
    if (sizep) *sizep = sizeof(ub4);
    return OCI_SUCCESS;
}
