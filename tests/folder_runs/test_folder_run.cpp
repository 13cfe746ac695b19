// A folder of scenarios run as a CI server runs it: one scenario holds,
// one fails an expectation, one is not valid JSON. The summary on standard
// output, index.html and junit.xml tell each; the children's own output
// stays in their folders; a progress line only on a terminal; folders that
// hold no scenario refused in a line.
#include <gtest/gtest.h>

#include <algorithm>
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

// A file of text a program wrote, without the carriage returns of a
// Windows console's line ends.
std::string text_of(const std::string &path) {
    std::string text = read_all(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Debian's own interpreter, which finds Debian's python3-junitparser
// whatever other Python comes first on the search path.
const char DEBIAN_PYTHON[] = "/usr/bin/python3";

const char FAILING[] = R"({
  "site": {
    "groups": ["dba"],
    "users": [ { "user_id": "admin", "person": "Admin", "groups": ["dba"] } ],
    "login": { "user": "admin", "group": "dba" }
  },
  "load": ["bqxe_itk"],
  "steps": [
    { "call_service": "ZEPHRA_set_bypass", "title": "the bypass is refused", "expect": { "status": 1 } },
    { "call_service": "ZEPHRA_close_bypass", "expect": { "status": 0 } }
  ]
}
)";

// DIR/scen with the three scenarios and a file that is none.
std::string make_folder(const testsupport::ScratchDir &dir) {
    namespace fs = std::filesystem;
    std::string scen = dir.file("scen");
    fs::create_directory(scen);
    fs::copy_file(PASSING_SCENARIO, scen + "/passing.json");
    std::ofstream(scen + "/failing.json") << FAILING;
    std::ofstream(scen + "/broken.json") << "{ \"site\": { \"groups\": [ }\n";
    std::ofstream(scen + "/notes.txt") << "not a scenario\n";
    return scen;
}

// The hrefs of a page, in their order.
std::vector<std::string> hrefs(const std::string &html) {
    std::vector<std::string> found;
    const std::string key = "href=\"";
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        std::size_t start = at + key.size();
        found.push_back(html.substr(start, html.find('"', start) - start));
    }
    return found;
}

TEST(FolderRun, EachScenarioItsVerdictInOneSummary) {
    testsupport::ScratchDir dir("folder-run");
    ASSERT_TRUE(dir.made());
    std::string scen = make_folder(dir), out = dir.file("out");
    ASSERT_EQ(run_program({TCSIM_PATH, "run", scen, "--out", out, "--jobs", "2"}, dir.file("stdout.txt"),
                          dir.file("stderr.txt")),
              1)
        << read_all(dir.file("stdout.txt")) << read_all(dir.file("stderr.txt"));

    // A line per scenario in the order of their names, then the counts; the
    // children's own lines are not among them, but in their terminal.txt.
    std::string terminal = text_of(dir.file("stdout.txt"));
    for (const std::string &line : std::vector<std::string>{
             "broken: refused, " + scen + "/broken.json:1:", "failing: failed, 1 expectation failed (",
             "passing: held (", "3 scenarios: 1 held, 2 did not hold (" + out + "/index.html, " + out + "/junit.xml)"})
        EXPECT_NE(terminal.find(line), std::string::npos) << line << "\n" << terminal;
    EXPECT_LT(terminal.find("broken: "), terminal.find("failing: "));
    EXPECT_LT(terminal.find("failing: "), terminal.find("passing: "));
    EXPECT_EQ(terminal.find("start-up of 1 deliverable"), std::string::npos) << terminal;
    EXPECT_NE(text_of(out + "/failing/terminal.txt").find("!! expectation failed: status 1"), std::string::npos);
    EXPECT_NE(text_of(out + "/passing/terminal.txt").find("start-up of 1 deliverable"), std::string::npos);
    EXPECT_EQ(text_of(dir.file("stderr.txt")), "tcsim: left out: 1 entry that is not a .json file: notes.txt\n");

    // The page: the two that did not hold before the one that held, and
    // every link leads to a file that is there.
    std::string html = read_all(out + "/index.html");
    std::size_t broken = html.find(">broken<"), failing = html.find(">failing<"), passing = html.find(">passing<");
    ASSERT_NE(passing, std::string::npos) << html;
    EXPECT_LT(broken, passing);
    EXPECT_LT(failing, passing);
    EXPECT_NE(html.find("1 expectation failed"), std::string::npos) << html;
    std::vector<std::string> links = hrefs(html);
    for (const char *link : {"passing/report.html", "failing/report.html", "broken/terminal.txt"})
        EXPECT_NE(std::find(links.begin(), links.end(), link), links.end()) << link << "\n" << html;
    for (const std::string &link : links) EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + link)) << link;
    EXPECT_EQ(html.find("broken/report.html"), std::string::npos) << "a refused scenario has no report";

#ifndef _WIN32
    std::optional<int> read = run_program({DEBIAN_PYTHON, JUNIT_SUMMARY, out + "/junit.xml"}, dir.file("junit.txt"));
    if (read == 3)
        GTEST_SKIP() << "python3-junitparser is not installed (apt-get install python3-junitparser): "
                        "junit.xml was not read by a JUnit reader";
    ASSERT_EQ(read, 0) << read_all(dir.file("junit.txt"));
    std::string junit = read_all(dir.file("junit.txt"));
    // broken: its verdict; failing: start-up, two steps, two expectations; passing: start-up.
    EXPECT_EQ(junit.substr(0, junit.find('\n')), "tests=7 failures=2") << junit;
    EXPECT_NE(junit.find("FAILED step 1 call_service ZEPHRA_set_bypass (the bypass is refused): status 1: "
                         "expectation failed: status 1\n"),
              std::string::npos)
        << junit;
    EXPECT_NE(junit.find("FAILED scenario broken: refused: refused: " + scen + "/broken.json:1:"), std::string::npos)
        << junit;
#endif
}

TEST(FolderRun, ProgressOnATerminalOnly) {
    testsupport::ScratchDir dir("folder-progress");
    ASSERT_TRUE(dir.made());
    std::string scen = make_folder(dir);
    auto command = [&](const std::string &out) {
        return "'" TCSIM_PATH "' run '" + scen + "' --out '" + out + "' --jobs 2";
    };
    // script gives the run a terminal; -e passes its exit status on.
    ASSERT_EQ(run_program({"script", "-qec", command(dir.file("tty")), "/dev/null"}, dir.file("tty.txt")), 1);
    std::string tty = read_all(dir.file("tty.txt"));
    EXPECT_NE(tty.find("\rscenarios 0 of 3, "), std::string::npos) << tty;
    EXPECT_NE(tty.find("\rscenarios 3 of 3, \033[31m2 did not hold"), std::string::npos) << tty;
    EXPECT_NE(tty.find("\r\033[Kbroken: "), std::string::npos) << tty;  // taken off before the summary

    ASSERT_EQ(run_program({"sh", "-c", command(dir.file("pipe")) + " | cat"}, dir.file("pipe.txt")), 0);
    std::string pipe = read_all(dir.file("pipe.txt"));
    EXPECT_EQ(pipe.find("scenarios 0 of"), std::string::npos) << pipe;
    EXPECT_EQ(pipe.find('\r'), std::string::npos) << pipe;
    EXPECT_EQ(pipe.find('\033'), std::string::npos) << pipe;
    EXPECT_NE(pipe.find("3 scenarios: 1 held, 2 did not hold"), std::string::npos) << pipe;
}

TEST(FolderRun, NoScenarioToRunIsOneLineAndExit2) {
    testsupport::ScratchDir dir("folder-none");
    ASSERT_TRUE(dir.made());
    std::filesystem::create_directory(dir.file("empty"));
    std::ofstream(dir.file("empty/readme.txt")) << "no scenario here\n";
    struct Row {
        std::string folder, line;
    };
    const Row rows[] = {
        {dir.file("empty"), "tcsim: " + dir.file("empty") + " holds no scenario (no NAME.json directly in it)\n"},
        {dir.file("missing") + "/", "tcsim: " + dir.file("missing") + "/: there is no such folder\n"},
        {dir.file("missing"), "tcsim: " + dir.file("missing") + ": cannot be read: there is no such file\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(run_program({TCSIM_PATH, "run", row.folder, "--out", dir.file("out")}, dir.file("terminal.txt")), 2);
        EXPECT_EQ(text_of(dir.file("terminal.txt")), row.line);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << "nothing is made for a run that does not start";
    }
}

TEST(FolderRun, AcceptTakesTheScenariosThatRan) {
    testsupport::ScratchDir dir("folder-accept");
    ASSERT_TRUE(dir.made());
    std::string scen = make_folder(dir), out = dir.file("out"), base = dir.file("base");
    ASSERT_EQ(run_program({TCSIM_PATH, "run", scen, "--out", out}, dir.file("run.txt")), 1);
    // Each scenario that ran is handed to `tcsim accept` on its own; the
    // refused one has nothing to accept.
    run_program({TCSIM_PATH, "accept", out, "--into", base}, dir.file("accept.txt"));
    std::string accept = text_of(dir.file("accept.txt"));
    for (const char *line : {"broken: left out: its run was refused\n", "=== failing\n", "=== passing\n"})
        EXPECT_NE(accept.find(line), std::string::npos) << line << "\n" << accept;
    EXPECT_LT(accept.find("=== failing"), accept.find("=== passing"));

    // A list that names a place outside the output is refused as a whole.
    std::ofstream(out + "/folder-run.json", std::ios::trunc)
        << R"({"folder_run": 1, "scenarios": [{"name": "../escape", "verdict": "held", "finished": true}]})";
    EXPECT_EQ(run_program({TCSIM_PATH, "accept", out, "--into", dir.file("base2")}, dir.file("tampered.txt")), 2);
    EXPECT_NE(text_of(dir.file("tampered.txt")).find("lists a scenario that is not a plain name"), std::string::npos)
        << read_all(dir.file("tampered.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("base2")));
}

// Each scenario held against its own baseline.
TEST(FolderRun, EachScenarioAgainstItsBaseline) {
    testsupport::ScratchDir dir("folder-baseline");
    ASSERT_TRUE(dir.made());
    std::string scen = make_folder(dir), out = dir.file("out"), base = dir.file("base");
    std::filesystem::remove(scen + "/broken.json");
    std::filesystem::remove(scen + "/failing.json");

    // No baseline yet: each fails, saying how to make it.
    EXPECT_EQ(run_program({TCSIM_PATH, "run", scen, "--out", out, "--baseline", base}, dir.file("first.txt")), 1);
    std::string first = text_of(dir.file("first.txt"));
    // The command is shown quoted as the platform's shell wants it.
    std::size_t told = first.find("passing: no baseline, no baseline in " + base + "/passing; make it with: tcsim accept ");
    ASSERT_NE(told, std::string::npos) << first;
    std::string accept = first.substr(told, first.find('\n', told) - told);
    for (const std::string &part : {out + "/passing", std::string(" --into "), base + "/passing"})
        EXPECT_NE(accept.find(part), std::string::npos) << accept;
    EXPECT_EQ(run_program({TCSIM_PATH, "accept", out, "--into", base}, dir.file("accept.txt")), 0)
        << read_all(dir.file("accept.txt"));
    // Against the baseline just made, the passing scenario holds.
    run_program({TCSIM_PATH, "run", scen, "--out", out, "--baseline", base}, dir.file("second.txt"));
    EXPECT_NE(text_of(dir.file("second.txt")).find("passing: held"), std::string::npos)
        << read_all(dir.file("second.txt"));
}

}  // namespace
