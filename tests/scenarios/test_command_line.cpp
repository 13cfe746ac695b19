// tcsim's manners on the command line: a refusal is one line and where to
// read more, each command has its --help, an unreadable scenario says why,
// an error of several lines stays indented, colour only on a terminal and
// never with NO_COLOR; tcsim --version; and junit.xml of a run as a JUnit
// reader takes it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// A run that passes, or fails its one expectation when `status` is not 0.
std::string run_scenario(int status) {
    return R"({ "load": ["bqxe_itk"], "steps": [ { "call_service": "ZEPHRA_close_bypass", "title": "switch off",
      "expect": { "status": )" +
           std::to_string(status) + R"( } } ] })";
}

struct Manner {
    const char *what;
    std::vector<std::string> arguments;  // after tcsim; "@" stands for the scratch folder
    int exit_code;
    std::string output;  // all of it, or its start when `starts` holds
    bool starts = false;
};

TEST(CommandLine, RefusesInOneLineAndHelpsPerCommand) {
    testsupport::ScratchDir dir("command-line");
    std::ofstream(dir.file("ok.json")) << run_scenario(0);
    std::ofstream(dir.file("two-lines.json")) << "{ \"titel\nx\": 1 }";
    std::filesystem::create_directories(dir.file("folder.json"));
    const std::string d = dir.file("");
    std::string version = read_all(VERSION_FILE);
    version.erase(version.find_last_not_of(" \r\n") + 1);
    const Manner manners[] = {
        {"--out without its value",
         {"run", d + "ok.json", "--out"},
         2,
         "tcsim: run: --out needs a value\nsee tcsim run --help\n"},
        {"unknown option",
         {"sweep", d + "ok.json", "--out", d + "o", "--trace"},
         2,
         "tcsim: sweep: unknown option --trace\nsee tcsim sweep --help\n"},
        {"check without a scenario", {"check"}, 2, "tcsim: check: a scenario is needed\nsee tcsim check --help\n"},
        {"unknown command", {"rn"}, 2, "tcsim: unknown command rn\nsee tcsim --help\n"},
        {"help of a command", {"run", "--help"}, 0, "usage:\n  tcsim run SCENARIO.json --out DIR", true},
        {"help of another", {"check", "--help"}, 0, "usage:\n  tcsim check SCENARIO.json", true},
        {"help of the sweep", {"sweep", "--help"}, 0, "usage:\n  tcsim sweep SCENARIO.json --out DIR", true},
        {"help of the demo", {"demo", "--help"}, 0, "usage:\n  tcsim demo [--out DIR]", true},
        {"the version", {"--version"}, 0, "tcsim " + version + "\n"},
        {"no such file",
         {"check", d + "nothere.json"},
         2,
         "tcsim: " + d + "nothere.json: cannot be read: there is no such file\n"},
        {"a folder",
         {"check", d + "folder.json"},
         2,
         "tcsim: " + d + "folder.json: cannot be read: it is a folder, not a scenario file\n"},
        {"an error of two lines",
         {"check", d + "two-lines.json"},
         2,
         "tcsim: " + d + "two-lines.json:2:5: unknown key \"titel\n  x\"",
         true},
    };
    for (const Manner &m : manners) {
        std::vector<std::string> command = {TCSIM_PATH};
        command.insert(command.end(), m.arguments.begin(), m.arguments.end());
        std::optional<int> status = run_program(command, dir.file("out.txt"));
        std::string out = read_all(dir.file("out.txt"));
        EXPECT_EQ(status, m.exit_code) << m.what << "\n" << out;
        if (m.starts)
            EXPECT_EQ(out.substr(0, m.output.size()), m.output) << m.what;
        else
            EXPECT_EQ(out, m.output) << m.what;
    }
    // Each command's help is its own.
    run_program({TCSIM_PATH, "run", "--help"}, dir.file("help.txt"));
    EXPECT_EQ(read_all(dir.file("help.txt")).find("tcsim sweep"), std::string::npos);
}

TEST(CommandLine, ReadingRefusedSaysSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "run as root, which reads a file whatever its permissions";
    testsupport::ScratchDir dir("command-line-permission");
    std::ofstream(dir.file("locked.json")) << run_scenario(0);
    std::filesystem::permissions(dir.file("locked.json"), std::filesystem::perms::none);
    EXPECT_EQ(run_program({TCSIM_PATH, "check", dir.file("locked.json")}, dir.file("out.txt")), 2);
    EXPECT_EQ(read_all(dir.file("out.txt")),
              "tcsim: " + dir.file("locked.json") + ": cannot be read: Permission denied\n");
    std::filesystem::permissions(dir.file("locked.json"), std::filesystem::perms::owner_all);
}

// The verdict in green or red on a terminal (script's pseudo-terminal),
// plain in a file and with NO_COLOR set.
TEST(CommandLine, ColoursVerdictsOnATerminalOnly) {
    testsupport::ScratchDir dir("command-line-colour");
    std::ofstream(dir.file("ok.json")) << run_scenario(0);
    std::ofstream(dir.file("fails.json")) << run_scenario(7);
    auto on_terminal = [&](const std::string &scenario, const std::string &environment) {
        std::string command =
            environment + " '" TCSIM_PATH "' run '" + dir.file(scenario) + "' --out '" + dir.file("out") + "'";
        run_program({"script", "-qec", command, "/dev/null"}, dir.file("tty.txt"));
        return read_all(dir.file("tty.txt"));
    };
    EXPECT_NE(on_terminal("ok.json", "").find(": \033[32mok\033[0m (outputs in"), std::string::npos);
    EXPECT_NE(on_terminal("fails.json", "").find(": \033[31mFAILED\033[0m (outputs in"), std::string::npos);
    EXPECT_EQ(on_terminal("fails.json", "NO_COLOR=1").find('\033'), std::string::npos);
    run_program({TCSIM_PATH, "run", dir.file("fails.json"), "--out", dir.file("out")}, dir.file("file.txt"));
    EXPECT_EQ(read_all(dir.file("file.txt")).find('\033'), std::string::npos);
}

// On a terminal too, the lines after an error's first stay indented under
// it (script's pseudo-terminal ends each line with \r\n).
TEST(CommandLine, AnErrorOfSeveralLinesStaysIndentedOnATerminal) {
    testsupport::ScratchDir dir("command-line-indent");
    std::ofstream(dir.file("two-lines.json")) << "{ \"titel\nx\": 1 }";
    std::string command = "'" TCSIM_PATH "' check '" + dir.file("two-lines.json") + "'";
    run_program({"script", "-qec", command, "/dev/null"}, dir.file("tty.txt"));
    EXPECT_NE(read_all(dir.file("tty.txt")).find("two-lines.json:2:5: unknown key \"titel\r\n  x\" in the scenario"),
              std::string::npos)
        << read_all(dir.file("tty.txt"));
}

// junit.xml of a passing and a failing run, as Debian's JUnit reader reads
// it: the counts and the failure's message.
TEST(CommandLine, JunitOfARunReadsAsCiServersReadIt) {
    testsupport::ScratchDir dir("command-line-junit");
    std::ofstream(dir.file("ok.json")) << run_scenario(0);
    std::ofstream(dir.file("fails.json")) << run_scenario(7);
    struct Run {
        const char *scenario;
        int exit_code;
        std::string summary;
    } runs[] = {
        {"ok.json", 0, "tests=3 failures=0\n"},
        {"fails.json", 1,
         "tests=3 failures=1\nFAILED step 1 call_service ZEPHRA_close_bypass (switch off): status 7: "
         "expectation failed: status 7\n"},
    };
    for (const Run &r : runs) {
        EXPECT_EQ(run_program({TCSIM_PATH, "run", dir.file(r.scenario), "--out", dir.file("out")}, dir.file("run.txt")),
                  r.exit_code);
        std::optional<int> read =
            run_program({"/usr/bin/python3", JUNIT_SUMMARY, dir.file("out/junit.xml")}, dir.file("junit.txt"));
        if (read == 3)
            GTEST_SKIP() << "python3-junitparser is not installed (apt-get install python3-junitparser): "
                            "junit.xml was not read by a JUnit reader";
        EXPECT_EQ(read, 0);
        EXPECT_EQ(read_all(dir.file("junit.txt")), r.summary) << r.scenario;
    }
}

}  // namespace
