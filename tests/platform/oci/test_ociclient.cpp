// The database client substitute through the client's C interface: logon
// and accounts, also through server and session handles, the Oracle
// behaviour the session layer and ordinary programs depend on (dates,
// sequences, NULL for the empty text, column sizes as the database counts
// them, transactions and their locks, the scrollable cursor, binds by
// position, error texts) and the code page conversion. Host-side: GBK bytes
// are written as escapes here.
#if !defined(_WIN32)
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <iconv.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <oci.h>
#include <ocisub/events.hpp>
#include <ocisub/handles.hpp>

#include "staging_fixture.hpp"

namespace {

// The pointer leads into the string's own buffer, so it holds only as long as the string does. A
// temporary made from a literal, as in ora("COMMIT"), lasts to the end of the whole call
// expression, which is enough for one client call but not for a pointer kept after it.
const OraText *ora(const std::string &s) {
    return reinterpret_cast<const OraText *>(s.c_str());
}

// Holds one environment with an error, a service context and a statement handle, which the helpers
// below share. A logon fills svc, then prepare_and_bind, execute and select reuse stmt for one
// text after another, and error_text reads what the last failure left in err. The base class
// brings the database: seed and read work on the file named by path, outside this session, so they
// see its changes only after a commit.
class Client : public StagingDatabase {
protected:
    // The other handles hang from the environment and go when it is freed. A test that frees it
    // itself must make a new one or set this to null, or TearDown would free it a second time.
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    // Set by a logon. log_off takes null to mean that there is no session to end.
    OCISvcCtx *svc = nullptr;
    OCIStmt *stmt = nullptr;

    void SetUp() override {
        StagingDatabase::SetUp();
        // A failed ASSERT here makes GoogleTest skip the test body but still call TearDown, which
        // is why TearDown looks whether env was ever made.
        ASSERT_EQ(OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&stmt), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    }

    void TearDown() override {
        // Takes err, stmt and a service context still logged on with it. A session that ends this
        // way is rolled back, not committed, so a test that wants its rows kept must commit or log
        // off first.
        if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
        StagingDatabase::TearDown();
    }

    // Gives back the raw status and leaves the judgement to the caller, so that tests can try
    // wrong accounts and unknown identifiers. The lengths go along explicitly, one for each text.
    sword logon(const std::string &u, const std::string &p, const std::string &database) {
        return OCILogon(env, err, &svc, ora(u), static_cast<ub4>(u.size()), ora(p), static_cast<ub4>(p.size()),
                        ora(database), static_cast<ub4>(database.size()));
    }

    // The ASSERT returns from this helper alone. A logon that fails marks the test as failed, but
    // the calling test goes on with its next line.
    void logon() { ASSERT_EQ(logon(user, password, identifier), OCI_SUCCESS) << error_text(); }

    // size is what the client is told the buffer holds, so a test can ask for a short text; it may
    // not exceed the 512 bytes really there. The code is handed out only when the caller gives a
    // place for it.
    std::string error_text(ub4 size = 512, sb4 *code = nullptr) {
        OraText buffer[512] = {0};
        sb4 scratch = 0;
        // Asks for the first error record. When there is none the call does not succeed, and the
        // empty text stands for "no error", which the tests compare with.
        if (OCIErrorGet(err, 1, nullptr, code ? code : &scratch, buffer, size, OCI_HTYPE_ERROR) != OCI_SUCCESS)
            return "";
        return reinterpret_cast<char *>(buffer);
    }

    // Prepares the text on the shared handle and binds values[0] to ":1", values[1] to ":2" and so
    // on, stopping at the first call that fails. The binds point into the caller's strings and are
    // read when the statement runs, so values must outlive the execution; execute and select see
    // to that by doing both within one call.
    sword prepare_and_bind(const std::string &sql, const std::vector<std::string> &values) {
        sword status = OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
        for (size_t i = 0; status == OCI_SUCCESS && i < values.size(); ++i) {
            std::string name = ":" + std::to_string(i + 1);
            OCIBind *bind = nullptr;
            // SQLT_STR is text ended by a zero byte, and the size counts that byte: "A" is bound
            // with size 2, the empty text with size 1. The const_cast is there because the
            // interface takes a writable pointer for binds that also give values back; these are
            // input only.
            status = OCIBindByName(stmt, &bind, err, ora(name), static_cast<sb4>(name.size()),
                                   const_cast<char *>(values[i].c_str()), static_cast<sb4>(values[i].size() + 1),
                                   SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        }
        return status;
    }

    // Runs a statement that returns no rows; "" when it succeeded, else the
    // error text.
    std::string execute(const std::string &sql, const std::vector<std::string> &values = {}) {
        // An error of preparing, binding or executing comes back in the same way, so a test need
        // not know at which of these steps the client reports it.
        sword status = prepare_and_bind(sql, values);
        // One iteration runs a change once. Queries go through execute_query instead, which passes
        // 0 so that no row is fetched before a column has its buffer.
        if (status == OCI_SUCCESS) status = OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        return status == OCI_SUCCESS ? "" : error_text();
    }

    // The define of execute_query points here, so each later fetch on the cursor writes into this
    // buffer. A fetch that finds no row leaves the earlier text standing, which the scrollable
    // cursor test relies on.
    char cell[256] = {0};
    // Becomes -1 when the fetched column is NULL. The cell alone could not tell that from an empty
    // text.
    sb2 indicator = 0;

    // Opens a query and ties its first column to cell and indicator without fetching anything.
    // Only then may fetch be called; mode decides whether the cursor can move backwards.
    sword execute_query(const std::string &sql, const std::vector<std::string> &values, ub4 mode) {
        sword status = prepare_and_bind(sql, values);
        if (status == OCI_SUCCESS) status = OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, mode);
        OCIDefine *define = nullptr;
        if (status == OCI_SUCCESS)
            status = OCIDefineByPos(stmt, &define, err, 1, cell, sizeof cell, SQLT_STR, &indicator, nullptr, nullptr,
                                    OCI_DEFAULT);
        return status;
    }

    // Moves the cursor and brings one row. The offset counts for OCI_FETCH_ABSOLUTE, as a row
    // number from 1, and for OCI_FETCH_RELATIVE, as a step that may be negative.
    sword fetch(ub2 orientation, sb4 offset = 0) {
        return OCIStmtFetch2(stmt, err, 1, orientation, offset, OCI_DEFAULT);
    }

    // The first column of the first row: its text, "<null>", or the error.
    std::string select(const std::string &sql, const std::vector<std::string> &values = {}) {
        // Folds every outcome into one text, so that a table of cases can expect a value, a NULL,
        // a missing row or an Oracle error in the same field.
        sword status = execute_query(sql, values, OCI_DEFAULT);
        if (status == OCI_SUCCESS) status = fetch(OCI_FETCH_NEXT);
        // Has to come before the general test, since OCI_NO_DATA is not OCI_SUCCESS either and
        // would otherwise be reported as an error text.
        if (status == OCI_NO_DATA) return "<no row>";
        if (status != OCI_SUCCESS) return error_text();
        return indicator == -1 ? "<null>" : cell;
    }

    // What TO_DATE(text, format) gives, asked one after the other in the
    // session, against each case's expected text.
    struct DateCase {
        // Bound as :1, so it may hold any characters; the empty text arrives as NULL.
        const char *text;
        // Written into the statement between single quotes, so it must not contain one.
        const char *format;
        // Whatever select gives: the date as text, "<null>", or the whole ORA message.
        const char *expected;
    };
    // The array is taken by reference so that its length N is deduced. The cases run in their
    // order on the one statement handle, and a wrong one does not stop those after it.
    template <std::size_t N>
    void expect_dates(const DateCase (&cases)[N]) {
        for (const DateCase &c : cases)
            EXPECT_EQ(select(std::string("SELECT TO_DATE(:1, '") + c.format + "') FROM DUAL", {c.text}), c.expected)
                << c.text << " as " << c.format;
    }

    // For a change this is the number of rows it touched, for a query the furthest row fetched so
    // far. It belongs to the statement last executed on stmt, so it must be asked before the
    // handle takes another text.
    ub4 row_count() {
        ub4 count = 0;
        EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, err), OCI_SUCCESS);
        return count;
    }

    // A further database in the scratch folder, made with options, under
    // an identifier of its own.
    std::string make_database(const std::string &name, const ocisub::DatabaseOptions &options) {
        // The name gives both the file and the identifier: "impatient" makes impatient.db in the
        // scratch folder and the fixture's identifier followed by "_impatient". A test that wants
        // to read the file outside the session sets path to that file itself.
        std::string error;
        std::string file = dir + "/" + name + ".db";
        EXPECT_EQ(ocisub::create_staging_database(file, {{user, password}}, options, &error), 0) << error;
        std::string id = identifier + "_" + name;
        ocisub::register_connect_identifier(id, file);
        return id;
    }

    void log_off() {
        if (svc) {
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
        }
        // Cleared so that a second call does nothing instead of logging off a context that has
        // already ended.
        svc = nullptr;
    }
};

// n times a Chinese character in the client's code page (GBK: 2 bytes;
// AL32UTF8: 3).
std::string chinese(int n) {
    std::string text;
    // These are the client's bytes, not the database's. chinese(6) is 12 bytes here, counts as 18
    // in an AL32UTF8 database with BYTE semantics, as 12 in a ZHS16GBK one, and as 6 where
    // characters are counted.
    for (int i = 0; i < n; ++i) text += "\xd6\xd0";
    return text;
}

// The owner is fixed as ERP_USER, the name under which the fixture's account is stored. Table and
// column are set in as given, so callers write them in capitals as the message does.
std::string too_large(const char *table, const char *column, int actual, int maximum) {
    return std::string("ORA-12899: value too large for column \"ERP_USER\".\"") + table + "\".\"" + column +
           "\" (actual: " + std::to_string(actual) + ", maximum: " + std::to_string(maximum) + ")";
}

TEST_F(Client, LogonChecksTheAccountAndResolvesTheIdentifier) {
    // A registered identifier whose file does not exist. It must fail with 12541, no listener,
    // while a name that resolves to nothing fails with 12154.
    ocisub::register_connect_identifier(identifier + "_missing", dir + "/missing.db");
    struct Case {
        std::string user;
        std::string password;
        std::string database;
        sb4 code;
    };
    // The account name is taken in capitals too, but the password only exactly as it was set. A
    // wrong password and an unknown user give the same code, 1017, so the answer does not tell
    // which of the two was wrong.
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
        // Stays 0 when there is no error record, which is what the cases with a successful logon
        // expect.
        sb4 code = 0;
        std::string text = error_text(512, &code);
        EXPECT_EQ(status, c.code == 0 ? OCI_SUCCESS : OCI_ERROR) << text;
        EXPECT_EQ(code, c.code);
        if (status == OCI_SUCCESS) {
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
        }
    }
    // The host's own check of an account also answers with false, not with an error, when the
    // database file is missing.
    EXPECT_FALSE(ocisub::remember_logon(dir + "/missing.db", user, password));
}

TEST_F(Client, AccountsKeepOnlySaltedHashes) {
    std::string other = dir + "/other.db";
    std::string error;
    // Both accounts get the same password on purpose: their hashes can differ only because their
    // salts do.
    ASSERT_EQ(ocisub::create_staging_database(other, {{"a", "Secret-1"}, {"b", "Secret-1"}}, &error), 0) << error;
    std::ifstream file(other, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Looks through the raw bytes of the whole file, so the password would be found wherever it
    // had been written, not only in the accounts table.
    EXPECT_EQ(bytes.find("Secret-1"), std::string::npos);
    // read opens the file that path names, so path is turned to the other database for this one
    // query and put back after it. The expected "2 2 16" means two hashes, two salts, and a
    // shortest salt of 16 bytes.
    std::string saved = path;
    path = other;
    EXPECT_EQ(read("SELECT count(DISTINCT PASSWORD_HASH) || ' ' || count(DISTINCT SALT) || ' ' || min(length(SALT)) "
                   "FROM OCISUB_ACCOUNTS"),
              "2 2 16");
    path = saved;
}

// An account is hashed with the production work factor unless its maker
// asks for another within the bounds; the logon derives with the stored
// factor, takes only the account's own password under it, and refuses a
// stored factor outside the bounds even with the right password.
TEST_F(Client, AWorkFactorIsTheProductionOneUnlessAskedAndBoundedAtLogon) {
    const struct {
        const char *name;
        int asked;           // 0: not asked
        const char *stored;  // the dictionary's value set afterwards, or null
        // made says whether creating the database succeeds, logs_on whether the right password is
        // then accepted. The two part where a factor was altered after the database was made.
        bool made, logs_on;
    } cases[] = {
        {"production", 0, nullptr, true, true},
        {"least", ocisub::least_password_iterations, nullptr, true, true},
        {"below the least", ocisub::least_password_iterations - 1, nullptr, false, false},
        {"above the most", ocisub::most_password_iterations + 1, nullptr, false, false},
        {"stored below the least", ocisub::least_password_iterations, "999", true, false},
        {"stored zero", ocisub::least_password_iterations, "0", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + "/factor.db";
        // All cases use one file name, and creating refuses a file that already holds a database,
        // so the file of the case before has to go first.
        std::remove(file.c_str());
        ocisub::Account account{user, password};
        // With 0 the account keeps the factor it is constructed with, which the check further down
        // expects to be the production one.
        if (c.asked) account.password_iterations = c.asked;
        std::string error;
        ASSERT_EQ(ocisub::create_staging_database(file, {account}, &error), c.made ? 0 : -1) << error;
        if (!c.made) {
            EXPECT_NE(error.find("iterations"), std::string::npos) << error;
            // A refused factor leaves no database to log on to, so the rest of the round does not
            // apply.
            continue;
        }
        std::string saved = path;
        // Both read and seed work on path, so it points at this case's file until the stored
        // factor has been checked and, where asked, changed.
        path = file;
        EXPECT_EQ(read("SELECT ITERATIONS FROM OCISUB_ACCOUNTS"),
                  std::to_string(c.asked ? c.asked : ocisub::production_password_iterations));
        // Writes past the check made at creation, so that it is the logon that meets a factor
        // outside the bounds.
        if (c.stored) seed(std::string("UPDATE OCISUB_ACCOUNTS SET ITERATIONS = ") + c.stored);
        path = saved;
        // A host's check of the account (to keep its derivation for the
        // runs it forks) holds to the same rules as a logon.
        EXPECT_FALSE(ocisub::remember_logon(file, user, std::string(password) + "x"));
        EXPECT_EQ(ocisub::remember_logon(file, user, password), c.logs_on);
        ocisub::register_connect_identifier("FACTOR", file);
        // Tried after remember_logon took the right password, so a derivation kept from that call
        // must not let a different password in.
        EXPECT_EQ(logon(user, std::string(password) + "x", "FACTOR"), OCI_ERROR);
        EXPECT_EQ(logon(user, password, "FACTOR"), c.logs_on ? OCI_SUCCESS : OCI_ERROR) << error_text();
        // The session has to end before the next round removes the file. Where the logon was
        // refused there is no session, and the reason given must be the ordinary ORA-01017, with
        // no hint at the stored factor.
        if (c.logs_on)
            log_off();
        else
            EXPECT_NE(error_text().find("ORA-01017"), std::string::npos) << error_text();
    }
}

TEST_F(Client, CreatingRefusesAFileThatHoldsADatabase) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('kept')");
    std::string error;
    // The fixture has already made a database at this path. The refusal must leave it as it was:
    // the seeded row is still there, and the account "x" was not added beside ERP_USER.
    EXPECT_EQ(ocisub::create_staging_database(path, {{"x", "y"}}, &error), -1);
    EXPECT_NE(error.find("already holds a database"), std::string::npos) << error;
    EXPECT_EQ(read("SELECT P_NUMBER FROM ERP_BOM_TABLE"), "kept");
    EXPECT_EQ(read("SELECT group_concat(USERNAME) FROM OCISUB_ACCOUNTS"), "ERP_USER");
}

TEST_F(Client, ToDateReadsTheSystemsFormats) {
    logon();
    // "-" and "/" stand for each other, but the letter "x" is no separator. Missing digits and a
    // missing time are filled in, a missing day is not. Day 30 of February gives ORA-01839 because
    // only that month lacks it, while day 32 gives ORA-01847 because no month has it. 2024 is a
    // leap year and 2023 is not, so 29 February passes in one and fails in the other.
    const DateCase cases[] = {
        {"2024-03-05 08:09:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024/03/05 08:09:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-03-05 08:09:10", "yyyy/MM/dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-3-5 8:9:10", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 08:09:10"},
        {"2024-03-05", "yyyy-MM-dd HH24:mi:ss", "2024-03-05 00:00:00"},
        {"2024-02-29 23:59:59", "yyyy-MM-dd HH24:mi:ss", "2024-02-29 23:59:59"},
        {"", "yyyy-MM-dd HH24:mi:ss", "<null>"},
        {"2023-02-29 00:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01839: date not valid for month specified"},
        {"2024-02-30 00:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01839: date not valid for month specified"},
        {"2024-04-31 00:00:00", "yyyy-MM-dd HH24:mi:ss", "ORA-01839: date not valid for month specified"},
        {"2024-03-32 00:00:00", "yyyy-MM-dd HH24:mi:ss",
         "ORA-01847: day of month must be between 1 and last day of month"},
        {"2024-03-00 00:00:00", "yyyy-MM-dd HH24:mi:ss",
         "ORA-01847: day of month must be between 1 and last day of month"},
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
    expect_dates(cases);
}

// One session reads these one after the other: a text read before is read
// again by the format asked now, more texts than a session keeps are each
// read as their own, and a text that is no date is refused after one that is.
TEST_F(Client, ToDateReadsEveryTextByTheFormatAskedAgain) {
    logon();
    // The order of the rows is part of the test. "01-02-2024" is first 1 February, then 2 January
    // by the other format, then 1 February again; it comes back once more after four other texts.
    // A result kept by its text alone would give a wrong date in the second row. "02-01-202" is a
    // complete date of the year 202, not a cut one of 2024.
    const DateCase cases[] = {
        {"01-02-2024", "dd-mm-yyyy", "2024-02-01 00:00:00"},
        {"01-02-2024", "mm-dd-yyyy", "2024-01-02 00:00:00"},
        {"01-02-2024", "dd-mm-yyyy", "2024-02-01 00:00:00"},
        {"02-01-2024", "dd-mm-yyyy", "2024-01-02 00:00:00"},
        {"03-01-2024", "dd-mm-yyyy", "2024-01-03 00:00:00"},
        {"04-01-2024", "dd-mm-yyyy", "2024-01-04 00:00:00"},
        {"05-01-2024", "dd-mm-yyyy", "2024-01-05 00:00:00"},
        {"01-02-2024", "dd-mm-yyyy", "2024-02-01 00:00:00"},
        {"02-01-2024", "dd-mm-yyyy", "2024-01-02 00:00:00"},
        {"02-01-2024 ", "dd-mm-yyyy",
         "ORA-01830: date format picture ends before converting entire input string"},
        {"02-01-202", "dd-mm-yyyy", "0202-01-02 00:00:00"},
        {"31-01-2024", "dd-mm-yyyy", "2024-01-31 00:00:00"},
        {"31-01-2024", "mm-dd-yyyy", "ORA-01843: not a valid month"},
        {"31-01-2024", "dd-mm-yyyy", "2024-01-31 00:00:00"},
        {"2024-01-31 00:00:00", "yyyy-mm-dd hh24:mi:ss", "2024-01-31 00:00:00"},
        {"2024-01-32 00:00:00", "yyyy-mm-dd hh24:mi:ss",
         "ORA-01847: day of month must be between 1 and last day of month"},
    };
    expect_dates(cases);
    // Asks SQLite for the storage class: the result must be a text even when the input already has
    // exactly the form in which dates are stored.
    EXPECT_EQ(select("SELECT typeof(TO_DATE(:1, 'yyyy-mm-dd hh24:mi:ss')) FROM DUAL", {"2024-01-31 00:00:00"}),
              "text")
        << "a date given as stored is still a text";
}

// One handle takes three texts in turn, two of them naming their
// placeholders in another order: each statement binds its values by the
// names of its own text, whatever the handle bound before.
TEST_F(Client, AHandleTakingTextsInTurnBindsEachByItsOwnNames) {
    seed("DELETE FROM ERP_BOM_TABLE");
    logon();
    // The three texts differ in where :1 and :2 stand. In reversed the placeholder met first is
    // :2, so a handle that went by the order of appearance, or kept the order of the text before,
    // would put the number into P_NUMBER.
    const std::string in_order = "INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, :2)";
    const std::string reversed = "INSERT INTO ERP_BOM_TABLE (STATUS, P_NUMBER) VALUES (:2, :1)";
    const std::string update = "UPDATE ERP_BOM_TABLE SET STATUS = :1 WHERE P_NUMBER = :2";
    struct Step {
        // Refers to the strings above instead of copying them; they live until the end of the
        // test, longer than the steps do.
        const std::string &sql;
        std::vector<std::string> values;
    };
    // Row a goes in with 0 and is updated to 5, row b goes in with 1 and is updated to 6; c, d, e
    // and f keep the 2, 3, 4 and 7 they were inserted with. The expected text at the end lists
    // exactly these.
    const Step steps[] = {
        {in_order, {"a", "0"}}, {reversed, {"b", "1"}}, {update, {"5", "a"}}, {in_order, {"c", "2"}},
        {reversed, {"d", "3"}}, {update, {"6", "b"}}, {reversed, {"e", "4"}}, {in_order, {"f", "7"}},
    };
    for (const Step &step : steps) ASSERT_EQ(execute(step.sql, step.values), "") << step.sql;
    // read looks from outside the session and would find none of the rows before this commit.
    ASSERT_EQ(execute("COMMIT"), "");
    EXPECT_EQ(read("SELECT group_concat(P_NUMBER || '=' || STATUS) FROM (SELECT * FROM ERP_BOM_TABLE ORDER BY 1)"),
              "a=5,b=6,c=2,d=3,e=4,f=7");
}

TEST_F(Client, LogoffCommitsWhileAnEndWithoutLogoffRollsBack) {
    struct Case {
        bool logoff;
        const char *rows;
    };
    for (const Case &c : {Case{true, "1"}, Case{false, "0"}}) {
        // Starts each round with an empty table, since the row of the logoff round was committed
        // and would be counted again.
        seed("DELETE FROM ERP_BOM_TABLE");
        logon();
        ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES (:1)", {"P"}), "");
        if (c.logoff) {
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
        } else {
            // Ends the session by freeing its environment, with no logoff. The fixture's handles
            // go with it, so the three that SetUp makes are allocated again for TearDown and any
            // later use. svc is left pointing at a freed handle and may be used again only after a
            // new logon has set it.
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
    // One bound value fills both places where :1 stands, so one execution inserts two rows.
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, '0'), (:1, '0')", {"A"}), "");
    EXPECT_EQ(row_count(), 2u);
    // The count of 0 shows that an open transaction is hidden from others; the same query gives 2
    // once the commit has run.
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "0");
    ASSERT_EQ(execute("commit"), "");
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "2");
    ASSERT_EQ(execute("UPDATE ERP_BOM_TABLE SET STATUS = :1", {"4"}), "");
    ASSERT_EQ(OCITransRollback(svc, err, OCI_DEFAULT), OCI_SUCCESS);
    // Nothing is open any more after the rollback through the interface, and a further ROLLBACK as
    // a statement must still succeed. Both rows then have their committed status 0, not the 4 of
    // the update.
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
    // Each step starts where the one before left the cursor, so the rows cannot be reordered. The
    // absolute fetch of row 3 gives c, one back from there gives b, and CURRENT gives b again
    // without moving. The count is 3 throughout, because the very first step already reached the
    // last row and moving back does not lower it.
    const Step steps[] = {
        {OCI_FETCH_LAST, 0, OCI_SUCCESS, "c", 3},     {OCI_FETCH_FIRST, 0, OCI_SUCCESS, "a", 3},
        {OCI_FETCH_NEXT, 0, OCI_SUCCESS, "b", 3},     {OCI_FETCH_PRIOR, 0, OCI_SUCCESS, "a", 3},
        {OCI_FETCH_ABSOLUTE, 3, OCI_SUCCESS, "c", 3}, {OCI_FETCH_RELATIVE, -1, OCI_SUCCESS, "b", 3},
        {OCI_FETCH_CURRENT, 0, OCI_SUCCESS, "b", 3},  {OCI_FETCH_NEXT, 0, OCI_SUCCESS, "c", 3},
        {OCI_FETCH_NEXT, 0, OCI_NO_DATA, "c", 3},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(fetch(s.orientation, s.offset), s.status) << s.orientation;
        // After the fetch beyond the end this still finds "c": OCI_NO_DATA leaves the buffer as
        // the last successful fetch filled it.
        EXPECT_STREQ(cell, s.value) << s.orientation;
        EXPECT_EQ(row_count(), s.rows) << s.orientation;
    }

    // The same query without the scrollable mode. It goes forward one row, so the count is now 1,
    // and any jump such as OCI_FETCH_LAST is refused.
    ASSERT_EQ(execute_query("SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1", {}, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(fetch(OCI_FETCH_NEXT), OCI_SUCCESS);
    EXPECT_EQ(row_count(), 1u);
    EXPECT_EQ(fetch(OCI_FETCH_LAST), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-24391: invalid fetch operation");
}

TEST_F(Client, TheEmptyTextBindsAsNull) {
    logon();
    // The empty text is bound with nothing but its closing zero byte and becomes NULL. A single
    // blank is a real value and must not be trimmed into one.
    EXPECT_EQ(select("SELECT :1 IS NULL FROM DUAL", {""}), "1");
    EXPECT_EQ(select("SELECT :1 IS NULL FROM DUAL", {" "}), "0");
}

// NEXTVAL is read as Oracle reads it: after a sequence name, in any letter
// case, never inside a quoted text.
TEST_F(Client, NextvalIsTakenOnlyWhereOracleTakesIt) {
    logon();
    EXPECT_EQ(select("SELECT Batch_Id_Sequence.nextval FROM DUAL"), "1");
    EXPECT_EQ(select("SELECT 'batch_id_sequence.NEXTVAL' FROM DUAL"), "batch_id_sequence.NEXTVAL");
    // Gives 2, which shows that the quoted mention in the statement before took no number from the
    // sequence.
    EXPECT_EQ(select("SELECT batch_id_sequence.NEXTVAL FROM DUAL -- batch_id_sequence.NEXTVAL"), "2");
    // A longer word that merely begins with NEXTVAL is read as a column, and the error names it in
    // capitals, as Oracle does for names without quotes.
    EXPECT_EQ(select("SELECT batch_id_sequence.NEXTVALUE FROM DUAL"),
              "ORA-00904: \"BATCH_ID_SEQUENCE.NEXTVALUE\": invalid identifier");
}

TEST_F(Client, StatementErrorsUseOracleWording) {
    logon();
    struct Case {
        std::string sql;
        std::vector<std::string> values;
        const char *error;
    };
    // execute binds as many values as a case lists, so too few or too many are cases of their own.
    // The slashed date is refused here because it is bound straight into a date column, without a
    // TO_DATE that would read it by a format.
    const Case cases[] = {
        {"SELECT * FROM NO_SUCH_TABLE", {}, "ORA-00942: table or view does not exist"},
        {"SELECT nope FROM DUAL", {}, "ORA-00904: \"NOPE\": invalid identifier"},
        // Double quotes name a column, never a text, however SQLite would read them.
        {"SELECT \"NOPE\" FROM DUAL", {}, "ORA-00904: \"NOPE\": invalid identifier"},
        {"UPDATE ERP_BOM_TABLE SET STATUS = '1' WHERE \"P_NAMBER\" = 'X'",
         {},
         "ORA-00904: \"P_NAMBER\": invalid identifier"},
        {"SELEC 1 FROM DUAL", {}, "ORA-00900: invalid SQL statement"},
        {"SELECT 1 FROM DUAL;", {}, "ORA-00911: invalid character"},
        {"SELECT 1 FROM DUAL; DELETE FROM ERP_BOM_TABLE", {}, "ORA-00911: invalid character"},
        {"SELECT :1, :2 FROM DUAL", {"x"}, "ORA-01008: not all variables bound"},
        {"SELECT 1 FROM DUAL", {"x"}, "ORA-01036: illegal variable name/number"},
        {"SELECT no_such_sequence.NEXTVAL FROM DUAL", {}, "ORA-02289: sequence does not exist"},
        {"INSERT INTO ERP_BOM_TABLE (VALID_DATE) VALUES (:1)",
         {"2024/03/05 08:09:10"},
         "ORA-01861: literal does not match format string"},
        {"INSERT INTO ERP_BOM_TABLE (STATUS) VALUES (:1)",
         {"12345"},
         "ORA-12899: value too large for column \"ERP_USER\".\"ERP_BOM_TABLE\".\"STATUS\" (actual: 5, maximum: 4)"},
    };
    for (const Case &c : cases) EXPECT_EQ(execute(c.sql, c.values), c.error) << c.sql;
}

// "ORA-00904: \"" is 12 bytes; the next character takes two.
TEST_F(Client, ErrorTextsAreCutWithoutSplittingACharacter) {
    logon();
    // The unknown column's name is two Chinese characters, four bytes in the client's code page,
    // and the error text repeats it.
    ASSERT_NE(execute("SELECT \xd6\xd0\xce\xc4 FROM DUAL"), "");
    struct Case {
        ub4 size;
        std::string text;
    };
    // The size includes the closing zero byte. 12 leaves room for 11 bytes, which ends before the
    // quote. 14 leaves 13, the 12 bytes up to the quote and half a character, so that half is
    // dropped. 15 leaves 14, and the first character fits whole.
    const Case cases[] = {
        {12, "ORA-00904: "},
        {14, "ORA-00904: \""},
        {15, "ORA-00904: \"\xd6\xd0"},
        {512, "ORA-00904: \"\xd6\xd0\xce\xc4\": invalid identifier"},
    };
    for (const Case &c : cases) EXPECT_EQ(error_text(c.size), c.text) << c.size;
}

TEST_F(Client, FetchedTextsComeInTheClientsCodePage) {
    // seed writes the database's own UTF-8, not the client's code page. The literal is split
    // before the "b" because that letter is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    seed(
        "INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER) VALUES ('\xe4\xb8\xad\xe6\x96\x87', 'a\xf0\x9f\x98\x80"
        "b')");
    logon();
    EXPECT_EQ(select("SELECT P_NUMBER FROM ERP_BOM_TABLE"), "\xd6\xd0\xce\xc4");
    // GBK has no code for the four-byte character between a and b, and it becomes one "?", not one
    // for each byte.
    EXPECT_EQ(select("SELECT PART_NUMBER FROM ERP_BOM_TABLE"), "a?b");
    // Goes both ways: the bound GBK text must turn into the stored UTF-8 to match the row, and the
    // result must turn back into GBK.
    EXPECT_EQ(select("SELECT P_NUMBER FROM ERP_BOM_TABLE WHERE P_NUMBER = :1", {"\xd6\xd0\xce\xc4"}),
              "\xd6\xd0\xce\xc4");
}

// Every double-byte character of GBK reaches the database as the system's
// converter reads it, "?" for one it does not know; so do the bytes that
// are no character.
TEST_F(Client, GbkTextsReachTheDatabaseAsTheConverterReadsThem) {
    logon();
    iconv_t cd = iconv_open("UTF-8", "GBK");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Converts the text pair by pair, each in an iconv call of its own, so that a pair the
    // converter does not know yields "?" and does not stop the ones after it.
    auto as_converted = [&](const std::string &gbk) {
        std::string utf8;
        for (size_t i = 0; i < gbk.size(); i += 2) {
            char in[2] = {gbk[i], gbk[i + 1]};
            char out[8];
            char *src = in, *dst = out;
            size_t src_left = 2, dst_left = sizeof out;
            bool known = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1);
            // iconv lowers dst_left by what it writes, so the difference is the length of the
            // converted character.
            utf8 += known ? std::string(out, sizeof out - dst_left) : "?";
        }
        return utf8;
    };
    // Spells bytes as the digits of an SQL blob literal X'...'. The unsigned char matters: a
    // negative char would give an index outside the digits.
    auto hex = [](const std::string &bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (unsigned char c : bytes) text += std::string{digits[c >> 4], digits[c & 15]};
        return text;
    };
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        std::string gbk;
        // One lead byte has 190 possible trail bytes, 0x40 to 0xFE without 0x7F, so each statement
        // carries 380 bytes in a single bind.
        for (int trail = 0x40; trail <= 0xfe; ++trail)
            if (trail != 0x7f) gbk += std::string{static_cast<char>(lead), static_cast<char>(trail)};
        // Compares bytes inside the database and fetches only a "1". Fetching the text itself
        // would convert it back and could hide an error made on the way in.
        EXPECT_EQ(select("SELECT CAST(:1 AS BLOB) = X'" + hex(as_converted(gbk)) + "' FROM DUAL", {gbk}), "1")
            << "lead byte " << lead;
    }
    iconv_close(cd);
    struct Case {
        const char *gbk;
        const char *utf8;
    };
    // Bytes outside the double-byte range. A lead byte at the end of the text becomes "?", and a
    // lead byte with a trail it cannot have becomes one "?" for the two together, so the "z" after
    // it survives. The literals with "a" are split because "a" would be read as part of the
    // hexadecimal escape.
    const Case cases[] = {
        {"\x80", "\xe2\x82\xac"},
        {"a\x81", "a?"},
        {"\x81\x30z", "?z"},
        {"\xff\xa1!", "?!"},
        {"\xd6\xd0"
         "a",
         "\xe4\xb8\xad"
         "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(select("SELECT CAST(:1 AS BLOB) = X'" + hex(c.utf8) + "' FROM DUAL", {c.gbk}), "1") << hex(c.gbk);
}

// GBK as glibc defines it, whatever the platform's own converter: 21791
// double-byte characters, none of them in Unicode's private use area, where
// Windows' code page 936 puts the user-defined ranges; a private-use
// character from the database is none of GBK's either.
TEST_F(Client, GbkIsGlibcsWithNoPrivateUseCharacter) {
    seed("CREATE TABLE GBK_CHARACTERS (T TEXT)");
    logon();
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        // Each lead byte gets one statement with 190 rows and 190 placeholders, which keeps every
        // character in a row of its own where it can be counted.
        std::string sql = "INSERT INTO GBK_CHARACTERS (T) VALUES ";
        std::vector<std::string> characters;
        for (int trail = 0x40; trail <= 0xfe; ++trail) {
            if (trail == 0x7f) continue;
            characters.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            // The character has already been added, so the size is the number of its placeholder:
            // the first gives "(:1)", the second ", (:2)".
            sql += (characters.size() > 1 ? ", (:" : "(:") + std::to_string(characters.size()) + ")";
        }
        ASSERT_EQ(execute(sql, characters), "") << "lead byte " << lead;
    }
    // Needed twice over: read would not see the open rows, and the seed below writes from outside
    // the session, which the open transaction would hold up.
    ASSERT_EQ(execute("COMMIT"), "");
    EXPECT_EQ(read("SELECT count(*) FROM GBK_CHARACTERS WHERE T <> '?'"), "21791");
    // 57344 to 63743 is U+E000 to U+F8FF, the private use area.
    EXPECT_EQ(read("SELECT count(*) FROM GBK_CHARACTERS WHERE unicode(T) BETWEEN 57344 AND 63743"), "0");
    // U+E000, and U+E4C6, which code page 936 reads from A1 40.
    seed("INSERT INTO GBK_CHARACTERS (T) VALUES ('a' || char(57344) || char(58566) || 'b')");
    // The pattern picks only the row just seeded, since the others hold one converted character or
    // "?". Each private-use character comes out as one "?".
    EXPECT_EQ(select("SELECT T FROM GBK_CHARACTERS WHERE T LIKE 'a%'"), "a??b");
}

// The stored hash is PBKDF2-HMAC-SHA256 of the password under the salt, so a
// database made on one platform logs on with the same password on the
// other. The hash here was made by another implementation.
TEST_F(Client, AccountHashesArePbkdf2HmacSha256) {
    // The hash belongs to the fixture's own password under this salt and 1000 iterations. If the
    // password, the salt or the count changes, the hash has to be computed anew with it.
    seed(
        "UPDATE OCISUB_ACCOUNTS SET SALT = X'000102030405060708090A0B0C0D0E0F', "
        "PASSWORD_HASH = X'E9F11CEEAC1818FFFD5E15DA4E21546C341CD74B8B1C1E6942B48EDF4E589D6E', "
        "ITERATIONS = 1000");
    EXPECT_EQ(logon(user, password, identifier), OCI_SUCCESS) << error_text();
    log_off();
    EXPECT_EQ(logon(user, "Pa55worD", identifier), OCI_ERROR);
}

TEST_F(Client, HandlesAreCheckedBeforeUseAndReleasedWithTheirEnvironment) {
    std::size_t refused = ocisub::refused_handle_calls();
    // Keeps the address of the freed handle, so that the calls below can show it is recognised as
    // released and not used.
    OCIStmt *released = stmt;
    ASSERT_EQ(OCIHandleFree(released, OCI_HTYPE_STMT), OCI_SUCCESS);
    EXPECT_EQ(OCIStmtPrepare(released, err, ora("COMMIT"), 6, OCI_NTV_SYNTAX, OCI_DEFAULT), OCI_INVALID_HANDLE);
    // A live handle of another type is refused like a released one, so the type is checked as well
    // as the existence.
    EXPECT_EQ(OCIStmtPrepare(reinterpret_cast<OCIStmt *>(err), err, ora("COMMIT"), 6, OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleFree(released, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    // The three are the prepare on the released handle, the prepare on an error handle, and the
    // second release.
    EXPECT_EQ(ocisub::refused_handle_calls(), refused + 3);
    logon();
    // The environment, the error handle and the service context the logon made; the statement
    // handle was released above.
    EXPECT_EQ(ocisub::live_handle_count(), 3u);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    env = nullptr;
    EXPECT_EQ(ocisub::live_handle_count(), 0u);
}

// The host hears each logon, statement (with its bound values and rows),
// commit and logoff as it happens, and never a password.
TEST_F(Client, EventsTellWhatRanAndNeverThePassword) {
    std::vector<ocisub::Event> events;
    // The listener writes into a local vector, so it is taken off again before the vector goes out
    // of scope.
    ocisub::set_event_listener([&](const ocisub::Event &e) { events.push_back(e); });
    EXPECT_NE(logon(user, "wrong", identifier), OCI_SUCCESS);
    logon();
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, :2)", {"P\xB2\xE2", ""}), "");
    EXPECT_NE(execute("INSERT INTO NO_SUCH_TABLE (X) VALUES (:1)", {"x"}), "");
    ASSERT_EQ(execute("COMMIT"), "");
    ASSERT_EQ(OCILogoff(svc, err), OCI_SUCCESS);
    ocisub::set_event_listener({});

    using Kind = ocisub::Event::Kind;
    // In order: the refused logon, the logon, the insert, the insert that failed, the commit and
    // the logoff. Failed steps are told too, with their error text.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, Kind::logon);
    EXPECT_NE(events[0].error.find("ORA-01017"), std::string::npos);
    EXPECT_EQ(events[1].kind, Kind::logon);
    EXPECT_EQ(events[1].user, user);
    EXPECT_EQ(events[1].database, identifier);
    EXPECT_EQ(events[1].error, "");
    EXPECT_EQ(events[2].sql, "INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES (:1, :2)");
    // Values are told as the database gets them: the two GBK bytes B2 E2 have become three bytes
    // of UTF-8, and the empty text is shown as NULL.
    EXPECT_EQ(events[2].binds,
              (std::vector<std::pair<std::string, std::string>>{{":1", "P\xE6\xB5\x8B"}, {":2", "NULL"}}));
    EXPECT_EQ(events[2].rows, 1);
    EXPECT_NE(events[3].error, "");
    EXPECT_EQ(events[4].kind, Kind::commit);
    EXPECT_EQ(events[5].kind, Kind::logoff);
    for (const ocisub::Event &e : events) {
        // Looks for the attempted wrong password as well as the right one.
        for (const std::string &text : {e.database, e.user, e.sql, e.error}) {
            EXPECT_EQ(text.find(password), std::string::npos);
            EXPECT_EQ(text.find("wrong"), std::string::npos);
        }
    }
    svc = nullptr;
}

// Writes an event as one line to compare with: operation and table, the columns given, the columns
// matched, the rows. With both lists empty the separators meet, which is why the expected texts
// contain "insert ERP_BOM_TABLE;; matched; rows 2".
std::string shown(const ocisub::Event &e) {
    // Indexed by the numeric value of the operation, so the order here must follow that of the
    // enumeration.
    static const char *const operations[] = {"none", "insert", "update", "delete"};
    const ocisub::Change &c = e.change;
    std::string text = std::string(operations[static_cast<int>(c.operation)]) + " " + c.table + ";";
    for (const auto &[column, value] : c.values) text += " " + column + "=" + value;
    text += "; matched";
    for (const auto &[column, value] : c.matched) text += " " + column + "=" + value;
    return text + "; rows " + std::to_string(e.rows);
}

// The host hears what each change did, in the database's names: the values
// it gave columns and those it matched rows by, each a placeholder's bound
// value or the expression as written, also when a text comes again with
// other values; a form that says neither plainly names its table alone, a
// query or a failed statement nothing.
TEST_F(Client, EachChangeIsToldWithTheValuesItGaveAndMatched) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('P1', 'C1', '0'), ('P1', 'C2', '0')");
    // Run twice in a row with different values, so the second event would be wrong if the first
    // one's values were kept with the text. The names are in small letters and one is quoted, yet
    // the event uses the database's spelling. "quantity is null" compares with no value and is not
    // among the matched columns.
    const char remark[] =
        "update erp_bom_table set \"STATUS\" = :1, OPERATE_TIME = :2 where p_number = :3 "
        "and status = :4 and quantity is null";
    struct Case {
        const char *sql;
        std::vector<std::string> values;
        const char *change;
    };
    // The cases build on each other in one open transaction. The two seeded rows go from status 0
    // to 4 and then to 5, the row inserted first is deleted again, and A and B are added. That
    // leaves four rows, the number that the INSERT with a SELECT and the plain SELECT then report.
    const Case cases[] = {
        {"INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS, VALID_DATE) VALUES "
         "(:1, 'C3', :2, TO_DATE(:3, 'yyyy-mm-dd'))",
         {"P\xB2\xE2", "0", "2024-03-05"},
         "insert ERP_BOM_TABLE; P_NUMBER=P\xE6\xB5\x8B PART_NUMBER='C3' STATUS=0 VALID_DATE=2024-03-05; matched; rows "
         "1"},
        {remark,
         {"4", "2024/03/05 08:09:10", "P1", "0"},
         "update ERP_BOM_TABLE; STATUS=4 OPERATE_TIME=2024/03/05 08:09:10; matched P_NUMBER=P1 STATUS=0; rows 2"},
        {remark,
         {"5", "2024/03/06 08:09:10", "P1", "4"},
         "update ERP_BOM_TABLE; STATUS=5 OPERATE_TIME=2024/03/06 08:09:10; matched P_NUMBER=P1 STATUS=4; rows 2"},
        {"UPDATE ERP_BOM_TABLE SET STATUS = :1 WHERE P_NUMBER = :2 OR STATUS = :3",
         {"5", "P9", "9"},
         "update ERP_BOM_TABLE; STATUS=5; matched; rows 0"},
        {"DELETE FROM ERP_BOM_TABLE /* the line */ WHERE P_NUMBER = :1 AND PART_NUMBER = :2",
         {"P\xB2\xE2", "C3"},
         "delete ERP_BOM_TABLE;; matched P_NUMBER=P\xE6\xB5\x8B PART_NUMBER=C3; rows 1"},
        {"UPDATE ERP_BOM_TABLE SET UNIT = '', QUANTITY = :1 || :2 -- a comment\n WHERE P_NUMBER = 'P1'",
         {"2", "x"},
         "update ERP_BOM_TABLE; UNIT='' QUANTITY=:1 || :2; matched P_NUMBER='P1'; rows 2"},
        {"INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES (:1), (:2)",
         {"A", "B"},
         "insert ERP_BOM_TABLE;; matched; rows 2"},
        {"INSERT INTO ERP_BOM_INFO_TABLE (P_NUMBER) SELECT P_NUMBER FROM ERP_BOM_TABLE",
         {},
         "insert ERP_BOM_INFO_TABLE;; matched; rows 4"},
        {"SELECT P_NUMBER FROM ERP_BOM_TABLE", {}, "none ;; matched; rows 4"},
        {"INSERT INTO ERP_BOM_TABLE (STATUS) VALUES (:1)", {"12345"}, "none ;; matched; rows 0"},
    };
    logon();
    std::vector<ocisub::Event> events;
    ocisub::set_event_listener([&](const ocisub::Event &e) { events.push_back(e); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // Every case must cause exactly one event, so what came before is dropped first. The
        // result of execute is ignored, since the last case is meant to fail.
        events.clear();
        execute(c.sql, c.values);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(shown(events[0]), c.change);
    }
    ocisub::set_event_listener({});
}

// SEQ_NUMBER is a VARCHAR2(16), SHELF_LIFE a VARCHAR2(64): each text at its
// column's boundary and one past it, as each kind of database counts it.
TEST_F(Client, VarcharSizesCountAsTheDatabaseWasMade) {
    // Each entry gives the character set, the length semantics and the lock timeout in
    // milliseconds. The first text names the kind in the cases below and also the database made
    // for it.
    const std::pair<const char *, ocisub::DatabaseOptions> kinds[] = {
        {"AL32UTF8", {"AL32UTF8", "BYTE", 60000}},
        {"ZHS16GBK", {"ZHS16GBK", "BYTE", 60000}},
        {"CHAR", {"AL32UTF8", "CHAR", 60000}},
    };
    struct Case {
        const char *kind;
        const char *column;
        std::string text;
        int actual;  // 0: taken
    };
    const std::string a = "a";
    // The limit is 16 for SEQ_NUMBER. With 3 bytes a character, five characters take 15 and one
    // letter more just fits, two letters make 17. With 2 bytes, eight characters fill it exactly.
    // Counted in characters, sixteen of them fit. SHELF_LIFE with its 64 takes 21 characters at 3
    // bytes (63) but not 22 (66), which are only 44 bytes in ZHS16GBK.
    const Case cases[] = {
        {"AL32UTF8", "SEQ_NUMBER", std::string(16, 'a'), 0},
        {"AL32UTF8", "SEQ_NUMBER", std::string(17, 'a'), 17},
        {"AL32UTF8", "SEQ_NUMBER", chinese(5), 0},
        {"AL32UTF8", "SEQ_NUMBER", chinese(6), 18},
        {"AL32UTF8", "SEQ_NUMBER", a + chinese(5), 0},
        {"AL32UTF8", "SEQ_NUMBER", a + a + chinese(5), 17},
        {"AL32UTF8", "SHELF_LIFE", chinese(21), 0},
        {"AL32UTF8", "SHELF_LIFE", chinese(22), 66},
        {"ZHS16GBK", "SEQ_NUMBER", std::string(16, 'a'), 0},
        {"ZHS16GBK", "SEQ_NUMBER", std::string(17, 'a'), 17},
        {"ZHS16GBK", "SEQ_NUMBER", chinese(8), 0},
        {"ZHS16GBK", "SEQ_NUMBER", chinese(9), 18},
        {"ZHS16GBK", "SEQ_NUMBER", a + a + chinese(7), 0},
        {"ZHS16GBK", "SEQ_NUMBER", a + a + a + chinese(7), 17},
        {"ZHS16GBK", "SHELF_LIFE", chinese(22), 0},
        {"CHAR", "SEQ_NUMBER", std::string(16, 'a'), 0},
        {"CHAR", "SEQ_NUMBER", std::string(17, 'a'), 17},
        {"CHAR", "SEQ_NUMBER", chinese(16), 0},
        {"CHAR", "SEQ_NUMBER", chinese(17), 17},
        {"CHAR", "SEQ_NUMBER", std::string(8, 'a') + chinese(8), 0},
        {"CHAR", "SEQ_NUMBER", std::string(9, 'a') + chinese(8), 17},
        {"CHAR", "SHELF_LIFE", chinese(22), 0},
    };
    for (const auto &kind : kinds) {
        logon(user, password, make_database(kind.first, kind.second));
        EXPECT_EQ(select("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_CHARACTERSET'"),
                  kind.second.character_set);
        EXPECT_EQ(select("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_LENGTH_SEMANTICS'"),
                  kind.second.length_semantics);
        for (const Case &c : cases) {
            if (std::string(c.kind) != kind.first) continue;
            // The column decides both the table to insert into and the maximum that the message
            // must name, 16 or 64.
            bool bom = std::string(c.column) == "SEQ_NUMBER";
            const char *table = bom ? "ERP_BOM_INFO_TABLE" : "ERP_PART_INFO_TABLE";
            EXPECT_EQ(execute(std::string("INSERT INTO ") + table + " (" + c.column + ") VALUES (:1)", {c.text}),
                      c.actual ? too_large(table, c.column, c.actual, bom ? 16 : 64) : "")
                << c.kind << " " << c.column << " " << c.text.size() << " bytes";
        }
        log_off();
    }
}

// Whatever gives the value, a bound text, a literal, an expression, it is
// counted the same; LENGTH in a statement counts characters, as Oracle's.
TEST_F(Client, EveryStatementIsCountedAndLengthCountsCharacters) {
    logon();
    // Stays uncommitted; the session sees its own row, which the updates below try to change.
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_INFO_TABLE (SEQ_NUMBER, P_NUMBER) VALUES ('0', 'P')"), "");
    struct Case {
        std::string sql;
        std::vector<std::string> values;
        std::string error;
    };
    // The third case joins the stored "0" with six characters, 1 + 18 = 19 bytes, so the size is
    // taken of the result and not of the bound text. In the last one the SEQ_NUMBER fits with 15
    // bytes, and the error names the other column.
    const Case cases[] = {
        {"INSERT INTO ERP_BOM_INFO_TABLE (SEQ_NUMBER) VALUES ('" + chinese(6) + "')",
         {},
         too_large("ERP_BOM_INFO_TABLE", "SEQ_NUMBER", 18, 16)},
        {"UPDATE ERP_BOM_INFO_TABLE SET SEQ_NUMBER = :1 WHERE P_NUMBER = 'P'",
         {chinese(6)},
         too_large("ERP_BOM_INFO_TABLE", "SEQ_NUMBER", 18, 16)},
        {"UPDATE ERP_BOM_INFO_TABLE SET SEQ_NUMBER = SEQ_NUMBER || :1",
         {chinese(6)},
         too_large("ERP_BOM_INFO_TABLE", "SEQ_NUMBER", 19, 16)},
        {"INSERT INTO ERP_BOM_INFO_TABLE (SEQ_NUMBER, STATUS) VALUES (:1, :2)",
         {chinese(5), "12345"},
         too_large("ERP_BOM_INFO_TABLE", "STATUS", 5, 4)},
    };
    for (const Case &c : cases) EXPECT_EQ(execute(c.sql, c.values), c.error) << c.sql;
    // Six characters are 12 bytes in the client and 18 in the database; LENGTH must say 6 for both
    // spellings, with and without a blank before the bracket.
    EXPECT_EQ(select("SELECT LENGTH(:1) || ' ' || length (:1) FROM DUAL", {chinese(6)}), "6 6");
    // One row with its old value: none of the refused statements left anything behind.
    EXPECT_EQ(select("SELECT SEQ_NUMBER FROM ERP_BOM_INFO_TABLE"), "0");
}

TEST_F(Client, CreatingRefusesParametersTheDatabaseCannotHave) {
    struct Case {
        ocisub::DatabaseOptions options;
        const char *why;
    };
    // The names are compared exactly, so small letters and the spelling "UTF-8" are refused. Each
    // case has one wrong parameter, as the message reports just one.
    const Case cases[] = {
        {{"UTF-8", "BYTE", 60000}, "unknown character set \"UTF-8\": AL32UTF8, UTF8 or ZHS16GBK"},
        {{"zhs16gbk", "BYTE", 60000}, "unknown character set \"zhs16gbk\": AL32UTF8, UTF8 or ZHS16GBK"},
        {{"AL32UTF8", "CHARACTER", 60000}, "unknown length semantics \"CHARACTER\": BYTE or CHAR"},
        {{"AL32UTF8", "BYTE", -1}, "the lock timeout is negative"},
    };
    const std::string file = dir + "/refused.db";
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(ocisub::create_staging_database(file, {{user, password}}, c.options, &error), -1);
        EXPECT_EQ(error, file + ": " + c.why);
        // The parameters are refused before a file is made, which also lets all the cases use the
        // same name.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The lock timeout is the database's: a writer that meets another's open
// transaction waits that long for its commit, then fails and may try again.
TEST_F(Client, AWriterWaitsForAnothersCommitAsLongAsTheDatabaseSays) {
    logon();
    EXPECT_EQ(select("PRAGMA busy_timeout"), "60000");
    log_off();
    // A timeout of 0 makes the second writer below fail at once, where the 60000 milliseconds of
    // the fixture's database would hold the test up for a minute.
    const std::string impatient = make_database("impatient", {"AL32UTF8", "BYTE", 0});
    logon(user, password, impatient);
    EXPECT_EQ(select("PRAGMA busy_timeout"), "0");
    // Left uncommitted on purpose: this open transaction holds the write lock that the other
    // session runs into.
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('first')"), "");

    // The helpers of the fixture work on its one session only, so the second one gets its own
    // environment, error and statement handles and is driven by direct calls.
    OCIEnv *other_env = nullptr;
    OCIError *other_err = nullptr;
    OCISvcCtx *other = nullptr;
    OCIStmt *other_stmt = nullptr;
    ASSERT_EQ(OCIEnvCreate(&other_env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
    OCIHandleAlloc(other_env, reinterpret_cast<void **>(&other_err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(other_env, reinterpret_cast<void **>(&other_stmt), OCI_HTYPE_STMT, 0, nullptr);
    ASSERT_EQ(OCILogon(other_env, other_err, &other, ora(user), static_cast<ub4>(std::strlen(user)), ora(password),
                       static_cast<ub4>(std::strlen(password)), ora(impatient), static_cast<ub4>(impatient.size())),
              OCI_SUCCESS);
    const std::string insert = "INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('second')";
    ASSERT_EQ(OCIStmtPrepare(other_stmt, other_err, ora(insert), static_cast<ub4>(insert.size()), OCI_NTV_SYNTAX,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtExecute(other, other_stmt, other_err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    OraText text[512] = {0};
    sb4 code = 0;
    OCIErrorGet(other_err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
    EXPECT_STREQ(reinterpret_cast<char *>(text),
                 "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    // Gives the lock up. The other session then executes its statement again without preparing it
    // anew, as a program would that simply tries again.
    ASSERT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCIStmtExecute(other, other_stmt, other_err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(OCITransCommit(other, other_err, OCI_DEFAULT), OCI_SUCCESS);
    OCIHandleFree(other_env, OCI_HTYPE_ENV);
    log_off();
    // read has to look at the file make_database made under that name, not at the fixture's own.
    path = dir + "/impatient.db";
    EXPECT_EQ(read("SELECT group_concat(P_NUMBER) FROM (SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1)"),
              "first,second");
}

// Without an indicator the client cannot say NULL, so the fetch fails; the
// row's other columns are filled all the same.
TEST_F(Client, AFetchedNullNeedsAnIndicator) {
    logon();
    for (bool with_indicator : {true, false}) {
        SCOPED_TRACE(with_indicator ? "with an indicator" : "without");
        // The NULL stands first, so a fetch that stopped at it would leave the second column
        // empty.
        const std::string sql = "SELECT NULL, 'x' FROM DUAL";
        // Filled beforehand to show that the fetch writes the buffer in both rounds: a NULL
        // empties it even when the fetch reports an error.
        char first[16] = "unchanged";
        char second[16] = {0};
        sb2 first_indicator = 0;
        OCIDefine *define = nullptr;
        ASSERT_EQ(OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
        OCIDefineByPos(stmt, &define, err, 1, first, sizeof first, SQLT_STR,
                       with_indicator ? &first_indicator : nullptr, nullptr, nullptr, OCI_DEFAULT);
        OCIDefineByPos(stmt, &define, err, 2, second, sizeof second, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        sword status = OCIStmtFetch2(stmt, err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        EXPECT_EQ(status, with_indicator ? OCI_SUCCESS : OCI_ERROR);
        EXPECT_EQ(error_text(), with_indicator ? "" : "ORA-01405: fetched column value is NULL");
        // The variable is only written when its address was handed over; in the round without it
        // the 0 from above remains.
        EXPECT_EQ(first_indicator, with_indicator ? -1 : 0);
        EXPECT_STREQ(first, "");
        EXPECT_STREQ(second, "x");
    }
}

// '' in a statement is NULL, as Oracle reads it; quotes inside a text and
// comments are left as they are.
TEST_F(Client, TheEmptyLiteralIsNull) {
    logon();
    struct Case {
        const char *sql;
        const char *value;
    };
    // A doubled quote within a text is a quote character, so 'a''''b' is a''b and holds no empty
    // literal. The last case gives 0 because NULL = NULL is not true.
    const Case cases[] = {
        {"SELECT CASE WHEN '' IS NULL THEN 'null' ELSE 'text' END FROM DUAL", "null"},
        {"SELECT '' FROM DUAL", "<null>"},
        {"SELECT 'it''s' FROM DUAL", "it's"},
        {"SELECT 'a''''b' FROM DUAL", "a''b"},
        {"SELECT 'x' FROM DUAL -- ''", "x"},
        {"SELECT count(*) FROM DUAL WHERE '' = ''", "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(select(c.sql), c.value) << c.sql;
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER, STATUS) VALUES ('', '0')"), "");
    ASSERT_EQ(execute("COMMIT"), "");
    EXPECT_EQ(read("SELECT P_NUMBER FROM ERP_BOM_TABLE"), "<null>");
}

// The vendor's statement types and SQL function codes, known once the
// statement is prepared.
TEST_F(Client, StatementTypesAndFunctionCodesAreTheVendors) {
    struct Case {
        const char *sql;
        ub2 type;
        ub2 function_code;
    };
    // WITH counts as a query, and leading blanks and small letters make no difference. COMMIT and
    // ROLLBACK share the unknown type, so only the function code tells them apart.
    const Case cases[] = {
        {"SELECT 1 FROM DUAL", OCI_STMT_SELECT, 4},
        {"  with x AS (SELECT 1 FROM DUAL) SELECT * FROM x", OCI_STMT_SELECT, 4},
        {"INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES (:1)", OCI_STMT_INSERT, 3},
        {"update ERP_BOM_TABLE SET STATUS = :1", OCI_STMT_UPDATE, 5},
        {"DELETE FROM ERP_BOM_TABLE", OCI_STMT_DELETE, 9},
        {"COMMIT", OCI_STMT_UNKNOWN, 54},
        {"rollback work", OCI_STMT_UNKNOWN, 55},
    };
    for (const Case &c : cases) {
        const std::string sql = c.sql;
        // Only prepared and never executed: the test does not log on at all, so type and code must
        // come from the text alone.
        ASSERT_EQ(OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        // 99 is none of the expected values, so a call that succeeded without writing the
        // attribute would be noticed.
        ub2 type = 99, code = 99;
        ub4 type_size = 0, code_size = 0;
        EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, &type_size, OCI_ATTR_STMT_TYPE, err), OCI_SUCCESS);
        EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &code, &code_size, OCI_ATTR_SQLFNCODE, err), OCI_SUCCESS);
        EXPECT_EQ(type, c.type) << c.sql;
        EXPECT_EQ(code, c.function_code) << c.sql;
        EXPECT_EQ(type_size, sizeof(ub2));
        EXPECT_EQ(code_size, sizeof(ub2));
    }
}

// By position is by the placeholders' order, whatever their names; a
// position bound again takes the later value.
TEST_F(Client, BindByPositionFillsThePlaceholdersInOrder) {
    logon();
    struct Case {
        std::string sql;
        std::vector<std::pair<ub4, std::string>> binds;
        std::string result;
    };
    // In the second case position 1 is :second, which comes first in the text, so the binds give
    // "ab" although they are made in the opposite order. In the third, position 1 is bound as a
    // and then as c, which gives "cb".
    const Case cases[] = {
        {"SELECT :1 || :2 FROM DUAL", {{1, "a"}, {2, "b"}}, "ab"},
        {"SELECT :second || :first FROM DUAL", {{2, "b"}, {1, "a"}}, "ab"},
        {"SELECT :1 || :2 FROM DUAL", {{1, "a"}, {2, "b"}, {1, "c"}}, "cb"},
        {"SELECT :1 || :2 FROM DUAL", {{1, "a"}}, "ORA-01008: not all variables bound"},
        {"SELECT :1 FROM DUAL", {{1, "a"}, {2, "b"}}, "ORA-01036: illegal variable name/number"},
    };
    for (const Case &c : cases) {
        // Twice: the second time the statement handle knows the text.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(
                OCIStmtPrepare(stmt, err, ora(c.sql), static_cast<ub4>(c.sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                OCI_SUCCESS);
            for (const auto &b : c.binds) {
                OCIBind *bind = nullptr;
                // Binding a position the text does not have succeeds here as well; the error comes
                // only when the statement is executed. The values lie in the table of cases and so
                // outlive the execution.
                ASSERT_EQ(OCIBindByPos(stmt, &bind, err, b.first, const_cast<char *>(b.second.c_str()),
                                       static_cast<sb4>(b.second.size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0,
                                       nullptr, OCI_DEFAULT),
                          OCI_SUCCESS);
            }
            OCIDefine *define = nullptr;
            sword status = OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
            if (status == OCI_SUCCESS)
                status = OCIDefineByPos(stmt, &define, err, 1, cell, sizeof cell, SQLT_STR, nullptr, nullptr, nullptr,
                                        OCI_DEFAULT);
            if (status == OCI_SUCCESS) status = OCIStmtFetch(stmt, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
            EXPECT_EQ(status == OCI_SUCCESS ? std::string(cell) : error_text(), c.result) << c.sql << " " << round;
        }
    }
    // Positions count from 1. Unlike a position too high, 0 is refused by the bind call itself.
    OCIBind *bind = nullptr;
    char value[] = "v";
    EXPECT_EQ(OCIBindByPos(stmt, &bind, err, 0, value, sizeof value, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-01036: illegal variable name/number");
}

// OCIStmtPrepare2 hands out a prepared statement, OCIStmtRelease takes it
// back; OCIStmtFetch only moves forward.
TEST_F(Client, APreparedStatementIsHandedOutAndTakenBack) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('a'), ('b')");
    logon();
    // Taken after the logon, so that the counts below differ from it by the prepared statement
    // alone.
    std::size_t live = ocisub::live_handle_count();
    const std::string sql = "SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1";
    OCIStmt *prepared = nullptr;
    ASSERT_EQ(OCIStmtPrepare2(svc, &prepared, err, ora(sql), static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX,
                              OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(ocisub::live_handle_count(), live + 1);
    OCIDefine *define = nullptr;
    // Opened as scrollable, so that the refusal of OCI_FETCH_FIRST further down comes from
    // OCIStmtFetch and not from a cursor that only goes forward.
    ASSERT_EQ(OCIStmtExecute(svc, prepared, err, 0, 0, nullptr, nullptr, OCI_STMT_SCROLLABLE_READONLY), OCI_SUCCESS);
    ASSERT_EQ(
        OCIDefineByPos(prepared, &define, err, 1, cell, sizeof cell, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT),
        OCI_SUCCESS);
    std::string seen;
    while (OCIStmtFetch(prepared, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS) seen += cell;
    EXPECT_EQ(seen, "ab");
    EXPECT_EQ(OCIStmtFetch(prepared, err, 1, OCI_FETCH_FIRST, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-24391: invalid fetch operation");
    EXPECT_EQ(OCIStmtRelease(prepared, err, nullptr, 0, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(ocisub::live_handle_count(), live);
    // A text of length 0 cannot be prepared. The pointer still held the released statement, and
    // the failed call must set it to null so that nobody goes on using it.
    EXPECT_EQ(OCIStmtPrepare2(svc, &prepared, err, ora(sql), 0, nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(prepared, nullptr);
}

// A program that logs on through server and session handles: the logon is
// checked as OCILogon's is, OCITransCommit and the session's end commit,
// and a detached server takes the open work of its session with it. The
// host hears each step, never the password.
TEST_F(Client, ServerAndSessionHandlesLogOnAsOCILogonDoes) {
    std::vector<ocisub::Event> events;
    ocisub::set_event_listener([&](const ocisub::Event &e) { events.push_back(e); });
    OCIServer *server = nullptr;
    OCISession *session = nullptr;
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&server), OCI_HTYPE_SERVER, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&session), OCI_HTYPE_SESSION, 0, nullptr), OCI_SUCCESS);
    // OCILogon would make the service context itself; on this way the program allocates it and
    // attaches the server and the session to it.
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr), OCI_SUCCESS);
    const std::string unknown = identifier + "_unknown";
    // Fails before any account is involved, and the host hears nothing of it: the first event
    // below is the logon with the wrong password.
    EXPECT_EQ(OCIServerAttach(server, err, ora(unknown), static_cast<sb4>(unknown.size()), OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-12154: TNS:could not resolve the connect identifier specified");
    ASSERT_EQ(OCIServerAttach(server, err, ora(identifier), static_cast<sb4>(identifier.size()), OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, err), OCI_SUCCESS);
    ASSERT_EQ(OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char *>(user), static_cast<ub4>(std::strlen(user)),
                         OCI_ATTR_USERNAME, err),
              OCI_SUCCESS);
    char wrong[] = "wrong";
    ASSERT_EQ(OCIAttrSet(session, OCI_HTYPE_SESSION, wrong, 5, OCI_ATTR_PASSWORD, err), OCI_SUCCESS);
    EXPECT_EQ(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-01017: invalid username/password; logon denied");
    // The same session handle is tried again with only the password replaced; the user name set
    // before still holds.
    ASSERT_EQ(OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char *>(password),
                         static_cast<ub4>(std::strlen(password)), OCI_ATTR_PASSWORD, err),
              OCI_SUCCESS);
    ASSERT_EQ(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS) << error_text();
    // Ties the session to the service context, through which the statements below are executed.
    ASSERT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, err), OCI_SUCCESS);
    // A session that has begun cannot begin again. This refusal causes no event either.
    EXPECT_EQ(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(error_text(), "ORA-24313: user already authenticated");

    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('committed')"), "");
    ASSERT_EQ(OCITransCommit(svc, err, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "1");
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('ended')"), "");
    // The row "ended" was not committed by itself, so the count of 2 shows that ending the session
    // did it.
    ASSERT_EQ(OCISessionEnd(svc, err, session, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "2");
    // Begins once more on the same handles, with the user name and password they still hold.
    ASSERT_EQ(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('detached')"), "");
    // Detaches the server while a row is uncommitted. The row "detached" is lost, and the service
    // context has no connection for the statement that follows.
    ASSERT_EQ(OCIServerDetach(server, err, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(read("SELECT group_concat(P_NUMBER) FROM (SELECT P_NUMBER FROM ERP_BOM_TABLE ORDER BY 1)"),
              "committed,ended");
    EXPECT_EQ(execute("SELECT 1 FROM DUAL"), "ORA-03114: not connected to ORACLE");
    ocisub::set_event_listener({});

    using Kind = ocisub::Event::Kind;
    // The explicit commit has an event of its own, but the commit made by ending the session shows
    // only as the logoff. The detach is told as a logoff too.
    const Kind expected[] = {Kind::logon,  Kind::logon, Kind::statement, Kind::commit, Kind::statement,
                             Kind::logoff, Kind::logon, Kind::statement, Kind::logoff};
    ASSERT_EQ(events.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i]) << i;
        EXPECT_EQ(events[i].database, identifier) << i;
        EXPECT_EQ(events[i].user, user) << i;
        // Only the first event, the logon with the wrong password, carries an error.
        EXPECT_EQ(events[i].error.empty(), i != 0) << i;
        for (const std::string &text : {events[i].sql, events[i].error}) {
            EXPECT_EQ(text.find(password), std::string::npos);
            EXPECT_EQ(text.find(wrong), std::string::npos);
        }
    }
    svc = nullptr;
}

}  // namespace

#if !defined(_WIN32)
namespace {

// While it lives, the process is held to the files' permissions as any
// user is: a test run as root drops the capabilities that pass them by,
// and takes them back at the end. Elsewhere there is nothing to drop.
class PermissionsHold {
public:
    PermissionsHold() {
        // Version 3 of the interface describes the capabilities in two 32-bit words for each set,
        // hence the arrays of two. The process id in the header stays 0, which means the calling
        // thread.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // The capability's number divided by 32 chooses the word, the remainder the bit; number 1,
        // for instance, is bit 1 of word 0. Only the effective set is lowered. The permitted set
        // keeps the three, and without that the destructor could not raise them again.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionsHold() {
        // Puts back exactly what was read at the start, and does so only if the lowering
        // succeeded; otherwise there is nothing to undo.
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the capabilities when it ended, while the original was still meant to
    // hold them down.
    PermissionsHold(const PermissionsHold &) = delete;
    PermissionsHold &operator=(const PermissionsHold &) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

}  // namespace

// A database that cannot be written, in a folder that may not take SQLite's
// side files either, is read as any other, and refuses the first change as
// a database open for read-only access does.
TEST_F(Client, AReadOnlyDatabaseIsReadAndRefusesWrites) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('P')");
    const std::string folder = dir + "/read-only";
    const std::string file = folder + "/staging.db";
    struct Case {
        const char *what;
        mode_t file_mode, folder_mode;
    };
    // Covers the file and the folder each alone and then both. A folder without write permission
    // matters even when the file has it, since SQLite's side files would have to be created there.
    const Case cases[] = {
        {"a read-only file", 0444, 0755},
        {"a read-only folder", 0644, 0555},
        {"both", 0444, 0555},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(path, file);
        // logon() always uses the fixture's identifier, so that is turned to the copy here and
        // back to the fixture's own file after the loop.
        ocisub::register_connect_identifier(identifier, file);
        ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        {
            // Set up after the files have their modes and gone at the end of the block. Without it
            // a run as root would write to the file in spite of its mode, and the insert would not
            // be refused.
            PermissionsHold hold;
            logon();
            EXPECT_EQ(select("SELECT count(*) FROM ERP_BOM_TABLE"), "1") << c.what;
            EXPECT_EQ(execute("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('Q')"),
                      "ORA-16000: database open for read-only access")
                << c.what;
            // The refused change must not keep the session from ending normally.
            EXPECT_EQ(OCILogoff(svc, err), OCI_SUCCESS) << error_text();
        }
        // Gives the folder its write permission back, so that the copy in it can be removed by the
        // next round or when the scratch folder is cleared.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
    ocisub::register_connect_identifier(identifier, path);
}
#endif
