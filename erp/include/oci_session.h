// oci_session.h: the one database session of the ERP transfer and the
// operations the transfer handlers run on it: log on, run a statement with
// text values, run a query and take its rows as texts, log off.
//
// Written against the Oracle client's C interface only, so the same layer
// links against the vendor's client on a site. Each operation answers 0 or
// -1 and reports on the console itself; the caller decides what a failure
// means. Not safe for two runs at once: the session is process-wide.
#ifndef OCI_SESSION_H
#define OCI_SESSION_H

#include <string>
#include <vector>

#include <oci.h>

enum {
    OCI_VALUE_INTS = 100,
    OCI_VALUE_TEXTS = 500,
    OCI_VALUE_TEXT_SIZE = 500,
    OCI_CELL_SIZE = 1000,
    OCI_ERROR_TEXT_SIZE = 100
};

// The process-wide session record; open is set by a successful oci_connect
// and cleared by oci_quit. p_server and p_session are allocated and freed
// only: the logon makes its own behind p_svc.
struct oci_handle {
    OCIEnv *p_env;
    OCIError *p_err;
    OCISvcCtx *p_svc;
    OCIServer *p_server;
    OCISession *p_session;
    OCIStmt *p_sql;
    void *p_handle;  // the last bind or define of the current statement
    bool open;
};

extern oci_handle ociHandle;

// A query's input values and output columns. Inputs take the placeholders
// ":1", ":2", ... integers first, then texts.
struct oci_value_set {
    int int_values[OCI_VALUE_INTS];
    int int_count;
    char text_values[OCI_VALUE_TEXTS][OCI_VALUE_TEXT_SIZE];
    int text_count;
};

int oci_init_handles();
// Makes the handles and logs on; a failed attempt releases what it made.
int oci_connect(const char *user, const char *password, const char *database);
int oci_prepare_query(const char *sql, oci_value_set *outputs, oci_value_set *inputs);

// Hands back a table of *rows_out + 1 rows, each of *columns_out + 1 cells
// of OCI_CELL_SIZE bytes; the entries past the last are NULL. The caller
// owns the table and releases it with oci_free_table. No rows: *table_out
// is NULL.
int oci_query(const char *sql, int *columns_out, int *rows_out, char ****table_out);
void oci_free_table(char ***table);

// The values fill the placeholders ":1", ":2", ... in order. Nothing is
// committed here.
int oci_execute(const char *sql, const std::vector<std::string> &values);
int oci_execute(const char *sql, const std::string *values, size_t count);
// The same with the values where the caller keeps them: nothing is copied.
int oci_execute(const char *sql, const std::string *const *values, size_t count);

// Rolls back what is not committed, then logs off and releases the handles.
void oci_quit();

#endif
