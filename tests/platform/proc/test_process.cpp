// test_process.cpp - the process and environment layer seen from its callers:
// what a started program receives, how its end is reported, and how programs
// and environment values are found. The same tests run on POSIX and on
// Windows; where the platforms differ (signals, executable bits, the script
// host, windows), a test says which one it is for.
#include "proc/process.h"
#include "proc/events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "captured_stdout.hpp"
#include "environment.hpp"
#include "scratch_dir.hpp"

#if !defined(_WIN32)
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#if defined(_WIN32)
// This test program is a host that offers a stand-in for one script, as a
// rehearsal host does (proc/events.hpp): the answer the test sets up for it.
namespace {
struct StandInAnswer {
    std::wstring script;  // the script answered for; none when empty
    int said = 0;
    std::wstring program;
    bool unterminated = false;  // fills the whole buffer, with no terminator
};
StandInAnswer &stand_in_answer() {
    static StandInAnswer answer;
    return answer;
}
}  // namespace

extern "C" __declspec(dllexport) int proc_host_stand_in(const wchar_t *script, wchar_t *program, size_t size) {
    const StandInAnswer &answer = stand_in_answer();
    if (answer.script.empty() || answer.script != script) return 0;
    if (answer.unterminated) {
        std::fill(program, program + size, L'x');
    } else if (answer.program.size() < size) {
        std::copy(answer.program.begin(), answer.program.end(), program);
        program[answer.program.size()] = L'\0';
    }
    return answer.said;
}
#endif

namespace fs = std::filesystem;
using testsupport::PATH_LIST_SEPARATOR;
using testsupport::set_env;
using testsupport::unset_env;

namespace {

#if defined(_WIN32)
const char SEP = '\\';
#else
const char SEP = '/';
#endif

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Windows has no executable bit: there every file counts, and the mode is
// only kept for the POSIX cases.
void write_file(const std::string &path, const std::string &content, int mode) {
    std::ofstream(path, std::ios::binary) << content;
#if defined(_WIN32)
    (void)mode;
#else
    chmod(path.c_str(), static_cast<mode_t>(mode));
#endif
}

void copy_probe(const std::string &to) {
    write_file(to, read_file(PROC_PROBE), 0755);
}

std::string joined(std::initializer_list<std::string> folders) {
    std::string path;
    for (const std::string &folder : folders)
        path += (path.empty() ? "" : std::string(1, PATH_LIST_SEPARATOR)) + folder;
    return path;
}

// Each test gets its own directory and its own PATH, restored afterwards.
class Proc : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = std::make_unique<testsupport::ScratchDir>("proc-test");
        ASSERT_TRUE(scratch->made());
        dir = fs::path(scratch->path()).make_preferred().string();
        saved_path = testsupport::get_env("PATH");
    }
    void TearDown() override {
        if (saved_path)
            set_env("PATH", *saved_path);
        else
            unset_env("PATH");
        scratch.reset();
    }
    std::string in_dir(const std::string &name) const { return dir + SEP + name; }

    // Starts the probe with "args OUT" and the arguments; what it read back.
    std::string read_back(const std::vector<std::string> &args) {
        std::string out = in_dir("args");
        fs::remove(out);
        std::vector<const char *> argv = {PROC_PROBE, "args", out.c_str()};
        for (const std::string &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        int exit_code = -1;
        EXPECT_EQ(proc_run_and_wait(argv.data(), &exit_code), PROC_OK);
        EXPECT_EQ(exit_code, 0);
        return read_file(out);
    }

    std::unique_ptr<testsupport::ScratchDir> scratch;
    std::string dir;
    std::optional<std::string> saved_path;
};

TEST_F(Proc, WaitedRunGivesTheProgramsExitCode) {
    // 127 is what a shell reports for "not found"; here it is a real exit code.
    for (const char *code : {"0", "3", "127", "255"}) {
        const char *argv[] = {PROC_PROBE, "exit", code, nullptr};
        int exit_code = -1;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK) << code;
        EXPECT_EQ(exit_code, atoi(code));
    }
}

#if !defined(_WIN32)
TEST_F(Proc, WaitedRunReportsAnEndBySignal) {
    std::string term = std::to_string(SIGTERM);
    const char *argv[] = {PROC_PROBE, "signal", term.c_str(), nullptr};
    int exit_code = -1;
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_ENDED_BY_SIGNAL);
    EXPECT_EQ(exit_code, SIGTERM);
}
#endif

// A host hears every start: the file that ran (or the name that was not
// found), the arguments, and how it ended.
TEST_F(Proc, EachStartIsToldToTheHost) {
    std::vector<proc::StartEvent> starts;
    proc::set_event_listener([&](const proc::StartEvent &e) { starts.push_back(e); });
    const char *exits[] = {PROC_PROBE, "exit", "3", nullptr};
    const char *missing[] = {"no-such-program-here", "a b", nullptr};
    const char *detached[] = {PROC_PROBE, "exit", "0", nullptr};
    int exit_code = -1;
    proc_run_and_wait(exits, &exit_code);
    proc_run_and_wait(missing, &exit_code);
    proc_start_detached(detached);
    proc::set_event_listener({});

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

#if defined(_WIN32)
// What this test program, as a host, hears through its export: the
// layer's fallback when no listener of its own is set, as in a deliverable.
std::vector<proc::StartEvent> heard_through_the_export;

extern "C" __declspec(dllexport) void proc_host_heard_start(const proc_start_note *note) {
    proc::StartEvent e;
    e.program = note->program;
    for (int i = 1; note->argv[i]; ++i) e.arguments.emplace_back(note->argv[i]);
    e.waited = note->waited != 0;
    e.status = static_cast<proc_status>(note->status);
    e.exit_code = note->exit_code;
    heard_through_the_export.push_back(e);
}

TEST_F(Proc, WithoutAListenerOfItsOwnTheLayerTellsTheHostProgramsExport) {
    heard_through_the_export.clear();
    const char *exits[] = {PROC_PROBE, "exit", "3", nullptr};
    int exit_code = -1;
    proc_run_and_wait(exits, &exit_code);
    ASSERT_EQ(heard_through_the_export.size(), 1u);
    EXPECT_EQ(heard_through_the_export[0].arguments, (std::vector<std::string>{"exit", "3"}));
    EXPECT_TRUE(heard_through_the_export[0].waited);
    EXPECT_EQ(heard_through_the_export[0].exit_code, 3);

    // A listener of its own comes first, and the export hears nothing.
    std::vector<proc::StartEvent> starts;
    proc::set_event_listener([&](const proc::StartEvent &e) { starts.push_back(e); });
    proc_run_and_wait(exits, &exit_code);
    proc::set_event_listener({});
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(heard_through_the_export.size(), 1u);
}
#endif

// Like the server's own lines, a started program's lines go to the server's
// standard output, wherever that has been sent.
TEST_F(Proc, TheProgramWritesToTheCallersStandardOutput) {
    const char *argv[] = {PROC_PROBE, "say", "stamped a.dwg", nullptr};
    testsupport::CapturedStdout out;
    int exit_code = -1;
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK);
    EXPECT_EQ(out.take(), "stamped a.dwg");
}

TEST_F(Proc, ArgumentsArriveExactlyAsGiven) {
    std::string marker = in_dir("created-by-a-shell");
    std::vector<std::string> args = {"two words",
                                     "  lead and trail  ",
                                     "'single'",
                                     "\"double\"",
                                     "$(touch " + marker + ")",
                                     "`touch " + marker + "`",
                                     "; touch " + marker,
                                     "a|b&c>d<e",
                                     "*",
                                     "~",
                                     "",
                                     "line\nbreak",
                                     "back\\slash",
                                     "\xe5\xae\xa1\xe6\xa0\xb8",
                                     "%PATH%",
                                     "& type nul > " + marker};
    std::string expected;
    for (const std::string &a : args) expected += a + '\0';
    EXPECT_EQ(read_back(args), expected);
    EXPECT_FALSE(fs::exists(marker));
}

// The cases that a Windows command line gets wrong unless each argument is
// quoted by the rules its C runtime splits it back by: blanks, quotes,
// backslashes before a quote and at the end, and text in the server's code
// page. Each one alone, then all of them in one start.
TEST_F(Proc, QuotingTable) {
    struct Case {
        const char *what;
        std::string argument;
    } cases[] = {
        {"empty", ""},
        {"one blank", " "},
        {"blank inside", "a b"},
        {"tab inside", "a\tb"},
        {"quote alone", "\""},
        {"quote inside", "a\"b"},
        {"quotes around", "\"ab\""},
        {"two quotes", "\"\""},
        {"backslash inside", "a\\b"},
        {"two backslashes inside", "a\\\\b"},
        {"backslash at the end", "a\\"},
        {"two backslashes at the end", "a\\\\"},
        {"blank and a backslash at the end", "a b\\"},
        {"blank and two backslashes at the end", "a b\\\\"},
        {"backslash before a quote", "a\\\"b"},
        {"two backslashes before a quote", "a\\\\\"b"},
        {"backslash and quote at the end", "a\\\""},
        {"only backslashes", "\\\\"},
        {"a folder with a blank and a trailing separator", "C:\\Program Files\\site\\"},
        {"GBK text", "\xc9\xf3\xba\xcb"},                       // 审核
        {"GBK text with a blank", "\xd5\xc5 \xc8\xfd"},         // 张 三
        {"GBK second byte 0x5C before a quote", "\xb0\x5c\""},  // 癨"
        {"command characters", "^&|<>()%!"},
        {"a line end", "a\nb"},
    };
    std::vector<std::string> all;
    std::string expected_all;
    for (const Case &c : cases) {
        EXPECT_EQ(read_back({c.argument}), c.argument + '\0') << c.what;
        all.push_back(c.argument);
        expected_all += c.argument + '\0';
    }
    EXPECT_EQ(read_back(all), expected_all) << "all cases in one start";
}

TEST_F(Proc, ProgramThatCannotStartIsNotAnExitCode) {
    write_file(in_dir("plain"), "data\n", 0644);
    fs::create_directory(in_dir("folder"));
    set_env("PATH", dir);
#if defined(_WIN32)
    // A file that is no program, a folder by a program's name, and batch
    // files, which only a command interpreter would run.
    write_file(in_dir("text.exe"), "touch " + in_dir("ran") + "\n", 0644);
    fs::create_directory(in_dir("folder.exe"));
    write_file(in_dir("run.bat"), "echo ran > " + in_dir("ran") + "\r\n", 0644);
    write_file(in_dir("run.cmd"), "echo ran > " + in_dir("ran") + "\r\n", 0644);
    const std::string cases[] = {"no-such-program",
                                 in_dir("no-such-program"),
                                 in_dir("plain"),
                                 in_dir("text.exe"),
                                 "text",
                                 in_dir("folder"),
                                 "folder",
                                 in_dir("folder.exe"),
                                 in_dir("run.bat"),
                                 "run.bat",
                                 in_dir("run.cmd")};
#else
    write_file(in_dir("script-without-interpreter"), "touch " + in_dir("ran") + "\n", 0755);
    const std::string cases[] = {"no-such-program", in_dir("no-such-program"),
                                 in_dir("plain"),   in_dir("script-without-interpreter"),
                                 in_dir("folder"),  "folder"};
#endif
    for (const std::string &program : cases) {
        const char *argv[] = {program.c_str(), nullptr};
        int exit_code = -12345;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_NOT_STARTED) << program;
        EXPECT_EQ(exit_code, -12345) << program;
        EXPECT_EQ(proc_start_detached(argv), PROC_NOT_STARTED) << program;
    }
    EXPECT_FALSE(fs::exists(in_dir("ran"))) << "text was run by a command interpreter";
}

TEST_F(Proc, ProgramNamedWithoutDirectoryIsTakenFromPath) {
#if defined(_WIN32)
    // A name without extension is the program NAME.exe.
    copy_probe(in_dir("probe-copy.exe"));
    const char *names[] = {"probe-copy", "probe-copy.exe"};
#else
    // The Office stamping programs are scripts by name; here they are plain executables.
    copy_probe(in_dir("SubstMacros-Test.wsf"));
    const char *names[] = {"SubstMacros-Test.wsf"};
#endif
    set_env("PATH", joined({SEP + std::string("nonexistent"), dir}));
    for (const char *name : names) {
        const char *argv[] = {name, "exit", "4", nullptr};
        int exit_code = -1;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK) << name;
        EXPECT_EQ(exit_code, 4) << name;
    }
}

TEST_F(Proc, MissingOrEmptyArgumentsAreRefused) {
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

TEST_F(Proc, DetachedStartReturnsWhileTheProgramRunsAndLeavesNoChild) {
    std::string go = in_dir("go"), mark = in_dir("mark");
    const char *argv[] = {PROC_PROBE, "await", go.c_str(), mark.c_str(), nullptr};
    ASSERT_EQ(proc_start_detached(argv), PROC_OK);

    // Had the start waited, the program would have given up before this file existed.
    write_file(go, "", 0644);
    for (int i = 0; i < 1000 && read_file(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(mark), "go");

#if !defined(_WIN32)
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the caller is left";
    EXPECT_EQ(errno, ECHILD);
#endif
}

#if !defined(_WIN32)
bool gone_or_zombie(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 3, ") Z") == 0;
}

// A host's own work in a forked child ends as the child ends (its code, its
// signal, 70 for a throw), the host hears the child's pid before the wait,
// and at the limit the child goes with everything in its group.
TEST_F(Proc, ForkedWorkEndsAsItsChildAndAtTheLimitWithItsGroup) {
    const struct {
        const char *name;
        std::function<int()> work;
        proc_status status;
        int code;
    } cases[] = {
        {"exit code", [] { return 7; }, PROC_OK, 7},
        {"signal",
         [] {
             std::raise(SIGKILL);
             return 0;
         },
         PROC_ENDED_BY_SIGNAL, SIGKILL},
        {"throws", []() -> int { throw std::runtime_error("refused"); }, PROC_OK, 70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        long long told = 0;
        proc::GroupEnd end = proc::run_forked_in_own_group(c.work, 0, [&](long long pid) { told = pid; });
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.exit_code, c.code);
        EXPECT_FALSE(end.outlived_limit);
        EXPECT_GT(told, 0);
        EXPECT_NE(told, static_cast<long long>(getpid()));
    }
    std::string mark = in_dir("grandchild");
    proc::GroupEnd end = proc::run_forked_in_own_group(
        [&] {
            pid_t grandchild = fork();
            if (grandchild == 0) {
                pause();
                _exit(0);
            }
            std::ofstream(mark) << grandchild;
            pause();
            return 0;
        },
        500);
    EXPECT_TRUE(end.outlived_limit);
    EXPECT_EQ(end.status, PROC_ENDED_BY_SIGNAL);
    std::string written = read_file(mark);
    ASSERT_FALSE(written.empty());
    pid_t grandchild = static_cast<pid_t>(std::stol(written));
    for (int i = 0; i < 500 && !gone_or_zombie(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone_or_zombie(grandchild)) << "what the work started outlived the limit";
}
#endif

#if defined(_WIN32)
TEST_F(Proc, FindProgramTakesTheFirstFileOnPath) {
    std::string a = in_dir("a"), b = in_dir("b"), c = in_dir("c;d");
    fs::create_directory(a);
    fs::create_directory(b);
    fs::create_directory(c);
    write_file(b + "\\tool.exe", "", 0);
    write_file(a + "\\both.exe", "", 0);
    write_file(b + "\\both.exe", "", 0);
    fs::create_directory(a + "\\adir.exe");
    write_file(b + "\\adir.exe", "", 0);
    write_file(a + "\\run.bat", "", 0);
    write_file(c + "\\quoted.exe", "", 0);
    write_file(in_dir("here.exe"), "", 0);
    // An empty entry does not stand for the current folder, which is never searched.
    fs::path saved_folder = fs::current_path();
    fs::current_path(dir);
    set_env("PATH", "C:\\nonexistent;;" + a + ";" + b + "\\;\"" + c + "\"");

    struct Case {
        std::string name;
        proc_status status;
        std::string path;
    } cases[] = {
        {"tool", PROC_OK, b + "\\tool.exe"},
        {"tool.exe", PROC_OK, b + "\\tool.exe"},
        {"TOOL.EXE", PROC_OK, b + "\\TOOL.EXE"},
        {"both", PROC_OK, a + "\\both.exe"},
        {"adir", PROC_OK, b + "\\adir.exe"},
        {"quoted", PROC_OK, c + "\\quoted.exe"},
        {"none", PROC_NOT_FOUND, ""},
        {"here", PROC_NOT_FOUND, ""},
        {"run.bat", PROC_NOT_FOUND, ""},
        {b + "\\tool.exe", PROC_OK, b + "\\tool.exe"},
        {b + "\\tool", PROC_OK, b + "\\tool.exe"},
        {a + "\\tool.exe", PROC_NOT_FOUND, ""},
    };
    for (const Case &k : cases) {
        char path[4096] = "";
        EXPECT_EQ(proc_find_program(k.name.c_str(), path, sizeof path), k.status) << k.name;
        if (k.status == PROC_OK) {
            EXPECT_EQ(path, k.path) << k.name;
        }
    }
    fs::current_path(saved_folder);

    char small[8];
    EXPECT_EQ(proc_find_program("tool", small, sizeof small), PROC_BUFFER_TOO_SMALL);
    unset_env("PATH");
    char path[4096];
    EXPECT_EQ(proc_find_program("tool", path, sizeof path), PROC_NOT_FOUND);
}

// The dashboard is the one program started without waiting: it runs with its
// window hidden. A waited start leaves the window to the program.
TEST_F(Proc, DetachedStartHidesTheWindow) {
    std::string detached = in_dir("detached"), waited = in_dir("waited");
    const char *start[] = {PROC_PROBE, "window", detached.c_str(), nullptr};
    ASSERT_EQ(proc_start_detached(start), PROC_OK);
    const char *run[] = {PROC_PROBE, "window", waited.c_str(), nullptr};
    int exit_code = -1;
    ASSERT_EQ(proc_run_and_wait(run, &exit_code), PROC_OK);
    for (int i = 0; i < 1000 && read_file(detached).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(detached), "hidden");
    EXPECT_EQ(read_file(waited), "shown");
}

// A detached program outlives the call: it holds none of the caller's
// standard handles, so a file the caller's output went to can be removed
// while the program still runs.
TEST_F(Proc, DetachedStartHoldsNoneOfTheCallersStandardHandles) {
    std::string output = in_dir("output"), go = in_dir("go"), mark = in_dir("mark");
    HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    const char *argv[] = {PROC_PROBE, "await", go.c_str(), mark.c_str(), nullptr};
    proc_status status = proc_start_detached(argv);
    SetStdHandle(STD_OUTPUT_HANDLE, own);
    CloseHandle(file);
    ASSERT_EQ(status, PROC_OK);

    EXPECT_TRUE(DeleteFileA(output.c_str())) << "the running program holds the caller's output open";
    write_file(go, "", 0644);
    for (int i = 0; i < 1000 && read_file(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(mark), "go");
}

// GBK text reaches the program as the same characters in UTF-16, the form a
// Windows program reads its command line in.
TEST_F(Proc, GbkArgumentsArriveAsTheirUnicodeCharacters) {
    struct Case {
        const char *gbk;
        std::u16string unicode;
    } cases[] = {
        {"\xc9\xf3\xba\xcb", u"\u5ba1\u6838"},                          // 审核
        {"\xb9\xa4\xd2\xd5\xbf\xa8.docx", u"\u5de5\u827a\u5361.docx"},  // 工艺卡.docx
        {"\xb0\x5c", u"\u7668"},                                        // 癨, second byte "\"
        {"a b", u"a b"},
    };
    for (const Case &c : cases) {
        std::string out = in_dir("utf16");
        const char *argv[] = {PROC_PROBE, "utf16", out.c_str(), c.gbk, nullptr};
        int exit_code = -1;
        ASSERT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK);
        std::string bytes = read_file(out);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2), c.unicode)
            << c.gbk;
    }
}

// A text that is not GBK cannot be handed on as given: nothing starts.
TEST_F(Proc, AnArgumentThatIsNotGbkStartsNothing) {
    std::string out = in_dir("args");
    const char *argv[] = {PROC_PROBE, "args", out.c_str(), "cut \x81", nullptr};
    int exit_code = -12345;
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_NOT_STARTED);
    EXPECT_EQ(exit_code, -12345);
    EXPECT_EQ(proc_start_detached(argv), PROC_NOT_STARTED);
    EXPECT_FALSE(fs::exists(out));
}

// A script goes to the system's console script host with its arguments.
// (Wine's script host runs JScript files but not .wsf jobs; the layer treats
// both alike.)
TEST_F(Proc, AScriptIsRunByTheScriptHost) {
    write_file(in_dir("check.js"),
               "WScript.Quit(WScript.Arguments.length == 2 && WScript.Arguments(0) == 'a b'"
               " && WScript.Arguments(1) == 'c\"d' ? 42 : 1);\n",
               0);
    set_env("PATH", dir);
    std::vector<proc::StartEvent> starts;
    proc::set_event_listener([&](const proc::StartEvent &e) { starts.push_back(e); });
    const char *argv[] = {"check.js", "a b", "c\"d", nullptr};
    int exit_code = -1;
    EXPECT_EQ(proc_run_and_wait(argv, &exit_code), PROC_OK);
    proc::set_event_listener({});
    EXPECT_EQ(exit_code, 42);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, in_dir("check.js"));
}

// A host's stand-in for a script runs in its place, directly, with the
// script's arguments; the event names the script, as the caller asked for
// it. An answer the layer cannot take whole starts nothing.
TEST_F(Proc, AHostsStandInForAScriptRunsInItsPlace) {
    std::string job = in_dir("job.wsf"), program = in_dir("stand-in.exe"), out = in_dir("args");
    write_file(job, "no job the script host could run", 0);
    copy_probe(program);
    // The scratch folder's path is ASCII.
    std::wstring wide_job(job.begin(), job.end()), stand_in(program.begin(), program.end());
    struct Answer {
        const char *what;
        int said;
        std::wstring program;
        bool unterminated;
        proc_status status;
    };
    const Answer answers[] = {
        {"the stand-in's path", 1, stand_in, false, PROC_OK},
        {"an answer of neither kind", 2, stand_in, false, PROC_NOT_STARTED},
        {"an empty path", 1, L"", false, PROC_NOT_STARTED},
        {"a path without its end", 1, L"", true, PROC_NOT_STARTED},
    };
    for (const Answer &a : answers) {
        stand_in_answer() = {wide_job, a.said, a.program, a.unterminated};
        fs::remove(out);
        std::vector<proc::StartEvent> starts;
        proc::set_event_listener([&](const proc::StartEvent &e) { starts.push_back(e); });
        const char *argv[] = {job.c_str(), "args", out.c_str(), "a b", "c\"d", nullptr};
        int exit_code = -1;
        EXPECT_EQ(proc_run_and_wait(argv, &exit_code), a.status) << a.what;
        proc::set_event_listener({});
        stand_in_answer() = {};
        ASSERT_EQ(starts.size(), 1u) << a.what;
        EXPECT_EQ(starts[0].program, job) << a.what;
        if (a.status == PROC_OK) {
            EXPECT_EQ(exit_code, 0);
            EXPECT_EQ(read_file(out), std::string("a b\0c\"d\0", 8));
        } else {
            EXPECT_FALSE(fs::exists(out)) << a.what;
        }
    }
}
#else
TEST_F(Proc, FindProgramTakesTheFirstExecutableFileOnPath) {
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

    struct Case {
        std::string name;
        proc_status status;
        std::string path;
    } cases[] = {
        {"tool", PROC_OK, b + "/tool"}, {"both", PROC_OK, a + "/both"},      {"adir", PROC_OK, b + "/adir"},
        {"none", PROC_NOT_FOUND, ""},   {b + "/tool", PROC_OK, b + "/tool"}, {a + "/tool", PROC_NOT_FOUND, ""},
    };
    for (const Case &c : cases) {
        char path[4096] = "";
        EXPECT_EQ(proc_find_program(c.name.c_str(), path, sizeof path), c.status) << c.name;
        if (c.status == PROC_OK) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }

    char small[8];
    EXPECT_EQ(proc_find_program("tool", small, sizeof small), PROC_BUFFER_TOO_SMALL);
    unsetenv("PATH");
    char path[4096];
    EXPECT_EQ(proc_find_program("tool", path, sizeof path), PROC_NOT_FOUND);
}
#endif

TEST(ProcEnv, ValueIsCopiedWholeOrNotAtAll) {
    set_env("PROC_TEST_SET", "abc");
    set_env("PROC_TEST_EMPTY", "");
    unset_env("PROC_TEST_UNSET");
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
    EXPECT_EQ(proc_get_env("PROC_TEST_SET", value, sizeof value, nullptr), PROC_OK);
}

}  // namespace
