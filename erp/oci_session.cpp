// The database session of the ERP transfer: one process-wide record of
// client handles and the operations the transfer handlers run on it. Every
// message goes to the console only, worded as the handlers' operators know
// it, "/n" endings included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oci_session.h"

oci_handle ociHandle = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false};

static bool failed(sword status) {
    return status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO;
}

// The first error record of the session, cut to the buffer.
static void fetch_error_text(char text[OCI_ERROR_TEXT_SIZE]) {
    sb4 code = 0;
    std::memset(text, 0, OCI_ERROR_TEXT_SIZE);
    OCIErrorGet(ociHandle.p_err, 1, nullptr, &code, reinterpret_cast<OraText *>(text), OCI_ERROR_TEXT_SIZE,
                OCI_HTYPE_ERROR);
}

static bool alloc_handle(void **handle, ub4 type) {
    return !failed(OCIHandleAlloc(ociHandle.p_env, handle, type, 0, nullptr));
}

int oci_init_handles() {
    if (failed(OCIEnvCreate(&ociHandle.p_env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr))) {
        std::printf("environment create error!\n\n");
        return -1;
    }
    std::printf("environment create success!\n\n");
    if (!alloc_handle(reinterpret_cast<void **>(&ociHandle.p_server), OCI_HTYPE_SERVER)) {
        std::printf("init server handle error!\n\n");
        return -1;
    }
    if (!alloc_handle(reinterpret_cast<void **>(&ociHandle.p_err), OCI_HTYPE_ERROR)) {
        std::printf("init error handle error!\n\n");
        return -1;
    }
    if (!alloc_handle(reinterpret_cast<void **>(&ociHandle.p_session), OCI_HTYPE_SESSION)) {
        std::printf("init session handle error!\n\n");
        return -1;
    }
    if (!alloc_handle(reinterpret_cast<void **>(&ociHandle.p_svc), OCI_HTYPE_SVCCTX)) {
        std::printf("init service context handle error!\n\n");
        return -1;
    }
    if (!alloc_handle(reinterpret_cast<void **>(&ociHandle.p_sql), OCI_HTYPE_STMT)) {
        std::printf("init statement handle error!\n\n");
        return -1;
    }
    std::printf("init handle success!\n\n");
    return 0;
}

static const OraText *ora_text(const char *s) {
    return reinterpret_cast<const OraText *>(s);
}
static ub4 length_of(const char *s) {
    return static_cast<ub4>(std::strlen(s));
}

static void free_handle(void *handle, ub4 type) {
    if (handle) OCIHandleFree(handle, type);
}

// The environment goes last and takes with it whatever else was made from
// it, a service context the logon made included.
static void release_handles() {
    free_handle(ociHandle.p_server, OCI_HTYPE_SERVER);
    free_handle(ociHandle.p_err, OCI_HTYPE_ERROR);
    free_handle(ociHandle.p_session, OCI_HTYPE_SESSION);
    free_handle(ociHandle.p_sql, OCI_HTYPE_STMT);
    free_handle(ociHandle.p_env, OCI_HTYPE_ENV);
    ociHandle = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false};
}

// A connection that fails leaves no session for the caller to quit, so what
// it made is released here: the next run builds its handles anew, and
// those of a refused logon would otherwise stay behind in the process.
int oci_connect(const char *user, const char *password, const char *database) {
    if (oci_init_handles() == -1) {
        release_handles();
        return -1;
    }
    if (failed(OCILogon(ociHandle.p_env, ociHandle.p_err, &ociHandle.p_svc, ora_text(user), length_of(user),
                        ora_text(password), length_of(password), ora_text(database), length_of(database)))) {
        char text[OCI_ERROR_TEXT_SIZE];
        fetch_error_text(text);
        std::printf("Error - %.*s/n", 512, text);
        release_handles();
        return -1;
    }
    std::printf("数据库连接成功!\n\n");
    ociHandle.open = true;
    return 0;
}

static sword prepare(const char *sql) {
    return OCIStmtPrepare(ociHandle.p_sql, ociHandle.p_err, ora_text(sql), length_of(sql), OCI_NTV_SYNTAX, OCI_DEFAULT);
}

// The names ":1", ":2", ... each made once: a run binds thousands of values.
static const std::string &placeholder_name(int position) {
    static std::vector<std::string> names;
    while (names.size() <= static_cast<size_t>(position)) names.push_back(":" + std::to_string(names.size()));
    return names[static_cast<size_t>(position)];
}

static sword bind_by_name(int position, void *value, sb4 size, ub2 type) {
    const std::string &name = placeholder_name(position);
    OCIBind *bind = nullptr;
    sword status =
        OCIBindByName(ociHandle.p_sql, &bind, ociHandle.p_err, ora_text(name.c_str()), static_cast<sb4>(name.size()),
                      value, size, type, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ociHandle.p_handle = bind;
    return status;
}

// A failed bind is not reported here: its placeholder stays unbound, and
// the execution reports that with the database's text. A failed prepare is
// only reported for the same reason.
int oci_execute(const char *sql, const std::vector<std::string> &values) {
    return oci_execute(sql, values.data(), values.size());
}

static void bind_text(int position, const std::string &value) {
    bind_by_name(position, const_cast<char *>(value.c_str()), static_cast<sb4>(value.size() + 1), SQLT_STR);
}

// Prepares, binds through bind_values(), executes: one statement's console
// lines, whichever way the caller holds its values.
template <typename BindValues>
static int execute_statement(const char *sql, BindValues bind_values) {
    if (!ociHandle.open) {
        std::printf("prepare SQL statements error!\n\n");
        std::printf("execute SQL statement Error - %.*s\n", 512, "");
        return -1;
    }
    if (failed(prepare(sql)))
        std::printf("prepare SQL statements error!\n\n");
    else
        std::printf("prepare SQL statements success!\n\n");
    bind_values();
    if (failed(
            OCIStmtExecute(ociHandle.p_svc, ociHandle.p_sql, ociHandle.p_err, 1, 0, nullptr, nullptr, OCI_DEFAULT))) {
        char text[OCI_ERROR_TEXT_SIZE];
        fetch_error_text(text);
        std::printf("execute SQL statement Error - %.*s\n", 512, text);
        return -1;
    }
    std::printf("execute SQL statement success!\n\n");
    return 0;
}

int oci_execute(const char *sql, const std::string *values, size_t count) {
    return execute_statement(sql, [&] {
        for (size_t i = 0; i < count; ++i) bind_text(static_cast<int>(i) + 1, values[i]);
    });
}

int oci_execute(const char *sql, const std::string *const *values, size_t count) {
    return execute_statement(sql, [&] {
        for (size_t i = 0; i < count; ++i) bind_text(static_cast<int>(i) + 1, *values[i]);
    });
}

static int bind_inputs(oci_value_set *inputs) {
    for (int i = 0; i < inputs->int_count; ++i)
        if (failed(bind_by_name(i + 1, &inputs->int_values[i], 4, SQLT_INT))) return -1;
    for (int j = 0; j < inputs->text_count; ++j)
        if (failed(bind_by_name(inputs->int_count + j + 1, inputs->text_values[j], 100, SQLT_STR))) return -1;
    return 0;
}

static sword define_by_pos(int position, void *value, sb4 size, ub2 type) {
    OCIDefine *define = nullptr;
    sword status = OCIDefineByPos(ociHandle.p_sql, &define, ociHandle.p_err, static_cast<ub4>(position), value, size,
                                  type, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ociHandle.p_handle = define;
    return status;
}

// Columns past the value set's text slots are not defined: a query of this
// system selects one column.
static int define_outputs(oci_value_set *outputs, ub4 columns) {
    for (int i = 0; i < outputs->int_count; ++i)
        if (failed(define_by_pos(i + 1, &outputs->int_values[i], 4, SQLT_INT))) return -1;
    for (ub4 k = 0; k < columns && k < OCI_VALUE_TEXTS; ++k)
        if (failed(define_by_pos(static_cast<int>(k) + 1, outputs->text_values[k], OCI_VALUE_TEXT_SIZE, SQLT_STR)))
            return -1;
    return 0;
}

static sword ask_count(ub4 attribute, ub4 *count) {
    return OCIAttrGet(ociHandle.p_sql, OCI_HTYPE_STMT, count, nullptr, attribute, ociHandle.p_err);
}

int oci_prepare_query(const char *sql, oci_value_set *outputs, oci_value_set *inputs) {
    char text[OCI_ERROR_TEXT_SIZE];
    if (!ociHandle.open || failed(prepare(sql))) {
        std::printf("SQL Preparing failed/n");
        return -1;
    }
    if (bind_inputs(inputs) == -1) {
        fetch_error_text(text);
        std::printf("BindByPos Error of ociHandle->p_sql - %.*s\n", 512, text);
        return -1;
    }
    if (failed(OCIStmtExecute(ociHandle.p_svc, ociHandle.p_sql, ociHandle.p_err, 0, 0, nullptr, nullptr,
                              OCI_STMT_SCROLLABLE_READONLY))) {
        fetch_error_text(text);
        std::printf("execute SQL  Error - %.*s\n", 512, text);
        return -1;
    }
    std::printf("execute SQL  success!\n\n");
    ub4 columns = 0;
    if (failed(ask_count(OCI_ATTR_PARAM_COUNT, &columns))) {
        fetch_error_text(text);
        std::printf("Get OCIAttr Error of ociHandle->p_sql - %.*s\n", 512, text);
        return -1;
    }
    if (define_outputs(outputs, columns) == -1) {
        fetch_error_text(text);
        std::printf("DefineByPos Error of ociHandle->p_sql - %.*s\n", 512, text);
        return -1;
    }
    return 0;
}

void oci_free_table(char ***table) {
    if (!table) return;
    for (char ***row = table; *row; ++row) {
        for (char **cell = *row; *cell; ++cell) std::free(*cell);
        std::free(*row);
    }
    std::free(table);
}

static sword fetch(ub2 orientation) {
    return OCIStmtFetch2(ociHandle.p_sql, ociHandle.p_err, 1, orientation, 0, OCI_DEFAULT);
}

// One row of cells copied from the text slots; NULL when memory runs out.
static char **copy_row(const oci_value_set *outputs, int columns) {
    auto **row = static_cast<char **>(std::calloc(static_cast<size_t>(columns) + 1, sizeof(char *)));
    if (!row) return nullptr;
    for (int k = 0; k < columns; ++k) {
        row[k] = static_cast<char *>(std::calloc(OCI_CELL_SIZE, 1));
        if (!row[k]) {
            for (char **cell = row; *cell; ++cell) std::free(*cell);
            std::free(row);
            return nullptr;
        }
        if (k < OCI_VALUE_TEXTS)
            std::memcpy(row[k], outputs->text_values[k], strnlen(outputs->text_values[k], OCI_VALUE_TEXT_SIZE));
    }
    return row;
}

// The row count is the cursor's after a fetch of its last row.
int oci_query(const char *sql, int *columns_out, int *rows_out, char ****table_out) {
    *columns_out = 0;
    *rows_out = 0;
    *table_out = nullptr;
    auto inputs = std::make_unique<oci_value_set>();
    auto outputs = std::make_unique<oci_value_set>();
    if (oci_prepare_query(sql, outputs.get(), inputs.get()) == -1) {
        std::printf("SQL查询失败!\n");
        oci_quit();
        return -1;
    }
    ub4 columns = 0;
    if (!failed(ask_count(OCI_ATTR_PARAM_COUNT, &columns))) *columns_out = static_cast<int>(columns);
    fetch(OCI_FETCH_LAST);
    ub4 rows = 0;
    if (!failed(ask_count(OCI_ATTR_ROW_COUNT, &rows))) *rows_out = static_cast<int>(rows);
    if (*rows_out == 0) return 0;
    fetch(OCI_FETCH_FIRST);
    auto ***table = static_cast<char ***>(std::calloc(static_cast<size_t>(*rows_out) + 1, sizeof(char **)));
    if (!table) return -1;
    for (int r = 0; r < *rows_out; ++r) {
        table[r] = copy_row(outputs.get(), *columns_out);
        if (!table[r]) {
            oci_free_table(table);
            return -1;
        }
        sword status = fetch(OCI_FETCH_NEXT);
        if (status == OCI_NO_DATA || failed(status)) break;
    }
    *table_out = table;
    return 0;
}

// Rolling back first keeps a closed run from leaving its uncommitted rows
// behind: the logoff would commit them. Should the rollback fail, the
// handles are released without a logoff, and the database drops the work
// of a session whose client went away.
void oci_quit() {
    if (ociHandle.open) {
        if (!failed(OCITransRollback(ociHandle.p_svc, ociHandle.p_err, OCI_DEFAULT)))
            OCILogoff(ociHandle.p_svc, ociHandle.p_err);
        release_handles();
    }
    std::printf("Quit success!\n");
}
