// The database client substitute as ordinary client programs meet it:
// programs in processes of their own (tests/erp/oci_program.cpp) writing
// and reading one staging database through the names file, also at the
// same time, and the databases and names file a tcsim run makes for them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "staging_fixture.hpp"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace {

// An identifier no host registers: only the names file knows it.
const char by_name[] = "STAGING_BY_NAME";

// A program started with TNS_ADMIN pointing at a folder; its standard
// output and error, and how it ended.
class Program {
public:
    // The program starts in the constructor and runs on its own until finish, so two objects made
    // one after the other run at the same time. The first of args is only the name the program
    // sees as its own; what is run is file.
    Program(const std::vector<std::string> &args, const std::string &tns_admin, const char *file = OCI_PROGRAM) {
        // The inherited TNS_ADMIN is left out below, so the program finds one value for it, the
        // one given here.
        std::vector<std::string> env_texts = {"TNS_ADMIN=" + tns_admin};
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "TNS_ADMIN=", 10) != 0) env_texts.push_back(*e);
        // These hold pointers into the strings of args and env_texts. They are filled only once
        // env_texts is complete, because a vector that grows may move its strings and leave the
        // pointers dangling.
        std::vector<char *> argv, envp;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string &e : env_texts) envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        // Both members then keep their -1, and finish returns -1 without reading or waiting.
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output and errors share one pipe, so a failed expectation can print both.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, file, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its write end: as long as it is open, the read loop in finish
        // would never see the end of the output.
        close(fds[1]);
        out_ = fds[0];
    }

    // The exit status (-1 when it did not exit), with what it wrote.
    int finish(std::string *output) {
        // All output is read before the wait. The other way round, a program that fills the pipe
        // would block in its write while this process waits for it to end.
        char buffer[4096];
        ssize_t n;
        while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
        if (out_ >= 0) close(out_);
        int status = 0;
        // The test of pid_ comes first because waitpid with -1 would wait for any child. A program
        // ended by a signal also gives -1.
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class OrdinaryProgram : public StagingDatabase {
protected:
    void SetUp() override {
        StagingDatabase::SetUp();
        std::ofstream(dir + "/tnsnames.ora") << by_name << " = staging.db\n";
    }

    // Arguments of the write command: identifier, user, password, prefix of the rows, number of
    // rows, and rows to a commit.
    std::vector<std::string> writer(const std::string &prefix, int rows, int rows_per_commit) const {
        return {"oci_program", "write", by_name, user, password, prefix, std::to_string(rows),
                std::to_string(rows_per_commit)};
    }

    std::vector<std::string> reader(const std::string &prefix) const {
        return {"oci_program", "read", by_name, user, password, prefix};
    }
};

TEST_F(OrdinaryProgram, WritesThroughTheNamesFileAndAnotherProcessReadsTheRows) {
    std::string written, rows;
    // Three rows at two to a commit make two batches: rows 1 and 2 go into batch 1, and row 3 into
    // batch 2. The writer has ended before the reader starts, so the rows come from the database
    // alone.
    ASSERT_EQ(Program(writer("P1", 3, 2), dir).finish(&written), 0) << written;
    EXPECT_EQ(written, "batch 1\nbatch 2\n");
    ASSERT_EQ(Program(reader("P1"), dir).finish(&rows), 0) << rows;
    EXPECT_EQ(rows, "P1-0001 1\nP1-0002 1\nP1-0003 2\n");
}

// The two writers overlap: each takes a batch number and commits fifty
// times while the other holds or waits for the write lock.
TEST_F(OrdinaryProgram, TwoProcessesWriteOneDatabaseAtOnceAndNothingIsLost) {
    // Both must be constructed before the first finish, or the second would start only after the
    // first had ended. At 20 rows to a commit, 1000 rows make 50 batches for each writer.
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
    // Together the writers must have used the numbers 1 to 100, none shared and none skipped.
    // Adding 0 makes the comparison numeric; as text, "99" would be greater than "100".
    EXPECT_EQ(read("SELECT count(DISTINCT BATCH_ID) || ' ' || min(BATCH_ID + 0) || ' ' || max(BATCH_ID + 0) FROM "
                   "ERP_BOM_INFO_TABLE"),
              "100 1 100");
}

// The scenario's keys of a database made anew, and the names file of the
// run, which a program run with TNS_ADMIN set to the run's folder follows.
class TcsimRun : public StagingDatabase {
protected:
    // The scenario file is written anew for each call and passed as the last argument, after the
    // command and its options.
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
    // ERPDB sets both parameters and QZDB neither, so the second shows the defaults.
    ASSERT_EQ(tcsim({"run", "--quiet", "--out", out},
                    R"({ "site": { "staging_databases": [
                         { "name": "ERPDB", "character_set": "ZHS16GBK", "length_semantics": "CHAR",
                           "accounts": [ { "user": "erp", "password": "erp-secret" } ] },
                         { "name": "QZDB" } ] } })",
                    &output),
              0)
        << output;
    std::ifstream names(out + "/tnsnames.ora");
    std::string text((std::istreambuf_iterator<char>(names)), std::istreambuf_iterator<char>());
    // The leading line break makes the first entry start a line, and the text fixes the order of
    // the entries as that of the scenario.
    EXPECT_NE(text.find("\nERPDB = ERPDB.sqlite\nQZDB = QZDB.sqlite\n"), std::string::npos) << text;
    std::ifstream written(out + "/.tcsim-written");
    std::string manifest((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(manifest.find("tnsnames.ora"), std::string::npos) << manifest;
    // The inner query sorts by parameter name, so the values come out in a fixed order: character
    // set, then length semantics.
    const char parameters[] = "SELECT group_concat(VALUE, ' ') FROM (SELECT VALUE FROM OCISUB_DATABASE_PARAMETERS "
                              "WHERE PARAMETER LIKE 'NLS%' ORDER BY PARAMETER)";
    // The fixture's read queries the database at path, so setting it turns the later checks to the
    // databases that the run has made.
    path = out + "/ERPDB.sqlite";
    EXPECT_EQ(read(parameters), "ZHS16GBK CHAR");
    path = out + "/QZDB.sqlite";
    EXPECT_EQ(read(parameters), "AL32UTF8 BYTE");

    std::string written_rows, rows;
    // The names folder is now that of the run. Writing under "erpdb" and reading under "ERPDB"
    // must reach the same database.
    ASSERT_EQ(Program({"oci_program", "write", "erpdb", "erp", "erp-secret", "P", "1", "1"}, out).finish(&written_rows),
              0)
        << written_rows;
    ASSERT_EQ(Program({"oci_program", "read", "ERPDB", "erp", "erp-secret", "P"}, out).finish(&rows), 0) << rows;
    EXPECT_EQ(rows, "P-0001 1\n");
}

TEST_F(TcsimRun, CheckRefusesParametersADatabaseCannotHave) {
    struct Case {
        std::string database;
        std::string why;
    };
    // Each text is the inside of one database object, and the test adds the braces around it.
    // Parameter values have to match exactly, so "al32utf8" is refused, unlike identifiers, where
    // case does not matter.
    const Case cases[] = {
        {R"("name": "ERPDB", "character_set": "GB2312")", "unknown character set \"GB2312\": AL32UTF8, UTF8 or ZHS16GBK"},
        {R"("name": "ERPDB", "character_set": "al32utf8")",
         "unknown character set \"al32utf8\": AL32UTF8, UTF8 or ZHS16GBK"},
        {R"("name": "ERPDB", "length_semantics": "CHARS")", "unknown length semantics \"CHARS\": BYTE or CHAR"},
        {R"("name": "ERPDB", "length_semantics": 1)", "must be a text"},
        {R"("name": "ERPDB", "file": "staging.db", "length_semantics": "CHAR")",
         "\"length_semantics\" belongs to a database made anew, not to a file"},
    };
    for (const Case &c : cases) {
        std::string output;
        // The check must end with status 2. As finish gives -1 for a program that could not be
        // started or was killed, neither can pass for a refusal.
        EXPECT_EQ(tcsim({"check"}, R"({ "site": { "staging_databases": [ {)" + c.database + "} ] } }", &output), 2)
            << c.database;
        EXPECT_NE(output.find(c.why), std::string::npos) << output;
    }
}

}  // namespace
