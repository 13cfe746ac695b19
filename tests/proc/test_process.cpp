// test_process.cpp - the process and environment layer seen from its callers:
// what a started program receives, how its end is reported, and how programs
// and environment values are found.
#include "proc/process.h"
#include "proc/events.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file that can't be opened reads as an empty string, just like an empty file. The polling loop
// in the detached test relies on this while the mark file doesn't exist yet.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string &path, const std::string &content, mode_t mode)
{
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before the mode changes. The explicit chmod also gives the exact mode whatever the umask is.
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

void copy_probe(const std::string &to)
{
    write_file(to, read_file(PROC_PROBE), 0755);
}

// Each test gets its own directory and its own PATH, restored afterwards.
class Proc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir
        // can be taken from it only after the call.
        std::string tmpl = (std::filesystem::temp_directory_path() / "proc-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        dir = tmpl;
        const char *path = getenv("PATH");
        // An unset PATH and an empty one are different states. The flag keeps them apart, so
        // TearDown can remove the variable instead of setting it to "".
        had_path = path != nullptr;
        saved_path = path ? path : "";
    }
    void TearDown() override
    {
        if (had_path)
            setenv("PATH", saved_path.c_str(), 1);
        else
            unsetenv("PATH");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    bool had_path = false;
    std::string saved_path;
};

TEST_F(Proc, WaitedRunGivesTheProgramsExitCode)
{
    // 127 is what a shell reports for "not found"; here it is a real exit code.
    for (const char *code : {"0", "3", "127", "255"}) {
        const char *argv[] = {PROC_PROBE, "exit", code, nullptr};
        // No program can exit with -1, since exit codes here run from 0 to 255, so a call that
        // leaves the variable unwritten fails the comparison below.
        int exit_code = -1;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK) << code;
        EXPECT_EQ(exit_code, atoi(code));
    }
}

TEST_F(Proc, WaitedRunReportsAnEndBySignal)
{
    std::string term = std::to_string(SIGTERM);
    const char *argv[] = {PROC_PROBE, "signal", term.c_str(), nullptr};
    int exit_code = -1;
    // The status tells the two meanings of the number apart: with PROC_OK it is an exit code, here
    // it is the signal that ended the program.
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_ENDED_BY_SIGNAL);
    EXPECT_EQ(exit_code, SIGTERM);
}

// A host hears every start: the file that ran (or the name that was not
// found), the arguments, and how it ended.
TEST_F(Proc, EachStartIsToldToTheHost)
{
    std::vector<proc::StartEvent> starts;
    proc::set_event_listener([&](const proc::StartEvent &e) { starts.push_back(e); });
    const char *exits[] = {PROC_PROBE, "exit", "3", nullptr};
    const char *missing[] = {"no-such-program-here", "a b", nullptr};
    const char *detached[] = {PROC_PROBE, "exit", "0", nullptr};
    int exit_code = -1;
    proc_run_and_wait(exits, &exit_code);
    proc_run_and_wait(missing, &exit_code);
    proc_start_detached(detached);
    // The listener holds a reference to the local vector, so it has to be removed before the
    // vector goes out of scope.
    proc::set_event_listener({});

    // An assertion rather than an expectation, because the indexing below would run past the end
    // if fewer events had arrived.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].program, PROC_PROBE);
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"exit", "3"}));
    EXPECT_TRUE(starts[0].waited);
    EXPECT_EQ(starts[0].status, PROC_OK);
    EXPECT_EQ(starts[0].exit_code, 3);
    EXPECT_EQ(starts[1].program, "no-such-program-here");
    EXPECT_EQ(starts[1].arguments, (std::vector<std::string>{"a b"}));
    EXPECT_EQ(starts[1].status, PROC_NOT_STARTED);
    EXPECT_FALSE(starts[2].waited);
    EXPECT_EQ(starts[2].status, PROC_OK);
}

TEST_F(Proc, ArgumentsArriveExactlyAsGiven)
{
    std::string out = dir + "/args";
    std::string marker = dir + "/created-by-a-shell";
    // The marker file comes into being only if a shell interprets one of the touch arguments. The
    // others cover blanks, quotes, wildcards, an empty argument, a line break and non-ASCII bytes.
    std::vector<std::string> args = {
        "two words", "  lead and trail  ", "'single'", "\"double\"", "$(touch " + marker + ")",
        "`touch " + marker + "`", "; touch " + marker, "a|b&c>d<e", "*", "~", "", "line\nbreak",
        "back\\slash", "\xe5\xae\xa1\xe6\xa0\xb8", "%PATH%"};
    // The vector stores bare pointers into out and args, so neither string storage may change
    // until the run is over.
    std::vector<const char *> argv = {PROC_PROBE, "args", out.c_str()};
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    int exit_code = -1;
    ASSERT_EQ(proc_run_and_wait(argv.data(), &exit_code), PROC_OK);
    ASSERT_EQ(exit_code, 0);
    std::string expected;
    // Adding the character '\0' appends a real NUL byte, where a "\0" literal would append
    // nothing. So "*" becomes two bytes and the empty argument a lone NUL, matching what the probe
    // writes.
    for (const std::string &a : args)
        expected += a + '\0';
    EXPECT_EQ(read_file(out), expected);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(Proc, ProgramThatCannotStartIsNotAnExitCode)
{
    write_file(dir + "/plain", "data\n", 0644);
    // Executable text without a #! line is refused by the kernel, but execvp-style calls then hand
    // it to a shell. That fallback would create the file "ran", which the last check looks for.
    write_file(dir + "/script-without-interpreter", "touch " + dir + "/ran\n", 0755);
    mkdir((dir + "/folder").c_str(), 0755);
    setenv("PATH", dir.c_str(), 1);
    const std::string cases[] = {"no-such-program", dir + "/no-such-program", dir + "/plain",
                                 dir + "/script-without-interpreter", dir + "/folder", "folder"};
    for (const std::string &program : cases) {
        const char *argv[] = {program.c_str(), nullptr};
        // An unlikely start value shows that a failed start leaves the caller's exit code
        // untouched.
        int exit_code = -12345;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_NOT_STARTED) << program;
        EXPECT_EQ(exit_code, -12345) << program;
        EXPECT_EQ(proc_start_detached(argv), PROC_NOT_STARTED) << program;
    }
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0) << "text was run by a shell";
}

TEST_F(Proc, ProgramNamedWithoutDirectoryIsTakenFromPath)
{
    // The Office stamping programs are scripts by name; here they are plain executables.
    copy_probe(dir + "/SubstMacros-Test.wsf");
    setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
    const char *argv[] = {"SubstMacros-Test.wsf", "exit", "4", nullptr};
    int exit_code = -1;
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK);
    EXPECT_EQ(exit_code, 4);
}

TEST_F(Proc, MissingOrEmptyArgumentsAreRefused)
{
    const char *empty[] = {nullptr};
    const char *blank[] = {"", nullptr};
    const char *good[] = {PROC_PROBE, "exit", "0", nullptr};
    int exit_code = 0;
    EXPECT_EQ(proc_run_and_wait(nullptr, &exit_code), PROC_BAD_ARGUMENT);
    EXPECT_EQ(proc_run_and_wait(empty, &exit_code), PROC_BAD_ARGUMENT);
    EXPECT_EQ(proc_run_and_wait(blank, &exit_code), PROC_BAD_ARGUMENT);
    EXPECT_EQ(proc_run_and_wait(good, nullptr), PROC_BAD_ARGUMENT);
    EXPECT_EQ(proc_start_detached(empty), PROC_BAD_ARGUMENT);
}

TEST_F(Proc, DetachedStartReturnsWhileTheProgramRunsAndLeavesNoChild)
{
    std::string go = dir + "/go", mark = dir + "/mark";
    const char *argv[] = {PROC_PROBE, "await", go.c_str(), mark.c_str(), nullptr};
    ASSERT_EQ(proc_start_detached(argv), PROC_OK);

    // Had the start waited, the program would have given up before this file existed.
    write_file(go, "", 0644);
    // Waits up to about ten seconds for content, not mere existence, since the probe creates the
    // file before its text reaches it.
    for (int i = 0; i < 1000 && read_file(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(mark), "go");

    errno = 0;
    // With WNOHANG, waitpid returns 0 for a child still running and a process id for one that has
    // ended unreaped. Only a caller with no children gets -1 with ECHILD.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the caller is left";
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Proc, FindProgramTakesTheFirstExecutableFileOnPath)
{
    std::string a = dir + "/a", b = dir + "/b";
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    write_file(a + "/tool", "", 0644);
    write_file(b + "/tool", "", 0755);
    write_file(a + "/both", "", 0755);
    write_file(b + "/both", "", 0755);
    mkdir((a + "/adir").c_str(), 0755);
    write_file(b + "/adir", "", 0755);
    setenv("PATH", ("/nonexistent:" + a + ":" + b).c_str(), 1);

    // "tool" in the first directory lacks the execute bit and "adir" there is a directory, so both
    // resolve to the second; "both" stops at the first. A name containing a slash is checked
    // directly, without a search.
    struct Case {
        std::string name;
        proc_status status;
        std::string path;
    } cases[] = {
        {"tool", PROC_OK, b + "/tool"},
        {"both", PROC_OK, a + "/both"},
        {"adir", PROC_OK, b + "/adir"},
        {"none", PROC_NOT_FOUND, ""},
        {b + "/tool", PROC_OK, b + "/tool"},
        {a + "/tool", PROC_NOT_FOUND, ""},
    };
    for (const Case &c : cases) {
        char path[4096] = "";
        EXPECT_EQ(proc_find_program(c.name.c_str(), path, sizeof path), c.status) << c.name;
        if (c.status == PROC_OK) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }

    // The result ends in "/b/tool", seven characters plus the NUL, which fills eight bytes before
    // the directory in front is counted.
    char small[8];
    EXPECT_EQ(proc_find_program("tool", small, sizeof small), PROC_BUFFER_TOO_SMALL);
    unsetenv("PATH");
    char path[4096];
    EXPECT_EQ(proc_find_program("tool", path, sizeof path), PROC_NOT_FOUND);
}

TEST(ProcEnv, ValueIsCopiedWholeOrNotAtAll)
{
    setenv("PROC_TEST_SET", "abc", 1);
    setenv("PROC_TEST_EMPTY", "", 1);
    unsetenv("PROC_TEST_UNSET");
    // "abc" needs four bytes with its NUL. At size 3 the value becomes empty but the length is
    // still 3, so a caller can allocate length + 1 and retry. An unset variable leaves both
    // outputs as they were.
    struct Case {
        const char *name;
        size_t size;
        proc_status status;
        const char *value;
        size_t length;
    } cases[] = {
        {"PROC_TEST_SET", 4, PROC_OK, "abc", 3},
        {"PROC_TEST_SET", 3, PROC_BUFFER_TOO_SMALL, "", 3},
        {"PROC_TEST_EMPTY", 1, PROC_OK, "", 0},
        {"PROC_TEST_UNSET", 16, PROC_NOT_FOUND, "untouched", 99},
    };
    for (const Case &c : cases) {
        char value[16] = "untouched";
        size_t length = 99;
        EXPECT_EQ(proc_get_env(c.name, value, c.size, &length), c.status) << c.name << " " << c.size;
        EXPECT_STREQ(value, c.value) << c.name << " " << c.size;
        EXPECT_EQ(length, c.length) << c.name << " " << c.size;
    }
    char value[4];
    // The length output is optional: a null pointer is accepted.
    EXPECT_EQ(proc_get_env("PROC_TEST_SET", value, sizeof value, nullptr), PROC_OK);
}

}  // namespace
