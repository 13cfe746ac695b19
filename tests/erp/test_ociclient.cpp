// The database client substitute through the client's C interface: logon
// and accounts, the Oracle behaviour the session layer depends on (dates,
// sequences, NULL for the empty text, transactions, the scrollable cursor,
// error texts) and the code page conversion. Host-side: GBK bytes are
// written as escapes here.
#include <fstream>
#include <iterator>
#include <vector>

#include <oci.h>
#include <ocisub/events.hpp>
#include <ocisub/handles.hpp>

#include "staging_fixture.hpp"

namespace {

// Changes the pointer type and copies nothing, so the result is valid only as long as the string.
// A temporary argument lasts until the end of the full call expression, which is enough for calls
// that read the text at once.
const OraText *ora(const std::string &s) { return reinterpret_cast<const OraText *>(s.c_str()); }

// Holds one set of client handles for a test. SetUp makes the environment, error and statement
// handles, and logon fills in svc. Statements without rows go through execute; queries go through
// execute_query and then fetch, or through select, which does both. These helpers share the one
// statement handle, so preparing a new text replaces the previous statement and its cursor.
class Client : public StagingDatabase {
protected:
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIStmt *stmt = nullptr;

    // The environment comes first because the other two handles are allocated from it. The service
    // context is left to logon, so that tests can also exercise refused logons.
    void SetUp() override {
        StagingDatabase::SetUp();
        ASSERT_EQ(OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&stmt), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    }

    void TearDown() override {
        // Freeing the environment releases the handles that belong to it, so err, stmt and svc are
        // not freed one by one. The check covers a test that has already freed it and set env to
        // null, and a SetUp that stopped early.
        if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
        StagingDatabase::TearDown();
    }

    // Returns the raw status, so a test can expect a refusal. The overload without arguments is
    // for tests that need a working session.
    sword logon(const std::string &u, const std::string &p, const std::string &database) {
        return OCILogon(env, err, &svc, ora(u), static_cast<ub4>(u.size()), ora(p), static_cast<ub4>(p.size()),
                        ora(database), static_cast<ub4>(database.size()));
    }

    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    void logon() { ASSERT_EQ(logon(user, password, identifier), OCI_SUCCESS) << error_text(); }

    // Reads the first error record and returns "" if there is none. size is what the client is
    // told about the buffer, which lets a test ask for a cut text; the buffer itself is fixed, so
    // size must not exceed 512. The scratch variable gives the client somewhere to write the code
    // when the caller does not want it.
    std::string error_text(ub4 size = 512, sb4 *code = nullptr) {
        OraText buffer[512] = {0};
        sb4 scratch = 0;
        if (OCIErrorGet(err, 1, nullptr, code ? code : &scratch, buffer, size, OCI_HTYPE_ERROR) != OCI_SUCCESS)
            return "";
        return reinterpret_cast<char *>(buffer);
    }

    // Value i is bound to the placeholder named i + 1, so values[0] goes to ":1". The loop stops
    // at the first failure and returns that status, leaving its error text in err. The binds keep
    // the addresses of the strings, which the client reads at execution, so values must outlive
    // the execute call; both callers hold it that long.
    sword prepare_and_bind(const std::string &sql, const std::vector<std::string> &values) {
        sword status = OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
        for (size_t i = 0; status == OCI_SUCCESS && i < values.size(); ++i) {
            std::string name = ":" + std::to_string(i + 1);
            OCIBind *bind = nullptr;
            // SQLT_STR means a null-terminated text, so the length passed includes the terminator.
            // For the empty text it is 1. The const_cast is acceptable because these are input
            // binds, which the client reads and does not write.
            status = OCIBindByName(stmt, &bind, err, ora(name), static_cast<sb4>(name.size()),
                                   const_cast<char *>(values[i].c_str()), static_cast<sb4>(values[i].size() + 1),
                                   SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        }
        return status;
    }

    // Runs a statement that returns no rows; "" when it succeeded, else the
    // error text.
    std::string execute(const std::string &sql, const std::vector<std::string> &values = {}) {
        sword status = prepare_and_bind(sql, values);
        // The count of 1 runs the statement once. For a query it would also ask for a first row,
        // which is why execute_query passes 0.
        if (status == OCI_SUCCESS) status = OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        return status == OCI_SUCCESS ? "" : error_text();
    }

    // The column is defined to write here, and it is a member because the fetches come after
    // execute_query has returned. It holds a single text, so a test must look at it before the
    // next successful fetch.
    char cell[256] = {0};
    sb2 indicator = 0;

    // Runs the query without fetching, then ties its first column to cell and indicator. mode
    // decides whether the cursor can scroll. Further columns are not defined, so these helpers can
    // show only the first one.
    sword execute_query(const std::string &sql, const std::vector<std::string> &values, ub4 mode) {
        sword status = prepare_and_bind(sql, values);
        if (status == OCI_SUCCESS) status = OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, mode);
        OCIDefine *define = nullptr;
        if (status == OCI_SUCCESS)
            status = OCIDefineByPos(stmt, &define, err, 1, cell, sizeof cell, SQLT_STR, &indicator, nullptr, nullptr,
                                    OCI_DEFAULT);
        return status;
    }

    sword fetch(ub2 orientation, sb4 offset = 0) { return OCIStmtFetch2(stmt, err, 1, orientation, offset, OCI_DEFAULT); }

    // The first column of the first row: its text, "<null>", or the error.
    std::string select(const std::string &sql, const std::vector<std::string> &values = {}) {
        sword status = execute_query(sql, values, OCI_DEFAULT);
        if (status == OCI_SUCCESS) status = fetch(OCI_FETCH_NEXT);
        // No data is a status of its own and not an error, so it is sorted out before error_text
        // is asked.
        if (status == OCI_NO_DATA) return "<no row>";
        if (status != OCI_SUCCESS) return error_text();
        // The indicator is looked at first because -1 is how the client marks a NULL; the
        // characters in cell mean nothing then.
        return indicator == -1 ? "<null>" : cell;
    }

    // For a changing statement this is the number of rows changed. For a query it is how far the
    // fetches have come, not the size of the result.
    ub4 row_count() {
        ub4 count = 0;
        EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, err), OCI_SUCCESS);
        return count;
    }
};

TEST_F(Client, LogonChecksTheAccountAndResolvesTheIdentifier) {
    ocisub::register_connect_identifier(identifier + "_missing", dir + "/missing.db");
    struct Case {
        std::string user;
        std::string password;
        std::string database;
        sb4 code;
    };
    // "_missing" was registered above but points to a file that does not exist, so it resolves and
    // then fails with 12541. "_unknown" was not registered and already fails to resolve, with
    // 12154. As in the session tests, a wrong password and an unknown user share one code.
    const Case cases[] = {
        {user, password, identifier, 0},
        {"ERP_USER", password, identifier, 0},
        {user, "pa55word", identifier, 1017},
        {"nobody", password, identifier, 1017},
        {user, password, identifier + "_unknown", 12154},
        {user, password, identifier + "_missing", 12541},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user + "/" + c.password + "@" + c.database);
        sword status = logon(c.user, c.password, c.database);
        // Starting from 0 lets a successful logon match its expected code even if the client has
        // no error to report.
        sb4 code = 0;
        std::string text = error_text(512, &code);
        EXPECT_EQ(status, c.code == 0 ? OCI_SUCCESS : OCI_ERROR) << text;
        EXPECT_EQ(code, c.code);
        if (status == OCI_SUCCESS) {
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
        }
    }
}

TEST_F(Client, AccountsKeepOnlySaltedHashes) {
    std::string other = dir + "/other.db";
    std::string error;
    ASSERT_EQ(ocisub::create_staging_database(other, {{"a", "Secret-1"}, {"b", "Secret-1"}}, &error), 0) << error;
    std::ifstream file(other, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Searches the raw bytes of the whole file, so a password left outside the accounts table
    // would be found too.
    EXPECT_EQ(bytes.find("Secret-1"), std::string::npos);
    std::string saved = path;
    // read follows the fixture's path, so the path points to the second database for one query and
    // is put back afterwards. The EXPECT lets the test go on to that line even when the comparison
    // fails.
    path = other;
    // Both accounts have the same password, so two distinct hashes show that the salt takes part
    // in the hash. Without it the first count would be 1.
    EXPECT_EQ(read("SELECT count(DISTINCT PASSWORD_HASH) || ' ' || count(DISTINCT SALT) || ' ' || min(length(SALT)) "
                   "FROM OCISUB_ACCOUNTS"),
              "2 2 16");
    path = saved;
}

TEST_F(Client, CreatingRefusesAFileThatHoldsADatabase) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('kept')");
    std::string error;
    EXPECT_EQ(ocisub::create_staging_database(path, {{"x", "y"}}, &error), -1);
    EXPECT_NE(error.find("already holds a database"), std::string::npos) << error;
    // The refusal has to leave the existing file as it was: the seeded row is still there, and the
    // new account "x" was not added beside the old one.
    EXPECT_EQ(read("SELECT P_NUMBER FROM ERP_BOM_TABLE"), "kept");
    EXPECT_EQ(read("SELECT group_concat(USERNAME) FROM OCISUB_ACCOUNTS"), "ERP_USER");
}

TEST_F(Client, ToDateReadsTheSystemsFormats) {
    logon();
    struct Case {
        const char *text;
        const char *format;
        const char *expected;
    };
    // The first rows are accepted: the separators need not match the format, one-digit fields are
    // allowed, and a missing time means midnight. 2024-02-29 is valid but 2023-02-29 is not. Below
    // that, each out-of-range part has its own error. A letter as separator gives 01861, a word
    // where the year belongs gives 01858, a text that ends before the day gives 01840, and
    // anything after the seconds gives 01830.
    const Case cases[] = {
        {"2024-03-05 08:09:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024/03/05 08:09:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-03-05 08:09:10", "yyyy/MM/dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-3-5 8:9:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-03-05", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 00:00:00"},
        {"2024-02-29 23:59:59", "yyyy-MM-dd HH24:mi:ss", "2024-02-29 23:59:59"},
        {"", "yyyy-MM-dd HH24:mi:ss", "<null>"},
        {"2023-02-29 00:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01847: day of month must be between 1 and last day of month"},
        {"2024-00-05 00:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01843: not a valid month"},
        {"2024-03-05 24:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01850: hour must be between 0 and 23"},
        {"2024-03-05 23:60:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01851: minutes must be between 0 and 59"},
        {"2024-03-05 23:59:60", "yyyy-MM-dd HH24:mi:ss", "ORA-01852: seconds must be between 0 and 59"},
        {"0000-03-05 00:00:00", "yyyy-MM-dd HH24:mi:ss",
         "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"2024x03x05", "yyyy-MM-dd HH24:mi:ss", "ORA-01861: literal does not match format string"},
        {"March 2024", "yyyy-MM-dd HH24:mi:ss",
         "ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"2024-03", "yyyy-MM-dd HH24:mi:ss", "ORA-01840: input value not long enough for date format"},
        {"2024-03-05 08:09:10 CET", "yyyy-MM-dd HH24:mi:ss",
         "ORA-01830: date format picture ends before converting entire input string"},
        {"2024-03-05", "yyyy-MON-dd", "ORA-01821: date format not recognized"},
    };
    // The format becomes part of the SQL text while the date is bound, so the format can vary per
    // case. The result is written with dashes whichever format read it.
    for (const Case &c : cases)
        EXPECT_EQ(select(std::string("SELECT TO_DATE(:1, '") + c.format + "') FROM DUAL", {c.text}), c.expected)
            << c.text << " as " << c.format;
}

TEST_F(Client, LogoffCommitsWhileAnEndWithoutLogoffRollsBack) {
    struct Case {
        bool logoff;
        const char *rows;
    };
    for (const Case &c : {Case{true, "1"}, Case{false, "0"}}) {
        // The first case leaves a committed row behind, so the table is emptied before each case;
        // otherwise the second would count that row.
        seed("DELETE FROM ERP_BOM_TABLE");
        logon();
        ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES (:1)", {"P"}), "");
        if (c.logoff) {
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
        } else {
            // Ends the session without a logoff. The error and statement handles go with the
            // environment, so all three are made anew; otherwise TearDown would free an
            // environment that no longer exists.
            OCIHandleFree(env, OCI_HTYPE_ENV);
            ASSERT_EQ(OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
            ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
            ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&stmt), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
        }
        EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), c.rows) << (c.logoff ? "logoff" : "released");
    }
}

TEST_F(Client, ChangesShowToOthersAfterCommitAndRollbackUndoesThem) {
    logon();
    // The placeholder :1 occurs twice but is bound once by name, so both rows receive "A" and two
    // rows are counted.
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, '0'), (:1, '0')", {"A"}), "");
    EXPECT_EQ(row_count(), 2u);
    // read does not see the session's open transaction, so the count stays 0 until the commit.
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "0");
    ASSERT_EQ(execute("commit"), "");
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "2");
    ASSERT_EQ(execute("UPDATE ERP_BOM_TABLE SET STATUS = :1", {"4"}), "");
    // The rollback call undoes the update. The ROLLBACK statement after it finds nothing open and
    // still succeeds, and both rows keep the status "0" they were committed with.
    ASSERT_EQ(OCITransRollback(svc, err, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(execute("ROLLBACK"), "");
    EXPECT_EQ(read("SELECT group_concat(STATUS) FROM ERP_BOM_TABLE"), "0,0");
}

TEST_F(Client, ScrollableCursorMovesAsAskedAndCountsTheFurthestRow) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('a'), ('b'), ('c')");
    logon();
    ASSERT_EQ(execute_query("SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1", {}, OCI_STMT_SCROLLABLE_READONLY),
              OCI_SUCCESS);
    struct Step {
        ub2 orientation;
        sb4 offset;
        sword status;
        const char *value;
        ub4 rows;
    };
    // The row count is already 3 after the jump to the last row and stays there, because moving
    // back does not lower it. Absolute 3 lands on c, relative -1 then on b, and current reads b
    // again without moving. The last step runs past the end: it gives no data and cell still holds
    // the "c" of the fetch before.
    const Step steps[] = {
        {OCI_FETCH_LAST, 0, OCI_SUCCESS, "c", 3},      {OCI_FETCH_FIRST, 0, OCI_SUCCESS, "a", 3},
        {OCI_FETCH_NEXT, 0, OCI_SUCCESS, "b", 3},      {OCI_FETCH_PRIOR, 0, OCI_SUCCESS, "a", 3},
        {OCI_FETCH_ABSOLUTE, 3, OCI_SUCCESS, "c", 3},  {OCI_FETCH_RELATIVE, -1, OCI_SUCCESS, "b", 3},
        {OCI_FETCH_CURRENT, 0, OCI_SUCCESS, "b", 3},   {OCI_FETCH_NEXT, 0, OCI_SUCCESS, "c", 3},
        {OCI_FETCH_NEXT, 0, OCI_NO_DATA, "c", 3},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(fetch(s.orientation, s.offset), s.status) << s.orientation;
        EXPECT_STREQ(cell, s.value) << s.orientation;
        EXPECT_EQ(row_count(), s.rows) << s.orientation;
    }

    // The same query without the scrollable mode can only go forward. The first fetch counts 1
    // row, and the jump to the last one is refused.
    ASSERT_EQ(execute_query("SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1", {}, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(fetch(OCI_FETCH_NEXT), OCI_SUCCESS);
    EXPECT_EQ(row_count(), 1u);
    EXPECT_EQ(fetch(OCI_FETCH_LAST), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-24391: invalid fetch operation");
}

TEST_F(Client, TheEmptyTextBindsAsNull) {
    logon();
    // The text "" turns into NULL on binding, but a single space remains a real text.
    EXPECT_EQ(select("SELECT :1 IS NULL FROM DUAL", {""}), "1");
    EXPECT_EQ(select("SELECT :1 IS NULL FROM DUAL", {" "}), "0");
}

// NEXTVAL is read as Oracle reads it: after a sequence name, in any letter
// case, never inside a quoted text.
TEST_F(Client, NextvalIsTakenOnlyWhereOracleTakesIt) {
    logon();
    EXPECT_EQ(select("SELECT Batch_Id_Sequence.nextval FROM DUAL"), "1");
    // The quoted name comes back as plain text and draws no number, which is why the next query
    // still gets 2. NEXTVALUE is a longer word and not a use of the sequence, so it is reported as
    // an unknown column, in upper case.
    EXPECT_EQ(select("SELECT 'batch_id_sequence.NEXTVAL' FROM DUAL"), "batch_id_sequence.NEXTVAL");
    EXPECT_EQ(select("SELECT batch_id_sequence.NEXTVAL FROM DUAL -- batch_id_sequence.NEXTVAL"), "2");
    EXPECT_EQ(select("SELECT batch_id_sequence.NEXTVALUE FROM DUAL"), "ORA-00904: \"BATCH_ID_SEQUENCE.NEXTVALUE\": invalid identifier");
}

TEST_F(Client, StatementErrorsUseOracleWording) {
    logon();
    struct Case {
        std::string sql;
        std::vector<std::string> values;
        const char *error;
    };
    // The limit of 4 counts characters, not bytes: four Chinese characters take eight bytes in GBK
    // and are accepted, while a fifth is refused just like "12345". Text put straight into a date
    // column must fit the expected form exactly, so the slashes that TO_DATE accepts above fail
    // here. A value too few and a value too many have different errors.
    const Case cases[] = {
        {"SELECT * FROM NO_SUCH_TABLE", {}, "ORA-00942: table or view does not exist"},
        {"SELECT nope FROM DUAL", {}, "ORA-00904: \"NOPE\": invalid identifier"},
        {"SELEC 1 FROM DUAL", {}, "ORA-00900: invalid SQL statement"},
        {"SELECT 1 FROM DUAL;", {}, "ORA-00911: invalid character"},
        {"SELECT 1 FROM DUAL; DELETE FROM ERP_BOM_TABLE", {}, "ORA-00911: invalid character"},
        {"SELECT :1, :2 FROM DUAL", {"x"}, "ORA-01008: not all variables bound"},
        {"SELECT 1 FROM DUAL", {"x"}, "ORA-01036: illegal variable name/number"},
        {"SELECT no_such_sequence.NEXTVAL FROM DUAL", {}, "ORA-02289: sequence does not exist"},
        {"INSERT INTO ERP_BOM_TABLE (VALID_DATE) VALUES (:1)", {"2024/03/05 08:09:10"},
         "ORA-01861: literal does not match format string"},
        {"INSERT INTO ERP_BOM_TABLE (STATUS) VALUES (:1)", {"12345"},
         "ORA-12899: value too large for column \"ERP_BOM_TABLE\".\"STATUS\" (maximum: 4)"},
        {"INSERT INTO ERP_BOM_TABLE (STATUS) VALUES (:1)", {"\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4"}, ""},
        {"INSERT INTO ERP_BOM_TABLE (STATUS) VALUES (:1)", {"\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0"},
         "ORA-12899: value too large for column \"ERP_BOM_TABLE\".\"STATUS\" (maximum: 4)"},
    };
    // execute gives "" on success, so the accepted case runs through the same comparison. The
    // failure may come from preparing, binding or running; the first one is what gets reported.
    for (const Case &c : cases) EXPECT_EQ(execute(c.sql, c.values), c.error) << c.sql;
}

// "ORA-00904: \"" is 12 bytes; the next character takes two.
TEST_F(Client, ErrorTextsAreCutWithoutSplittingACharacter) {
    logon();
    ASSERT_NE(execute("SELECT \xd6\xd0\xce\xc4 FROM DUAL"), "");
    struct Case {
        ub4 size;
        std::string text;
    };
    // One byte of each size goes to the terminator. Size 12 leaves 11 bytes and loses the quote.
    // Size 14 leaves 13, where only half of the next character would fit, so that character is
    // dropped whole. Size 15 leaves 14 and takes it in full. Reading the error does not use it up,
    // so one failure serves every case.
    const Case cases[] = {
        {12, "ORA-00904: "},
        {14, "ORA-00904: \""},
        {15, "ORA-00904: \"\xd6\xd0"},
        {512, "ORA-00904: \"\xd6\xd0\xce\xc4\": invalid identifier"},
    };
    for (const Case &c : cases) EXPECT_EQ(error_text(c.size), c.text) << c.size;
}

TEST_F(Client, FetchedTextsComeInTheClientsCodePage) {
    // The database holds UTF-8, so the seed is written in it. The literal is split before the b
    // because a hex escape takes in every hex digit that follows, and b is one.
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER) VALUES ('\xe4\xb8\xad\xe6\x96\x87', 'a\xf0\x9f\x98\x80" "b')");
    logon();
    EXPECT_EQ(select("SELECT P_NUMBER FROM ERP_BOM_TABLE"), "\xd6\xd0\xce\xc4");
    // The four-byte character has no place in GBK and comes back as a single question mark, with
    // its neighbours intact.
    EXPECT_EQ(select("SELECT PART_NUMBER FROM ERP_BOM_TABLE"), "a?b");
    // Here the conversion also runs the other way: the GBK bind has to become UTF-8 before it can
    // equal the stored text.
    EXPECT_EQ(select("SELECT P_NUMBER FROM ERP_BOM_TABLE WHERE P_NUMBER = :1", {"\xd6\xd0\xce\xc4"}),
              "\xd6\xd0\xce\xc4");
}

TEST_F(Client, HandlesAreCheckedBeforeUseAndReleasedWithTheirEnvironment) {
    std::size_t refused = ocisub::refused_handle_calls();
    OCIStmt *released = stmt;
    ASSERT_EQ(OCIHandleFree(released, OCI_HTYPE_STMT), OCI_SUCCESS);
    // Three misuses follow: a released statement, a live handle of the wrong type, and a second
    // release. Each is answered with an invalid-handle status and adds one to the counter, hence
    // the + 3 below.
    EXPECT_EQ(OCIStmtPrepare(released, err, ora("COMMIT"), 6, OCI_NTV_SYNTAX, OCI_DEFAULT), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIStmtPrepare(reinterpret_cast<OCIStmt *>(err), err, ora("COMMIT"), 6, OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleFree(released, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    EXPECT_EQ(ocisub::refused_handle_calls(), refused + 3);
    logon();
    // The statement was freed above, so the three are the environment, the error handle and the
    // service context made by logon.
    EXPECT_EQ(ocisub::live_handle_count(), 3u);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    // Tells TearDown that there is nothing left to free.
    env = nullptr;
    EXPECT_EQ(ocisub::live_handle_count(), 0u);
}

// The host hears each logon, statement (with its bound values and rows),
// commit and logoff as it happens, and never a password.
TEST_F(Client, EventsTellWhatRanAndNeverThePassword) {
    std::vector<ocisub::Event> events;
    ocisub::set_event_listener([&](const ocisub::Event &e) { events.push_back(e); });
    // The calls from here to the logoff give six events in this order: refused logon, logon,
    // insert, refused insert, commit, logoff. Failed calls are reported too, with their error text
    // filled in. The checks below index the list by that order.
    EXPECT_NE(logon(user, "wrong", identifier), OCI_SUCCESS);
    logon();
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, :2)", {"P\xB2\xE2", ""}), "");
    EXPECT_NE(execute("INSERT INTO NO_SUCH_TABLE (X) VALUES (:1)", {"x"}), "");
    ASSERT_EQ(execute("COMMIT"), "");
    ASSERT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
    // The listener writes into the local vector, so it is taken out before TearDown makes further
    // client calls.
    ocisub::set_event_listener({});

    using Kind = ocisub::Event::Kind;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, Kind::logon);
    EXPECT_NE(events[0].error.find("ORA-01017"), std::string::npos);
    EXPECT_EQ(events[1].kind, Kind::logon);
    EXPECT_EQ(events[1].user, user);
    EXPECT_EQ(events[1].database, identifier);
    EXPECT_EQ(events[1].error, "");
    EXPECT_EQ(events[2].sql, "INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, :2)");
    // The host gets the values as UTF-8, although the client bound them as GBK. The empty text is
    // shown as "NULL", which is how it was stored.
    EXPECT_EQ(events[2].binds, (std::vector<std::pair<std::string, std::string>>{{":1", "P\xE6\xB5\x8B"}, {":2", "NULL"}}));
    EXPECT_EQ(events[2].rows, 1);
    EXPECT_NE(events[3].error, "");
    EXPECT_EQ(events[4].kind, Kind::commit);
    EXPECT_EQ(events[5].kind, Kind::logoff);
    for (const ocisub::Event &e : events) {
        for (const std::string &text : {e.database, e.user, e.sql, e.error}) {
            EXPECT_EQ(text.find(password), std::string::npos);
            EXPECT_EQ(text.find("wrong"), std::string::npos);
        }
    }
    svc = nullptr;
}

}  // namespace
