// The sweep finds each planted fault of the probe library, calls every
// other case clean, and hands out a replay command that reproduces a case.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"
#include "sweep_table.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// A replay command as tcsim's arguments, its path first: split at blanks,
// as a shell splits it; the paths in it hold none.
std::vector<std::string> tcsim_command(const std::string &replay) {
    std::vector<std::string> command = {TCSIM_PATH};
    std::istringstream words(replay);
    for (std::string word; words >> word;) command.push_back(word);
    return command;
}

TEST(Sweep, FindsEachPlantedFaultAndNothingElse) {
    testsupport::ScratchDir dir("sweep");
    EXPECT_EQ(run_program({TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", dir.file("out"), "--lib-dir", PROBE_LIB_DIR},
                          dir.file("terminal.txt")),
              1)
        << read_all(dir.file("terminal.txt"));
    std::string table = read_all(dir.file("out/sweep.txt"));

    std::map<std::string, std::string> verdicts = sweeptest::verdicts_by_call(table);
    const std::map<std::string, std::string> &planted = sweeptest::PLANTED_FAULTS;
    ASSERT_GT(verdicts.size(), planted.size()) << table;
    for (const auto &[call, verdict] : verdicts) {
        auto found = planted.find(call);
        if (found == planted.end())
            EXPECT_EQ(verdict, "clean") << call << "\n" << table;
        else
            EXPECT_EQ(verdict.substr(0, found->second.size()), found->second) << call << "\n" << table;
    }
    for (const char *finding :
         {"left locked: F1", "step 2: platform memory left outstanding: 1 block(s)",
          "step 3 returned 919011 and changed the staging tables", "step 4: BOM window(s) left open: 1",
          "step 5 changed a row the step does not change when nothing fails: ERPDB "
          "ERP_BOM_TABLE inserted P_NUMBER=?"})
        EXPECT_NE(table.find(finding), std::string::npos) << finding << "\n" << table;
    for (const char *refused : {"AOM_refresh call 1)", "BOM_close_window call 1)"})
        EXPECT_EQ(table.find(refused), std::string::npos) << "a refused release is the platform's doing";
}

// A case's replay shows what the sweep found: the run's result holds the
// forgotten lock, and the run fails on the window left open as the sweep does.
TEST(Sweep, AReplayShowsWhatTheCaseBroke) {
    struct Row {
        const char *fault;
        int status;          // the replay's exit status
        const char *result;  // in the replay's result.json, after "locked_objects"
        const char *terminal;
    };
    const Row rows[] = {
        {"AOM_save:1:", 0, "\"F1\"", ""},
        {"TCTYPE_find_type:1:", 1, "", "!! BOM window(s) left open: 1"},
    };
    testsupport::ScratchDir dir("sweep-replay");
    run_program({TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", dir.file("out"), "--lib-dir", PROBE_LIB_DIR},
                dir.file("terminal.txt"));
    std::string table = read_all(dir.file("out/sweep.txt"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fault);
        std::size_t at = table.find(std::string("--fault ") + row.fault);
        ASSERT_NE(at, std::string::npos) << table;
        std::size_t start = table.rfind("replay: tcsim ", at) + std::string("replay: tcsim ").size();
        std::string replay = table.substr(start, table.find('\n', at) - start);
        EXPECT_EQ(run_program(tcsim_command(replay), dir.file("replay.txt")), row.status);
        std::string terminal = read_all(dir.file("replay.txt"));
        EXPECT_NE(terminal.find(row.terminal), std::string::npos) << terminal;
        std::string result = read_all(dir.file("out/replay/result.json"));
        std::size_t locked = result.rfind("\"locked_objects\"");
        ASSERT_NE(locked, std::string::npos) << result;
        if (*row.result) {
            EXPECT_LT(result.find(row.result, locked), result.find(']', locked)) << result;
        }
    }
}

// A transfer of two targets whose last class query fails has committed the
// rows it had and returns the query's status: its own verdict, which does not
// fail the sweep; every other case is clean.
TEST(Sweep, AStepThatFailsAfterItsCommitHasAVerdictOfItsOwn) {
    testsupport::ScratchDir dir("sweep-after-commit");
    EXPECT_EQ(run_program({TCSIM_PATH, "sweep", ERP_TWO_TARGETS_SCENARIO, "--out", dir.file("out")},
                          dir.file("terminal.txt")),
              0)
        << read_all(dir.file("terminal.txt"));
    std::string table = read_all(dir.file("out/sweep.txt"));
    std::map<std::string, std::string> verdicts = sweeptest::verdicts_by_call(table);
    ASSERT_GT(verdicts.size(), 2u) << table;
    for (const auto &[call, verdict] : verdicts) {
        bool last_query = call == "TCTYPE_ask_object_type 2" || call == "TCTYPE_ask_class_name 2";
        EXPECT_EQ(verdict, last_query ? "failed after commit" : "clean") << call << "\n" << table;
    }
    for (const char *line : {"not clean: 0, failed after commit: 2\n", "step 1 returned 515009 after committing",
                             "step 1 committed: ERPDB ERP_PART_INFO_TABLE inserted PART_NAMBER=C1 REVISION=A status 0",
                             "\n  failed after commit  "})
        EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
    EXPECT_NE(read_all(dir.file("terminal.txt")).find(", 0 not clean, 2 failed after commit (table in "),
              std::string::npos)
        << read_all(dir.file("terminal.txt"));
}

// The cases run side by side, each in a worker's folder of its own; the
// table, the order of standard error and DIR/run are those of one run after
// another.
TEST(Sweep, RunningCasesSideBySideChangesNothingOfWhatItFinds) {
    testsupport::ScratchDir dir("sweep-jobs");
    std::map<std::string, std::string> tables;
    for (const char *jobs : {"1", "4"}) {
        std::string out = dir.file(std::string("out-") + jobs);
        run_program({TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", out, "--lib-dir", PROBE_LIB_DIR, "--jobs", jobs},
                    dir.file("terminal.txt"));
        std::string table = read_all(out + "/sweep.txt");
        for (std::size_t at; (at = table.find(out)) != std::string::npos;) table.replace(at, out.size(), "OUT");
        tables[jobs] = table;

        std::string errors = read_all(out + "/stderr.txt");
        std::size_t at = errors.find("--- the scenario's own run\n");
        EXPECT_EQ(at, 0u) << errors;
        for (int n = 1; n <= 19; ++n) {
            std::size_t next = errors.find("--- case " + std::to_string(n) + " (", at);
            EXPECT_NE(next, std::string::npos) << "case " << n << " with --jobs " << jobs << "\n" << errors;
            at = next;
        }
        EXPECT_TRUE(std::ifstream(out + "/run/console.gbk").good()) << "the last case's outputs (it crashed)";
        EXPECT_FALSE(std::ifstream(out + "/slots/0/console.gbk").good()) << "the workers' folders are gone";
    }
    EXPECT_FALSE(tables["1"].empty());
    EXPECT_EQ(tables["1"], tables["4"]);
}

// The files of a run's folder, by their path in it.
std::set<std::string> files_in(const std::string &folder) {
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).generic_string());
    return files;
}

// The sweep keeps the outputs of its last case only, and the other cases
// write none: DIR/run holds every file a run of that case writes, its logs
// masked, whichever worker ran it.
TEST(Sweep, TheKeptCaseWritesEveryOutputOfARun) {
    testsupport::ScratchDir dir("sweep-kept");
    for (const char *jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        std::string out = dir.file(std::string("out-") + jobs);
        ASSERT_EQ(run_program({TCSIM_PATH, "sweep", ERP_TWO_TARGETS_SCENARIO, "--out", out, "--jobs", jobs},
                              dir.file("terminal.txt")),
                  0)
            << read_all(dir.file("terminal.txt"));
        std::vector<sweeptest::TableRow> rows = sweeptest::table_rows(read_all(out + "/sweep.txt"));
        ASSERT_GT(rows.size(), 2u);
        // The table lists the cases by their number: the last row is the last case.
        std::string fault = rows.back().call;
        fault.replace(fault.find(' '), 1, ":");
        std::string replay = dir.file(std::string("replay-") + jobs);
        run_program({TCSIM_PATH, "run", ERP_TWO_TARGETS_SCENARIO, "--out", replay, "--fault", fault + ":515009"},
                    dir.file("replay.txt"));
        std::set<std::string> kept = files_in(out + "/run");
        EXPECT_EQ(kept, files_in(replay));
        for (const char *file : {"result.json", "state-before.json", "state.json", "report.html", "junit.xml",
                                 "console.txt", "syslog.txt"})
            EXPECT_EQ(kept.count(file), 1u) << file;
        for (const char *log : {"console.gbk", "syslog.gbk", "console.txt", "syslog.txt"})
            EXPECT_EQ(read_all(out + "/run/" + log).find("erp-secret"), std::string::npos) << log;
    }
}

// What a sweep is given that it cannot take is refused before anything runs.
TEST(Sweep, RefusesAJobCountOutsideItsRange) {
    testsupport::ScratchDir dir("sweep-refused");
    for (const char *jobs : {"0", "257", "x", "4x", ""}) {
        std::string out = dir.file("out");
        std::optional<int> status =
            run_program({TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", out, "--lib-dir", PROBE_LIB_DIR, "--jobs", jobs},
                        dir.file("terminal.txt"));
        std::string terminal = read_all(dir.file("terminal.txt"));
        EXPECT_EQ(status, 2) << jobs << "\n" << terminal;
        EXPECT_NE(terminal.find(std::string("--jobs takes a number from 1 to 256, not ") + jobs), std::string::npos)
            << terminal;
        EXPECT_FALSE(std::ifstream(out + "/sweep.txt").good()) << jobs;
    }
}

}  // namespace
