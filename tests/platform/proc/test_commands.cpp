// test_commands.cpp - how the tests start the project's programs
// (commands.hpp): each argument arrives whole, with no shell to read it; the
// output lands in the files named; and a program that did not end normally
// is told apart from any exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// GoogleTest builds a new fixture object for each test, so dir is constructed again every time and
// no test sees another's files through it.
class Commands : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"commands"};
};

TEST_F(Commands, ArgumentsArriveWholeAndNoShellReadsThem) {
    // The last four arguments name this path in shell syntax, so a shell that read any of them
    // could create the file.
    std::string marker = dir.file("made-by-a-shell");
    const std::vector<std::string> arguments = {"two words",
                                                "",
                                                "\"quoted\"",
                                                "back\\slash\\",
                                                "a\\\"b",
                                                "*",
                                                "$HOME",
                                                "%PATH%",
                                                "; touch " + marker,
                                                "> " + marker,
                                                "| touch " + marker,
                                                "& type nul > " + marker};
    // The probe takes its third argument as the file to write and records only what follows, so
    // the arguments under test must come after it.
    std::vector<std::string> command = {PROC_PROBE, "args", dir.file("arguments")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(run_program(command, dir.file("output")), 0) << read_all(dir.file("output"));
    std::string expected;
    // The probe ends each argument with a NUL, so "two words" and "" give "two words\0\0": an
    // empty argument still shows, and a split one would add a NUL.
    for (const std::string &argument : arguments) expected += argument + '\0';
    EXPECT_EQ(read_all(dir.file("arguments")), expected);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Commands, GivesTheExitStatus) {
    // 127 is also what a shell reports for a command it cannot find; here it must come back as an
    // ordinary status.
    for (const char *status : {"0", "1", "2", "127"})
        EXPECT_EQ(run_program({PROC_PROBE, "exit", status}, dir.file("output")), std::stoi(status)) << status;
}

// Each file is made anew, and one file given twice takes both streams in
// the order they were written.
TEST_F(Commands, OutputAndErrorsGoToTheFilesNamed) {
    const std::vector<std::string> tell = {PROC_PROBE, "tell", "to output", "to errors"};
    // Were the file not emptied first, the tail of this longer text would remain after the nine
    // bytes of "to output".
    std::ofstream(dir.file("output")) << "an earlier run's output, longer than this one's";
    ASSERT_EQ(run_program(tell, dir.file("output"), dir.file("errors")), 0);
    EXPECT_EQ(read_all(dir.file("output")), "to output");
    EXPECT_EQ(read_all(dir.file("errors")), "to errors");
    // With no errors file given, both streams share this one. The order holds because the probe
    // flushes standard output before it writes to standard error.
    ASSERT_EQ(run_program(tell, dir.file("both")), 0);
    EXPECT_EQ(read_all(dir.file("both")), "to outputto errors");
}

TEST_F(Commands, AProgramThatDidNotEndNormallyHasNoExitStatus) {
    struct Case {
        const char *what;
        std::vector<std::string> command;
        std::string output;
    };
    // The first two commands ask for exit 0, so a start wrongly taken as successful would show as
    // status 0, not as an empty result.
    std::vector<Case> cases = {
        {"no such program", {dir.file("no-such-program"), "exit", "0"}, dir.file("output")},
        {"output in a folder that does not exist", {PROC_PROBE, "exit", "0"}, dir.file("no-such-folder/output")},
#if !defined(_WIN32)
        {"ended by a signal", {PROC_PROBE, "signal", std::to_string(SIGTERM)}, dir.file("output")},
#endif
    };
    for (const Case &c : cases) EXPECT_EQ(run_program(c.command, c.output), std::nullopt) << c.what;
}

}  // namespace
