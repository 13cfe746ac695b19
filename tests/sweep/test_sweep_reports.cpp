// What a sweep shows a person and a CI server: a progress line on a
// terminal (a pseudo-terminal here, through script) and none in a pipe;
// sweep.html with the cases that are not clean first; junit.xml as a JUnit
// reader takes it.
#include <gtest/gtest.h>

#include <string>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// Debian's own interpreter, which finds Debian's python3-junitparser
// whatever other Python comes first on the search path.
const char DEBIAN_PYTHON[] = "/usr/bin/python3";

std::string quoted(const std::string &word) {
    return "'" + word + "'";
}

std::string sweep_command(const std::string &out) {
    return quoted(TCSIM_PATH) + " sweep " + quoted(PROBE_SCENARIO) + " --out " + quoted(out) + " --lib-dir " +
           quoted(PROBE_LIB_DIR) + " --jobs 2";
}

TEST(SweepReports, ProgressOnATerminalOnly) {
    testsupport::ScratchDir dir("sweep-progress");
    // script gives the sweep a terminal; -e passes its exit status on.
    ASSERT_EQ(run_program({"script", "-qec", sweep_command(dir.file("tty")), "/dev/null"}, dir.file("tty.txt")), 1);
    std::string tty = read_all(dir.file("tty.txt"));
    EXPECT_NE(tty.find("\rcases 0 of "), std::string::npos) << tty;
    EXPECT_NE(tty.find(" not clean, about "), std::string::npos) << tty;  // the time left, while cases remain
    EXPECT_NE(tty.find("\r\033[K"), std::string::npos) << tty;            // the line taken off before the summary
    EXPECT_NE(tty.find("\033[31m"), std::string::npos) << tty;            // the not clean count in red

    ASSERT_EQ(run_program({"sh", "-c", sweep_command(dir.file("pipe")) + " | cat"}, dir.file("pipe.txt")), 0);
    std::string pipe = read_all(dir.file("pipe.txt"));
    EXPECT_EQ(pipe.find("cases 0 of"), std::string::npos) << pipe;
    EXPECT_EQ(pipe.find('\r'), std::string::npos) << pipe;
    EXPECT_EQ(pipe.find('\033'), std::string::npos) << pipe;
    EXPECT_NE(pipe.find(" not clean (table in "), std::string::npos) << pipe;
}

TEST(SweepReports, PageAndJunitListTheCasesNotCleanFirst) {
    testsupport::ScratchDir dir("sweep-reports");
    ASSERT_EQ(run_program({TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", dir.file("out"), "--lib-dir", PROBE_LIB_DIR},
                          dir.file("terminal.txt")),
              1);
    std::string html = read_all(dir.file("out/sweep.html"));
    std::size_t last_bad = html.rfind("class=\"bad\">"), first_clean = html.find("class=\"ok\">clean<");
    ASSERT_NE(last_bad, std::string::npos) << html;
    ASSERT_NE(first_clean, std::string::npos) << html;
    EXPECT_LT(last_bad, first_clean) << html;
    EXPECT_NE(html.find("broken</td><td><pre>left locked: F1"), std::string::npos) << html;
    EXPECT_NE(html.find("replay: <code>tcsim run " PROBE_SCENARIO " --out " + dir.file("out") + "/replay --fault "),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("its outputs: <a href=\"run/report.html\">"), std::string::npos) << html;

    std::optional<int> read =
        run_program({DEBIAN_PYTHON, JUNIT_SUMMARY, dir.file("out/junit.xml")}, dir.file("junit.txt"));
    if (read == 3)
        GTEST_SKIP() << "python3-junitparser is not installed (apt-get install python3-junitparser): "
                        "junit.xml was not read by a JUnit reader";
    ASSERT_EQ(read, 0) << read_all(dir.file("junit.txt"));
    std::string junit = read_all(dir.file("junit.txt"));
    // The planted faults: six broken cases and one crashed.
    EXPECT_NE(junit.find(" failures=7\n"), std::string::npos) << junit;
    EXPECT_NE(junit.find("FAILED case "), std::string::npos) << junit;
    EXPECT_NE(junit.find(": AOM_set_value_string call 1 fails: broken: "), std::string::npos) << junit;
    EXPECT_NE(junit.find(": AOM_ask_value_string call 5 fails: crashed"), std::string::npos) << junit;
}

}  // namespace
