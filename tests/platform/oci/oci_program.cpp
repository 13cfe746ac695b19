// An ordinary client program, written as one is written against the
// vendor's client: only oci.h, the database reached by its connect
// identifier (through the names file, since no host registers it here).
//
//   oci_program write IDENTIFIER USER PASSWORD PREFIX ROWS ROWS_PER_COMMIT
//     attaches a server, begins a session and inserts ROWS rows into
//     ERP_BOM_INFO_TABLE (P_NUMBER PREFIX, PART_NUMBER PREFIX-0001 ...,
//     BATCH_ID a batch number) bound by position, in transactions of
//     ROWS_PER_COMMIT rows, each with a batch number of its own, taken
//     before its first row and printed as "batch N".
//   oci_program read IDENTIFIER USER PASSWORD PREFIX
//     logs on with OCILogon2 and prints the rows of PREFIX, one
//     "PART_NUMBER BATCH_ID" a line, in order.
//
// Exits 0, or 1 with the failing call and its ORA text on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <oci.h>

namespace {

// Inserts rows in batches or prints them back through OCI, as the command line asks. main creates
// this environment and the error handle, then calls write or read, and both rely on these two
// globals through alloc and check. A failing call ends the process inside check, so the code after
// it can count on success.
OCIEnv *env = nullptr;
// Null until main has allocated it, which itself goes through alloc, so check has to work without
// it.
OCIError *err = nullptr;

const OraText *ora(const char *s) {
    return reinterpret_cast<const OraText *>(s);
}
ub4 length_of(const char *s) {
    return static_cast<ub4>(std::strlen(s));
}

// Anything but OCI_SUCCESS ends the program, OCI_SUCCESS_WITH_INFO included. Without an error
// handle the text stays empty and only the call and its status are printed.
void check(sword status, const char *call) {
    if (status == OCI_SUCCESS) return;
    OraText text[512] = {0};
    sb4 code = 0;
    if (err) OCIErrorGet(err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
    std::fprintf(stderr, "%s: %d %s\n", call, static_cast<int>(status), reinterpret_cast<char *>(text));
    std::exit(1);
}

// The handles are children of env and are not freed one by one; freeing env in main releases them.
void *alloc(ub4 type) {
    void *handle = nullptr;
    check(OCIHandleAlloc(env, &handle, type, 0, nullptr), "OCIHandleAlloc");
    return handle;
}

// SELECT batch_id_sequence.NEXTVAL, with the statement from OCIStmtPrepare2.
int next_batch(OCISvcCtx *svc) {
    const char *sql = "SELECT batch_id_sequence.NEXTVAL FROM DUAL";
    OCIStmt *stmt = nullptr;
    check(OCIStmtPrepare2(svc, &stmt, err, ora(sql), length_of(sql), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
          "OCIStmtPrepare2");
    ub2 type = 0;
    check(OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err), "OCIAttrGet");
    // Passing OCI_ERROR by hand uses the normal exit path for a wrong answer from a call that
    // succeeded.
    if (type != OCI_STMT_SELECT) check(OCI_ERROR, "OCI_ATTR_STMT_TYPE");
    int batch = 0;
    OCIDefine *define = nullptr;
    // Zero iterations run the query without fetching, so the output variable can still be defined
    // afterwards, before the fetch.
    check(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), "OCIStmtExecute");
    check(OCIDefineByPos(stmt, &define, err, 1, &batch, sizeof batch, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
          "OCIDefineByPos");
    check(OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), "OCIStmtFetch");
    // A statement from OCIStmtPrepare2 is given back with OCIStmtRelease, not with OCIHandleFree.
    check(OCIStmtRelease(stmt, err, nullptr, 0, OCI_DEFAULT), "OCIStmtRelease");
    return batch;
}

int write(const char *identifier, const char *user, const char *password, const char *prefix, int rows,
          int rows_per_commit) {
    auto *server = static_cast<OCIServer *>(alloc(OCI_HTYPE_SERVER));
    auto *svc = static_cast<OCISvcCtx *>(alloc(OCI_HTYPE_SVCCTX));
    auto *session = static_cast<OCISession *>(alloc(OCI_HTYPE_SESSION));
    check(OCIServerAttach(server, err, ora(identifier), static_cast<sb4>(length_of(identifier)), OCI_DEFAULT),
          "OCIServerAttach");
    // The service context must know its server before the session can begin on it.
    check(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, err), "OCIAttrSet server");
    check(OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char *>(user), length_of(user), OCI_ATTR_USERNAME, err),
          "OCIAttrSet user");
    check(OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char *>(password), length_of(password), OCI_ATTR_PASSWORD,
                     err),
          "OCIAttrSet password");
    check(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), "OCISessionBegin");
    // Done after the session has begun; the statements run through svc then belong to this
    // session.
    check(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, err), "OCIAttrSet session");

    // Lives outside the loop, because the rows of one transaction share the number.
    char batch[16];
    auto *stmt = static_cast<OCIStmt *>(alloc(OCI_HTYPE_STMT));
    const char *sql = "INSERT INTO ERP_BOM_INFO_TABLE (P_NUMBER, PART_NUMBER, BATCH_ID) VALUES (:1, :2, :3)";
    char part[64];
    for (int i = 1; i <= rows; ++i) {
        // Opens a batch at the first row of each transaction. With 5 rows, 2 per commit, that is
        // rows 1, 3 and 5. With 1 per commit the remainder is always 0, never 1, hence the second
        // condition.
        if (i % rows_per_commit == 1 || rows_per_commit == 1) {
            std::snprintf(batch, sizeof batch, "%d", next_batch(svc));
            std::printf("batch %s\n", batch);
        }
        // Four padded digits keep the text order equal to the row order up to row 9999, which the
        // ORDER BY in read depends on.
        std::snprintf(part, sizeof part, "%s-%04d", prefix, i);
        OCIBind *bind = nullptr;
        // Prepared again for each row on the same handle, so the three binds are made again too.
        check(OCIStmtPrepare(stmt, err, ora(sql), length_of(sql), OCI_NTV_SYNTAX, OCI_DEFAULT), "OCIStmtPrepare");
        // SQLT_STR values end with a null, and the length counts it.
        check(OCIBindByPos(stmt, &bind, err, 1, const_cast<char *>(prefix), static_cast<sb4>(length_of(prefix) + 1),
                           SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              "OCIBindByPos 1");
        check(OCIBindByPos(stmt, &bind, err, 2, part, sizeof part, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              "OCIBindByPos 2");
        check(OCIBindByPos(stmt, &bind, err, 3, batch, sizeof batch, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              "OCIBindByPos 3");
        // One iteration inserts one row; a query would pass 0 here.
        check(OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), "OCIStmtExecute");
        // The second condition commits a short last transaction: with 5 rows, 2 per commit, the
        // commits follow rows 2, 4 and 5.
        if (i % rows_per_commit == 0 || i == rows) check(OCITransCommit(svc, err, OCI_DEFAULT), "OCITransCommit");
    }
    // The session ends before its server connection is detached.
    check(OCISessionEnd(svc, err, session, OCI_DEFAULT), "OCISessionEnd");
    check(OCIServerDetach(server, err, OCI_DEFAULT), "OCIServerDetach");
    return 0;
}

// OCILogon2 connects and opens the session in one call and supplies svc, so OCILogoff closes both.
// The rest is one query with a bound prefix.
int read(const char *identifier, const char *user, const char *password, const char *prefix) {
    OCISvcCtx *svc = nullptr;
    check(OCILogon2(env, err, &svc, ora(user), length_of(user), ora(password), length_of(password), ora(identifier),
                    length_of(identifier), OCI_DEFAULT),
          "OCILogon2");
    auto *stmt = static_cast<OCIStmt *>(alloc(OCI_HTYPE_STMT));
    const char *sql = "SELECT PART_NUMBER, BATCH_ID FROM ERP_BOM_INFO_TABLE WHERE P_NUMBER = :1 ORDER BY 1";
    check(OCIStmtPrepare(stmt, err, ora(sql), length_of(sql), OCI_NTV_SYNTAX, OCI_DEFAULT), "OCIStmtPrepare");
    OCIBind *bind = nullptr;
    check(OCIBindByPos(stmt, &bind, err, 1, const_cast<char *>(prefix), static_cast<sb4>(length_of(prefix) + 1),
                       SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
          "OCIBindByPos");
    check(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), "OCIStmtExecute");
    // Each fetch writes its row into these two buffers, so a row must be printed before the next
    // fetch.
    char part[64] = {0};
    char batch[16] = {0};
    OCIDefine *define = nullptr;
    check(OCIDefineByPos(stmt, &define, err, 1, part, sizeof part, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT),
          "OCIDefineByPos 1");
    check(OCIDefineByPos(stmt, &define, err, 2, batch, sizeof batch, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT),
          "OCIDefineByPos 2");
    sword status;
    while ((status = OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT)) == OCI_SUCCESS)
        std::printf("%s %s\n", part, batch);
    // OCI_NO_DATA is the normal end of the rows. Any other status is not OCI_SUCCESS either, so
    // check reports it and exits.
    if (status != OCI_NO_DATA) check(status, "OCIStmtFetch");
    check(OCILogoff(svc, err), "OCILogoff");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name: write needs seven arguments after it and read five. Wrong
    // usage returns 2, apart from the 1 of a failed call.
    if (!(mode == "write" && argc == 8) && !(mode == "read" && argc == 6)) {
        std::fprintf(stderr, "usage: oci_program write|read IDENTIFIER USER PASSWORD PREFIX [ROWS ROWS_PER_COMMIT]\n");
        return 2;
    }
    check(OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), "OCIEnvCreate");
    // Needs env, so it comes after OCIEnvCreate; from here on check can print the ORA text.
    err = static_cast<OCIError *>(alloc(OCI_HTYPE_ERROR));
    int status = mode == "write" ? write(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]), std::atoi(argv[7]))
                                 : read(argv[2], argv[3], argv[4], argv[5]);
    check(OCIHandleFree(env, OCI_HTYPE_ENV), "OCIHandleFree");
    return status;
}
