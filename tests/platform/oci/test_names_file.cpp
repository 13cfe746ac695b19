// Connect identifiers resolved through the names file ($TNS_ADMIN/
// tnsnames.ora) when the host registered none, as an ordinary client
// program reaches its database.
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <oci.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "environment.hpp"
#include "staging_fixture.hpp"

namespace {

const OraText *ora(const std::string &s) {
    return reinterpret_cast<const OraText *>(s.c_str());
}

// An identifier no host registers: only the names file knows it.
const char by_name[] = "STAGING_BY_NAME";

class NamesFile : public StagingDatabase {
protected:
    void TearDown() override {
        testsupport::unset_env("TNS_ADMIN");
        StagingDatabase::TearDown();
    }

    void write_names(const std::string &folder, const std::string &text) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/tnsnames.ora") << text;
        testsupport::set_env("TNS_ADMIN", folder);
    }

    // Logs on and off again: "" when the logon succeeded, else its error
    // text; *rows is the number of rows of ERP_BOM_TABLE the session sees.
    std::string logon(const std::string &database, std::string *rows = nullptr) {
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

    // Attaches a server handle to the identifier: "" when it attached, else
    // the error text.
    std::string attach(const std::string &database) {
        OCIEnv *env = nullptr;
        OCIError *err = nullptr;
        OCIServer *server = nullptr;
        OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&server), OCI_HTYPE_SERVER, 0, nullptr);
        std::string text;
        if (OCIServerAttach(server, err, ora(database), static_cast<sb4>(database.size()), OCI_DEFAULT) !=
            OCI_SUCCESS) {
            OraText buffer[512] = {0};
            sb4 code = 0;
            OCIErrorGet(err, 1, nullptr, &code, buffer, sizeof buffer, OCI_HTYPE_ERROR);
            text = reinterpret_cast<char *>(buffer);
        }
        OCIHandleFree(env, OCI_HTYPE_ENV);
        return text;
    }

    static std::string count_rows(OCIEnv *env, OCIError *err, OCISvcCtx *svc) {
        OCIStmt *stmt = nullptr;
        OCIDefine *define = nullptr;
        char cell[32] = {0};
        const std::string sql = "SELECT count(*) FROM ERP_BOM_TABLE";
        OCIHandleAlloc(env, reinterpret_cast<void **>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
        OCIStmtPrepare(stmt, err, ora(sql), static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
        OCIDefineByPos(stmt, &define, err, 1, cell, sizeof cell, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        return cell;
    }
};

TEST_F(NamesFile, ResolvesWhatTheRegistryLacksAndTheRegistryWins) {
    seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER) VALUES ('in the registered database')");
    std::string error;
    ASSERT_EQ(ocisub::create_staging_database(dir + "/other.db", {{user, password}}, &error), 0) << error;
    EXPECT_EQ(logon(by_name), "ORA-12154: TNS:could not resolve the connect identifier specified");
    write_names(
        dir, "# staging databases\n\n" + std::string(by_name) + " = other.db\n  " + identifier + "\t=  other.db  \r\n");
    struct Case {
        std::string database;
        std::string rows;
    };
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
    const std::string folder = dir + "/names";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("../staging.db", folder + "/link.db");
    std::ofstream(folder + "/inside.db") << "";
    struct Case {
        std::string line;
        std::string why;
    };
    const Case cases[] = {
        {"OTHER staging.db", "line 2: an entry is IDENTIFIER = FILE"},
        {"OTHER = ../staging.db",
         "line 2: the database file \"../staging.db\" of OTHER leaves the folder of the names file"},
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

#if !defined(_WIN32)
// A names file that cannot be read to its end is refused, naming the file,
// never waited on or read in part: a pipe (no writer would ever come), a
// device, a file that fails to read, one too large, a line too long. The
// good entry in front is not taken either.
TEST_F(NamesFile, RefusesANamesFileThatCannotBeReadWhole) {
    const std::string folder = dir + "/names";
    const std::string names = (std::filesystem::path(folder) / "tnsnames.ora").string();
    const std::string good = std::string(by_name) + " = inside.db\n";
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string why;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(names.c_str(), 0600), 0); }, "is not a regular file"},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", names); }, "is not a regular file"},
        {"a folder", [&] { std::filesystem::create_directory(names); }, "is not a regular file"},
        {"a read that fails", [&] { std::filesystem::create_symlink("/proc/self/mem", names); },
         "cannot be read (Input/output error)"},
        {"a file too large",
         [&] {
             std::ofstream(names) << good;
             std::filesystem::resize_file(names, 3ull << 30);
         },
         "is larger than 1048576 bytes"},
        {"a line too long", [&] { std::ofstream(names) << good << "# " << std::string(4095, 'x') << "\n"; },
         "line 2: longer than 4096 bytes"},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/inside.db") << "";
        c.make();
        testsupport::set_env("TNS_ADMIN", folder);
        EXPECT_EQ(logon(by_name),
                  "ORA-12154: TNS:could not resolve the connect identifier specified (" + names + " " + c.why + ")")
            << c.what;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    write_names(folder, good + "# " + std::string(4094, 'x') + "\n");
    EXPECT_EQ(attach(by_name), "ORA-12541: TNS:no listener") << "a line of 4096 bytes is read";
}

// A database file that is a pipe would hold the attach and the logon up
// for good; it is no database, whichever way the identifier names it.
TEST_F(NamesFile, ADatabaseFileThatIsNoRegularFileHasNoListener) {
    const std::string pipe = dir + "/pipe.db";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((path + "-wal").c_str(), 0600), 0);
    write_names(dir, std::string(by_name) + " = pipe.db\n");
    for (const std::string &database : {std::string(by_name), identifier}) {
        EXPECT_EQ(attach(database), "ORA-12541: TNS:no listener") << database;
        EXPECT_EQ(logon(database), "ORA-12541: TNS:no listener") << database;
    }
    std::filesystem::remove(path + "-wal");
}
#endif

}  // namespace
