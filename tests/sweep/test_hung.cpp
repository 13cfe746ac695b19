// A case whose outside program never ends is ended at the case limit with
// everything it started, and an interrupt ends every case; neither leaves
// a process behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "hung_program.hpp"
#include "scratch_dir.hpp"
#include "sweep_table.hpp"

extern char **environ;

namespace {

using testsupport::read_all;

const char WORD_PROGRAM[] = "SubstMacros-MSWord.wsf";

std::string running_now(const testsupport::ScratchDir &dir) {
    std::string left;
    for (long pid : testsupport::pids_in(dir.file("pids")))
        if (testsupport::running(pid)) left += "program process " + std::to_string(pid) + "\n";
    for (const std::string &p : testsupport::processes_mentioning(dir.path())) left += p + "\n";
    return left;
}

// What still runs of the test's processes once the kernel has finished
// those the sweep killed: a process sent SIGKILL is gone a moment later,
// not at once, and on a busy machine that moment can outlast the sweep.
std::string left_running(const testsupport::ScratchDir &dir) {
    std::string left = running_now(dir);
    for (int tries = 0; tries < 250 && !left.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = running_now(dir);
    }
    return left;
}

// The verdicts of a table's case rows, in the table's order.
std::vector<std::string> verdicts(const std::string &table) {
    std::vector<std::string> found;
    for (const sweeptest::TableRow &row : sweeptest::table_rows(table)) found.push_back(row.verdict);
    return found;
}

std::size_t count(const std::vector<std::string> &rows, const std::string &verdict) {
    std::size_t n = 0;
    for (const std::string &r : rows) n += r == verdict;
    return n;
}

// One start of the program hangs: the scenario's own run's, or one case's.
// The limit is far above what a run takes under the sanitizers on a busy
// machine, so that only the hung start reaches it.
TEST(SweepHung, ACaseWhoseProgramNeverEndsIsHungAndLeavesNothingRunning) {
    struct Row {
        const char *what;
        bool own_run_gets_through;
    };
    const Row rows[] = {
        {"the scenario's own run hangs", false},
        {"one case hangs", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDir dir("sweep-hung");
        ASSERT_TRUE(dir.made());
        std::string programs = dir.file("programs"), out = dir.file("out");
        std::filesystem::create_directories(programs);
        testsupport::write_hung_program(programs, WORD_PROGRAM, dir.file("pids"),
                                        row.own_run_gets_through ? dir.file("calm") : "", dir.file("once"));
        if (row.own_run_gets_through) std::ofstream(dir.file("calm")) << "";
        std::ofstream(dir.file("once")) << "";

        std::optional<int> status =
            testsupport::run_program({TCSIM_PATH, "sweep", DATASET_SCENARIO, "--out", out, "--programs", programs,
                                      "--case-timeout", "10", "--jobs", "8"},
                                     dir.file("terminal.txt"));
        std::string table = read_all(out + "/sweep.txt");
        EXPECT_EQ(status, 1) << read_all(dir.file("terminal.txt"));
        std::vector<std::string> found = verdicts(table);
        EXPECT_EQ(count(found, "hung"), row.own_run_gets_through ? 1u : 0u) << table;
        EXPECT_GT(count(found, "clean"), 0u) << table;
        EXPECT_EQ(table.find("own run was still running") != std::string::npos, !row.own_run_gets_through) << table;

        // A hung run comes with the replay line a broken case gets.
        std::size_t at = row.own_run_gets_through ? table.find("): hung\n") : table.find("own run was still running");
        ASSERT_NE(at, std::string::npos) << table;
        std::size_t replay = table.find("    replay: tcsim run " DATASET_SCENARIO " --out " + out + "/replay", at);
        EXPECT_NE(replay, std::string::npos) << table;
        EXPECT_NE(table.find("--programs " + programs, replay), std::string::npos) << table;

        EXPECT_EQ(testsupport::pids_in(dir.file("pids")).size(), 2u) << "the program and its child, once";
        EXPECT_EQ(left_running(dir), "");
    }
}

// Starts argv without waiting; its output goes to `output`.
pid_t start(const std::vector<std::string> &argv, const std::string &output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char *> arguments;
    for (const std::string &a : argv) arguments.push_back(const_cast<char *>(a.c_str()));
    arguments.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(SweepHung, SigtermEndsEveryCaseAndWritesTheTableOfThoseDone) {
    testsupport::ScratchDir dir("sweep-term");
    ASSERT_TRUE(dir.made());
    std::string programs = dir.file("programs"), out = dir.file("out");
    std::filesystem::create_directories(programs);
    testsupport::write_hung_program(programs, WORD_PROGRAM, dir.file("pids"), dir.file("calm"));
    std::ofstream(dir.file("calm")) << "";

    // No case ends by its limit here: only the signal ends the hung ones.
    pid_t sweep = start({TCSIM_PATH, "sweep", DATASET_SCENARIO, "--out", out, "--programs", programs, "--case-timeout",
                         "3600", "--jobs", "2"},
                        dir.file("terminal.txt"));
    ASSERT_GT(sweep, 0);
    // Until both workers wait for a program that never ends (two pids each).
    for (int tries = 0; tries < 6000 && testsupport::pids_in(dir.file("pids")).size() < 4; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(testsupport::pids_in(dir.file("pids")).size(), 4u) << read_all(dir.file("terminal.txt"));
    ::kill(sweep, SIGTERM);
    int wait_status = 0;
    ASSERT_EQ(::waitpid(sweep, &wait_status, 0), sweep);

    std::string terminal = read_all(dir.file("terminal.txt")), table = read_all(out + "/sweep.txt");
    ASSERT_TRUE(WIFEXITED(wait_status)) << terminal;
    EXPECT_EQ(WEXITSTATUS(wait_status), 128 + SIGTERM) << terminal;
    EXPECT_NE(table.find("interrupted by SIGTERM after "), std::string::npos) << table;
    EXPECT_NE(terminal.find("interrupted by SIGTERM after "), std::string::npos) << terminal;
    std::vector<std::string> found = verdicts(table);
    EXPECT_GT(found.size(), 0u) << "the cases done before the signal\n" << table;
    EXPECT_EQ(count(found, "hung"), 0u) << "the cases the signal ended are not in the table\n" << table;
    EXPECT_NE(table.find("cases run: " + std::to_string(found.size()) + ","), std::string::npos) << table;
    EXPECT_EQ(left_running(dir), "");
}

// The case servers of a sweep: its children that serve its cases (not the
// cases they fork, whose parent is a server).
std::vector<long> case_servers_of(pid_t sweep) {
    std::vector<long> servers;
    for (const std::string &found : testsupport::processes_mentioning(" child sweep-server ")) {
        long pid = std::stol(found);
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        if (fields >> state >> parent && parent == sweep) servers.push_back(pid);
    }
    return servers;
}

// A case server that dies (here killed from outside, three times) is
// replaced, and the case it was running runs again: the table is that of a
// sweep where none died.
TEST(SweepHung, ACaseServerThatDiesIsReplacedAndTheTableStaysTheSame) {
    testsupport::ScratchDir dir("sweep-restart");
    ASSERT_TRUE(dir.made());
    std::string whole = dir.file("whole"), killed = dir.file("killed");
    ASSERT_EQ(testsupport::run_program({TCSIM_PATH, "sweep", ERP_SCENARIO, "--out", whole, "--jobs", "2"},
                                       dir.file("whole.txt")),
              0)
        << read_all(dir.file("whole.txt"));

    pid_t sweep = start({TCSIM_PATH, "sweep", ERP_SCENARIO, "--out", killed, "--jobs", "2"}, dir.file("killed.txt"));
    ASSERT_GT(sweep, 0);
    int kills = 0, wait_status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(sweep, &wait_status, WNOHANG)) == 0) {
        std::vector<long> servers = case_servers_of(sweep);
        if (kills < 3 && !servers.empty() && ::kill(static_cast<pid_t>(servers.front()), SIGKILL) == 0) {
            ++kills;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ended, sweep);
    std::string terminal = read_all(dir.file("killed.txt"));
    EXPECT_GT(kills, 0) << "the sweep ended before a case server could be killed\n" << terminal;
    ASSERT_TRUE(WIFEXITED(wait_status)) << terminal;
    EXPECT_EQ(WEXITSTATUS(wait_status), 0) << terminal;
    std::vector<std::string> found = verdicts(read_all(killed + "/sweep.txt"));
    EXPECT_EQ(found, verdicts(read_all(whole + "/sweep.txt")));
    EXPECT_EQ(count(found, "clean"), found.size());
    EXPECT_EQ(left_running(dir), "");
}

}  // namespace
