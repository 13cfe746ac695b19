// The database client substitute as ordinary client programs meet it:
// programs in processes of their own (oci_program.cpp beside this file) writing
// and reading one staging database through the names file, also at the
// same time, and the databases and names file a tcsim run makes for them.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <vector>

#include "commands.hpp"
#include "staging_fixture.hpp"

namespace {

// An identifier no host registers: only the names file knows it.
const char by_name[] = "STAGING_BY_NAME";

// A program started with TNS_ADMIN pointing at a folder, running while the
// test goes on; its standard output and error go to a file of that folder.
class Program {
public:
    Program(const std::vector<std::string> &args, const std::string &tns_admin, const char *file = OCI_PROGRAM)
        : output_(tns_admin + "/program-" + std::to_string(++started_) + ".txt") {
        std::vector<std::string> argv = args;
        argv[0] = file;
        ended_ = std::async(std::launch::async, [argv, tns_admin, output = output_] {
            return testsupport::run_program(argv, output, output, {{"TNS_ADMIN", tns_admin}});
        });
    }

    // The exit status (-1 when it did not exit), with what it wrote, its
    // lines ended with "\n" whatever the platform ends them with.
    int finish(std::string *output) {
        std::optional<int> status = ended_.get();
        *output = testsupport::read_all(output_);
        output->erase(std::remove(output->begin(), output->end(), '\r'), output->end());
        std::error_code ignored;
        std::filesystem::remove(output_, ignored);
        return status.value_or(-1);
    }

private:
    static inline std::atomic<int> started_{0};
    std::string output_;
    std::future<std::optional<int>> ended_;
};

class OrdinaryProgram : public StagingDatabase {
protected:
    void SetUp() override {
        StagingDatabase::SetUp();
        std::ofstream(dir + "/tnsnames.ora") << by_name << " = staging.db\n";
    }

    std::vector<std::string> writer(const std::string &prefix, int rows, int rows_per_commit) const {
        return {"oci_program",
                "write",
                by_name,
                user,
                password,
                prefix,
                std::to_string(rows),
                std::to_string(rows_per_commit)};
    }

    std::vector<std::string> reader(const std::string &prefix) const {
        return {"oci_program", "read", by_name, user, password, prefix};
    }
};

TEST_F(OrdinaryProgram, WritesThroughTheNamesFileAndAnotherProcessReadsTheRows) {
    std::string written, rows;
    ASSERT_EQ(Program(writer("P1", 3, 2), dir).finish(&written), 0) << written;
    EXPECT_EQ(written, "batch 1\nbatch 2\n");
    ASSERT_EQ(Program(reader("P1"), dir).finish(&rows), 0) << rows;
    EXPECT_EQ(rows, "P1-0001 1\nP1-0002 1\nP1-0003 2\n");
}

// The two writers overlap: each takes a batch number and commits fifty
// times while the other holds or waits for the write lock.
TEST_F(OrdinaryProgram, TwoProcessesWriteOneDatabaseAtOnceAndNothingIsLost) {
    Program first(writer("A", 1000, 20), dir);
    Program second(writer("B", 1000, 20), dir);
    std::string first_out, second_out;
    EXPECT_EQ(first.finish(&first_out), 0) << first_out;
    EXPECT_EQ(second.finish(&second_out), 0) << second_out;
    for (const char *prefix : {"A", "B"})
        EXPECT_EQ(read(std::string("SELECT count(DISTINCT PART_NUMBER) || ' ' || count(DISTINCT BATCH_ID) FROM "
                                   "ERP_BOM_INFO_TABLE WHERE P_NUMBER = '") +
                       prefix + "'"),
                  "1000 50")
            << prefix;
    EXPECT_EQ(read("SELECT count(DISTINCT BATCH_ID) || ' ' || min(BATCH_ID + 0) || ' ' || max(BATCH_ID + 0) FROM "
                   "ERP_BOM_INFO_TABLE"),
              "100 1 100");
}

// The scenario's keys of a database made anew, and the names file of the
// run, which a program run with TNS_ADMIN set to the run's folder follows.
class TcsimRun : public StagingDatabase {
protected:
    int tcsim(const std::vector<std::string> &args, const std::string &scenario, std::string *output) {
        std::ofstream(dir + "/scenario.json") << scenario;
        std::vector<std::string> argv = {"tcsim"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(dir + "/scenario.json");
        return Program(argv, dir, TCSIM_PROGRAM).finish(output);
    }
};

TEST_F(TcsimRun, MakesEachDatabaseAsTheScenarioSaysAndNamesThemAll) {
    const std::string out = dir + "/out";
    std::string output;
    ASSERT_EQ(tcsim({"run", "--quiet", "--out", out},
                    R"({ "site": { "staging_databases": [
                         { "name": "ERPDB", "character_set": "ZHS16GBK", "length_semantics": "CHAR",
                           "accounts": [ { "user": "erp", "password": "erp-secret" } ] },
                         { "name": "QZDB", "accounts": [
                           { "user": "qz", "password": "qz-secret", "password_iterations": 1000 } ] } ] } })",
                    &output),
              0)
        << output;
    std::ifstream names(out + "/tnsnames.ora");
    std::string text((std::istreambuf_iterator<char>(names)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nERPDB = ERPDB.sqlite\nQZDB = QZDB.sqlite\n"), std::string::npos) << text;
    std::ifstream written(out + "/.tcsim-written");
    std::string manifest((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(manifest.find("tnsnames.ora"), std::string::npos) << manifest;
    const char parameters[] =
        "SELECT group_concat(VALUE, ' ') FROM (SELECT VALUE FROM OCISUB_DATABASE_PARAMETERS "
        "WHERE PARAMETER LIKE 'NLS%' ORDER BY PARAMETER)";
    path = out + "/ERPDB.sqlite";
    EXPECT_EQ(read(parameters), "ZHS16GBK CHAR");
    const char work_factors[] = "SELECT group_concat(USERNAME || ' ' || ITERATIONS) FROM OCISUB_ACCOUNTS";
    EXPECT_EQ(read(work_factors), "ERP 100000");
    path = out + "/QZDB.sqlite";
    EXPECT_EQ(read(parameters), "AL32UTF8 BYTE");
    EXPECT_EQ(read(work_factors), "QZ 1000");
    std::string rehearsal_rows;
    EXPECT_EQ(Program({"oci_program", "read", "QZDB", "qz", "qz-secret", "P"}, out).finish(&rehearsal_rows), 0)
        << rehearsal_rows;

    std::string written_rows, rows;
    ASSERT_EQ(Program({"oci_program", "write", "erpdb", "erp", "erp-secret", "P", "1", "1"}, out).finish(&written_rows),
              0)
        << written_rows;
    ASSERT_EQ(Program({"oci_program", "read", "ERPDB", "erp", "erp-secret", "P"}, out).finish(&rows), 0) << rows;
    EXPECT_EQ(rows, "P-0001 1\n");
}

// The files a writer leaves when it dies before a checkpoint: its rows
// committed to the write-ahead log only.
TEST_F(TcsimRun, AFileInWriteAheadLogModeIsCopiedWithItsCommittedRows) {
    const std::string died = dir + "/died";
    std::filesystem::create_directory(died);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint=0; BEGIN; "
                           "WITH n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                           "INSERT INTO ERP_BOM_TABLE (P_NUMBER) SELECT 'P' || i FROM n; COMMIT",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::filesystem::copy_file(path, died + "/ERP.db");
    std::filesystem::copy_file(path + "-wal", died + "/ERP.db-wal");
    sqlite3_close(writer);
    const std::string before = testsupport::read_all(died + "/ERP.db");

    const std::string out = dir + "/out";
    std::string output;
    ASSERT_EQ(tcsim({"run", "--quiet", "--out", out},
                    R"({ "site": { "staging_databases": [ { "name": "ERPDB", "file": "died/ERP.db" } ] } })", &output),
              0)
        << output;
    path = out + "/ERPDB.sqlite";
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_TABLE"), "5");
    EXPECT_EQ(read("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(testsupport::read_all(died + "/ERP.db"), before) << "the scenario's own file is only read";
}

// A file that is no SQLite database, or one whose pages are damaged, is
// refused where the scenario names it.
TEST_F(TcsimRun, CheckRefusesAFileThatIsNoIntactDatabase) {
    std::ofstream(dir + "/text.db") << "rows, as a person might have typed them\n";
    std::filesystem::copy_file(path, dir + "/damaged.db");
    {
        std::fstream damaged(dir + "/damaged.db", std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(4096);  // the pages after the first, their headers among them
        damaged << std::string(3 * 4096, '\x5a');
    }
    struct Case {
        const char *file;
        std::string why;
    };
    const Case cases[] = {
        {"text.db", "text.db is not an SQLite database"},
        {"damaged.db", "damaged.db fails SQLite's integrity check: "},
    };
    for (const Case &c : cases) {
        std::string output;
        const std::string scenario =
            R"({ "site": { "staging_databases": [ { "name": "ERPDB", "file": ")" + std::string(c.file) + R"(" } ] } })";
        EXPECT_EQ(tcsim({"check"}, scenario, &output), 2) << c.file;
        EXPECT_NE(output.find("scenario.json:1:" + std::to_string(scenario.find(c.file)) + ": the staging database "),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(c.why), std::string::npos) << output;
    }
}

TEST_F(TcsimRun, CheckRefusesParametersADatabaseCannotHave) {
    struct Case {
        std::string database;
        std::string why;
    };
    const Case cases[] = {
        {R"("name": "ERPDB", "character_set": "GB2312")",
         "unknown character set \"GB2312\": AL32UTF8, UTF8 or ZHS16GBK"},
        {R"("name": "ERPDB", "character_set": "al32utf8")",
         "unknown character set \"al32utf8\": AL32UTF8, UTF8 or ZHS16GBK"},
        {R"("name": "ERPDB", "length_semantics": "CHARS")", "unknown length semantics \"CHARS\": BYTE or CHAR"},
        {R"("name": "ERPDB", "length_semantics": 1)", "must be a text"},
        {R"("name": "ERPDB", "file": "staging.db", "length_semantics": "CHAR")",
         "\"length_semantics\" belongs to a database made anew, not to a file"},
        {R"("name": "ERPDB", "accounts": [ { "user": "erp", "password": "p", "password_iterations": 999 } ])",
         "a rehearsal account's password_iterations is from 1000 to 100000 (the production work factor)"},
        {R"("name": "ERPDB", "accounts": [ { "user": "erp", "password": "p", "password_iterations": 100001 } ])",
         "a rehearsal account's password_iterations is from 1000 to 100000 (the production work factor)"},
        {R"("name": "ERPDB", "accounts": [ { "user": "erp", "password": "p", "password_iterations": "1000" } ])",
         "must be a whole number"},
    };
    for (const Case &c : cases) {
        std::string output;
        EXPECT_EQ(tcsim({"check"}, R"({ "site": { "staging_databases": [ {)" + c.database + "} ] } }", &output), 2)
            << c.database;
        EXPECT_NE(output.find(c.why), std::string::npos) << output;
    }
}

}  // namespace
