// Connect identifiers resolved through the names file ($TNS_ADMIN/
// tnsnames.ora) when the host registered none, as an ordinary client
// program reaches its database.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <oci.h>

#include "environment.hpp"
#include "staging_fixture.hpp"

namespace {

// OCI takes its texts as OraText pointers. The result points into s and lives no longer than it
// does: where a char array is passed, the temporary string lasts until the end of the full call
// expression, which is long enough for a logon but not for a pointer kept in a variable.
const OraText *ora(const std::string &s) { return reinterpret_cast<const OraText *>(s.c_str()); }

// An identifier no host registers: only the names file knows it.
const char by_name[] = "STAGING_BY_NAME";

class NamesFile : public StagingDatabase {
protected:
    // The variable belongs to the whole test process, so it is removed here; otherwise later tests
    // would resolve identifiers through this folder.
    void TearDown() override {
        testsupport::unset_env("TNS_ADMIN");
        StagingDatabase::TearDown();
    }

    void write_names(const std::string &folder, const std::string &text) {
        std::filesystem::create_directories(folder);
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // a logon reads it. Each call overwrites the previous file.
        std::ofstream(folder + "/tnsnames.ora") << text;
        testsupport::set_env("TNS_ADMIN", folder);
    }

    // Logs on and off again: "" when the logon succeeded, else its error
    // text; *rows is the number of rows of ERP_BOM_TABLE the session sees.
    std::string logon(const std::string &database, std::string *rows = nullptr) {
        // Each logon uses an environment of its own. Freeing that at the end also frees the error
        // and service handles allocated under it, on both paths, so the error text is copied into
        // a string first.
        OCIEnv *env = nullptr;
        OCIError *err = nullptr;
        OCISvcCtx *svc = nullptr;
        OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        std::string text;
        if (OCILogon(env, err, &svc, ora(user), static_cast<ub4>(std::strlen(user)), ora(password),
                     static_cast<ub4>(std::strlen(password)), ora(database),
                     static_cast<ub4>(database.size())) != OCI_SUCCESS) {
            OraText buffer[512] = {0};
            sb4 code = 0;
            OCIErrorGet(err, 1, nullptr, &code, buffer, sizeof buffer, OCI_HTYPE_ERROR);
            text = reinterpret_cast<char *>(buffer);
        } else if (rows) {
            *rows = count_rows(env, err, svc);
        }
        OCIHandleFree(env, OCI_HTYPE_ENV);
        return text;
    }

    static std::string count_rows(OCIEnv *env, OCIError *err, OCISvcCtx *svc) {
        OCIStmt *stmt = nullptr;
        OCIDefine *define = nullptr;
        // The cell starts empty, so a step that fails gives "" and neither "0" nor "1". SQLT_STR
        // delivers the count as text with a closing zero.
        char cell[32] = {0};
        const std::string sql = "SELECT count(*) FROM ERP_BOM_TABLE";
        OCIHandleAlloc(env, reinterpret_cast<void **>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
        OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
        OCIDefineByPos(stmt, &define, err, 1, cell, sizeof cell, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        // One iteration on a query executes it and fetches the first row into the defined cell, so
        // no separate fetch is needed.
        OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        return cell;
    }
};

TEST_F(NamesFile, ResolvesWhatTheRegistryLacksAndTheRegistryWins) {
    // One row here and none in other.db: the count tells which database a session has reached.
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('in the registered database')");
    std::string error;
    ASSERT_EQ(ocisub::create_staging_database(dir + "/other.db", {{user, password}}, &error), 0) << error;
    EXPECT_EQ(logon(by_name), "ORA-12154: TNS:could not resolve the connect identifier specified");
    // The text mixes a remark, an empty line, leading blanks, a tab, trailing blanks and a
    // carriage return, all of which the reader of the file has to bear. It also points the
    // registered identifier at other.db, which must have no effect.
    write_names(dir, "# staging databases\n\n" + std::string(by_name) + " = other.db\n  " + identifier +
                         "\t=  other.db  \r\n");
    struct Case {
        std::string database;
        std::string rows;
    };
    // The lower-case spelling finds the same entry, as case does not matter. The registered
    // identifier still counts "1", so its registration wins over the file.
    const Case cases[] = {{by_name, "0"}, {"staging_by_name", "0"}, {identifier, "1"}};
    for (const Case &c : cases) {
        std::string rows;
        EXPECT_EQ(logon(c.database, &rows), "") << c.database;
        EXPECT_EQ(rows, c.rows) << c.database;
    }
    EXPECT_EQ(logon("NOT_IN_THE_FILE"), "ORA-12154: TNS:could not resolve the connect identifier specified");
}

// The file is refused whole, so the valid entry before a broken line is
// not taken either.
TEST_F(NamesFile, RefusesAFileThatIsMalformedOrLeadsOutOfItsFolder) {
    // A folder below dir, so that "../staging.db" and the link lead to the fixture's own database
    // outside it, while inside.db gives the valid entries a file within.
    const std::string folder = dir + "/names";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("../staging.db", folder + "/link.db");
    std::ofstream(folder + "/inside.db") << "";
    struct Case {
        std::string line;
        std::string why;
    };
    // The broken entry is always the second line. The link is refused although its name stays in
    // the folder, because its target does not. The last case repeats the first line's identifier
    // in other letter case, which counts as the same identifier.
    const Case cases[] = {
        {"OTHER staging.db", "line 2: an entry is IDENTIFIER = FILE"},
        {"OTHER = ../staging.db", "line 2: the database file \"../staging.db\" of OTHER leaves the folder of the names file"},
        {"OTHER = " + dir + "/staging.db",
         "line 2: the database file \"" + dir + "/staging.db\" of OTHER leaves the folder of the names file"},
        {"OTHER = link.db", "line 2: the database file \"link.db\" of OTHER leaves the folder of the names file"},
        {"OTHER DB = inside.db", "line 2: \"OTHER DB\" is not an identifier (letters, digits, \"_\", \"-\" and \".\")"},
        {"OTHER =", "line 2: no database file for OTHER"},
        {"staging_by_name = inside.db", "line 2: staging_by_name is defined twice"},
    };
    for (const Case &c : cases) {
        write_names(folder, std::string(by_name) + " = inside.db\n" + c.line + "\n");
        EXPECT_EQ(logon(by_name), "ORA-12154: TNS:could not resolve the connect identifier specified (" +
                                      (std::filesystem::path(folder) / "tnsnames.ora").string() + " " + c.why + ")")
            << c.line;
    }
}

}  // namespace
