// What a folder run hands each scenario's run and each scenario's accept,
// which names of a folder it takes as scenarios, and how it reads back
// what a run wrote and what folder-run.json lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder_reports.hpp"
#include "folder_run.hpp"
#include "junit_xml.hpp"
#include "scratch_dir.hpp"

namespace {

using Args = std::vector<std::string>;

// The options of `tcsim run` that take a value, as tcsim's command line has them.
bool takes_value(const std::string &option) {
    // The parsers ask this to tell an option's value from the scenario argument. An option not
    // listed, such as --trace or --quiet, stands alone; --baseline is not listed either, yet the
    // folder run reads a value for it.
    for (const char *o : {"--out", "--lib-dir", "--programs", "--jobs", "--program-timeout", "--fault"})
        if (option == o) return true;
    return false;
}

TEST(FolderRunArguments, EachScenarioGetsItsFolderItsOutputAndTheOptionsPassedOn) {
    struct Row {
        const char *what;
        Args command_line;  // after `tcsim run`
        bool has_baseline;  // BASELINE/NAME exists
        Args expected;      // the scenario's run, for NAME "a b"
    };
    // In the first row the last "--jobs" is the value of --programs, so it is passed on, while
    // "--jobs 3" is the folder run's own and is dropped. Trailing slashes of folders go, and
    // --baseline moves to the end with the scenario's name added.
    const Row rows[] = {
        {"options in their order, the folder run's own left out",
         {"scen/", "--jobs", "3", "--trace", "--out", "out", "--fault", "AOM_save:1:5", "--programs", "--jobs"},
         false,
         {"scen/a b.json", "--out", "out/a b", "--trace", "--fault", "AOM_save:1:5", "--programs", "--jobs"}},
        {"a baseline folder gives each its own",
         {"--baseline", "base/", "scen", "--out", "out/", "--quiet"},
         true,
         {"scen/a b.json", "--out", "out/a b", "--quiet", "--baseline", "base/a b"}},
        {"a scenario without a baseline yet runs without one",
         {"scen", "--baseline", "base", "--out", "out"},
         false,
         {"scen/a b.json", "--out", "out/a b"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        tcsim::FolderRunLine line;
        std::string error;
        ASSERT_TRUE(tcsim::read_folder_run_line(row.command_line, takes_value, line, error)) << error;
        // The flag decides whether --baseline appears at all: the third row names a baseline
        // folder but passes false, so the option is left out.
        EXPECT_EQ(tcsim::scenario_run_arguments(line, "a b", row.has_baseline), row.expected);
    }
    EXPECT_EQ(tcsim::scenario_accept_arguments("out", "base", "a b"), (Args{"out/a b", "--into", "base/a b"}));
}

TEST(FolderRunArguments, UsageErrorsOfItsOwn) {
    struct Row {
        Args command_line;
        const char *error;
    };
    // 0 and 257 lie just outside the range on either side. The messages are compared whole, so a
    // change of wording has to be made here too.
    const Row rows[] = {
        {{"scen", "--out", "out", "--jobs", "0"}, "--jobs takes a number from 1 to 256, not 0"},
        {{"scen", "--out", "out", "--jobs", "257"}, "--jobs takes a number from 1 to 256, not 257"},
        {{"scen", "--out", "out", "--baseline"}, "--baseline needs a value"},
        {{"scen", "--jobs", "2"}, "--out DIR is needed"},
        {{"scen", "other", "--out", "out"}, "more than one folder or scenario given"},
    };
    for (const Row &row : rows) {
        tcsim::FolderRunLine line;
        std::string error;
        EXPECT_FALSE(tcsim::read_folder_run_line(row.command_line, takes_value, line, error)) << row.error;
        EXPECT_EQ(error, row.error);
    }
}

TEST(FolderRunArguments, OnlyTheScenarioArgumentMakesAFolderRun) {
    testsupport::ScratchDir dir("folder-args");
    ASSERT_TRUE(dir.made());
    std::filesystem::create_directory(dir.file("scen"));
    std::ofstream(dir.file("one.json")) << "{}";
    // The file comes first but is the value of --out; the folder after it is the scenario argument
    // and decides.
    EXPECT_TRUE(tcsim::names_a_folder({"--out", dir.file("one.json"), dir.file("scen")}, takes_value));
    // A trailing slash marks a folder even when nothing of that name exists; "missing" without the
    // slash, in the last check, does not.
    EXPECT_TRUE(tcsim::names_a_folder({"missing/", "--out", "o"}, takes_value));
    // A folder as an option's value, --baseline's too, is no folder run.
    EXPECT_FALSE(tcsim::names_a_folder({"--out", dir.file("scen"), dir.file("one.json")}, takes_value));
    EXPECT_FALSE(tcsim::names_a_folder({"--baseline", dir.file("scen"), dir.file("one.json")}, takes_value));
    EXPECT_FALSE(tcsim::names_a_folder({"missing", "--out", "o"}, takes_value));
}

TEST(FolderRunArguments, TheScenariosOfAFolderAndWhatIsLeftOut) {
    testsupport::ScratchDir dir("folder-list");
    ASSERT_TRUE(dir.made());
    // Without its extension "JUnit.XML.json" becomes "JUnit.XML", which differs from the folder
    // run's junit.xml only in case, so it is left out. "c.JSON" shows that the extension is
    // matched with its case.
    for (const char *file : {"b.json", "a-b.json", "a.json", "notes.txt", "JUnit.XML.json", "c.JSON"})
        std::ofstream(dir.file(file)) << "{}";
    std::filesystem::create_directory(dir.file("x.json"));
    std::filesystem::create_directory(dir.file("files"));
#ifndef _WIN32
    // These two names are made only off Windows, where a file name can hold neither a line break
    // nor a backslash.
    std::ofstream(dir.file("new\nline.json")) << "{}";
    std::ofstream(dir.file("back\\slash.json")) << "{}";
#endif
    tcsim::FolderScenarios found;
    std::string error;
    ASSERT_TRUE(tcsim::list_folder_scenarios(dir.path(), found, error)) << error;
    // "a-b" comes before "a" because whole file names are compared: '-' sorts before the '.' of
    // "a.json". Sorting the bare names would turn the two round.
    EXPECT_EQ(found.names, (Args{"a-b", "a", "b"}));  // by file name
    std::string skipped;
    // The reasons are joined into one text so that each can be searched for without fixing their
    // order.
    for (const std::string &s : found.skipped) skipped += s + "\n";
    // A .json entry that is left out gets a line of its own; the entries that are not .json files
    // share one line with their count, and folders among them end in a slash.
    for (const char *why :
         {"JUnit.XML.json: its outputs' folder would take the name of a file of the folder run\n",
          "x.json: a folder, not a scenario file\n", "3 entries that are not .json files: c.JSON, files/, notes.txt\n"})
        EXPECT_NE(skipped.find(why), std::string::npos) << why << "\n" << skipped;
#ifndef _WIN32
    EXPECT_NE(skipped.find("new\nline.json: its name holds a separator, a colon or a control character"),
              std::string::npos);
    EXPECT_NE(skipped.find("back\\slash.json: its name holds"), std::string::npos) << skipped;
#endif
}

TEST(FolderRunArguments, TheRunsJunitReadBackAndWrittenPerScenario) {
    // One case passes and three fail: the step itself, for the window left open, and two
    // expectations of the same step.
    std::vector<tcsim::JunitCase> cases{
        {"s/a.json", "start-up", std::nullopt, ""},
        {"s/a.json", "step 1 run_handler H", std::string("BOM window(s) left open: 1"), "BOM window(s) left open: 1"},
        {"s/a.json", "step 1 run_handler H: status 0", std::string("expectation failed: status 0"), "x"},
        {"s/a.json", "step 1 run_handler H: errors []", std::string("expectation failed: errors []"), "y"},
    };
    tcsim::ScenarioOutcome failed;
    // The document is written and read back at once, so writer and reader are held to the same
    // form. The three failures come back split into one step and two expectations.
    ASSERT_TRUE(tcsim::read_run_junit(tcsim::junit_document("tcsim run s/a.json", cases), failed));
    EXPECT_EQ(failed.junit_tests, 4u);
    EXPECT_EQ(failed.junit_failures, 3u);
    EXPECT_EQ(failed.steps_failed, 1u);
    EXPECT_EQ(failed.expectations_failed, 2u);
    EXPECT_EQ(tcsim::failed_counts(failed), "1 step, 2 expectations failed");
    // A document without a test suite is refused. The outcome is used again below with its 4 tests
    // and 3 failures, so a refused read must leave the earlier counts in place.
    EXPECT_FALSE(tcsim::read_run_junit("<testsuites>\n</testsuites>\n", failed));

    // A scenario refused, and one held without its baseline, each get a case of their own.
    failed.name = "a";
    failed.scenario = "s/a.json";
    failed.verdict = "failed";
    // The refused scenario has no JUnit document to read; its single case is made from its verdict
    // and message.
    tcsim::ScenarioOutcome refused, unbased;
    refused.name = "b";
    refused.scenario = "s/b.json";
    refused.verdict = "refused";
    refused.message = "s/b.json:1:2: not valid JSON";
    ASSERT_TRUE(
        tcsim::read_run_junit(tcsim::junit_document("", {{"s/c.json", "start-up", std::nullopt, ""}}), unbased));
    unbased.name = "c";
    unbased.scenario = "s/c.json";
    unbased.verdict = "no baseline";
    // The totals add up as 4 + 1 + 2 = 7 tests and 3 + 1 + 1 = 5 failures. Scenario c counts two
    // because its start-up case passed and the absent baseline adds a failing one.
    std::string xml = tcsim::folder_junit({"s", "out", "base", {}, 0}, {failed, refused, unbased});
    for (const char *part :
         {"<testsuites name=\"tcsim run s\" tests=\"7\" failures=\"5\"",
          "<testsuite name=\"tcsim run s/a.json\" tests=\"4\" failures=\"3\"",
          "<testsuite name=\"tcsim run s/b.json\" tests=\"1\" failures=\"1\"",
          "<failure message=\"refused: s/b.json:1:2: not valid JSON\">",
          "<testsuite name=\"tcsim run s/c.json\" tests=\"2\" failures=\"1\"", "name=\"scenario c: no baseline\">"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(FolderRunArguments, AFolderRunsListNamesOnlyPlainNames) {
    // The name goes into the JSON text as it stands, so escapes in it are read by the JSON parser:
    // "a\\\\b" arrives there as a name with one backslash, "a\\nb" as one with a line break.
    auto list = [](const std::string &name) {
        return "{\"folder_run\": 1, \"scenarios\": [{\"name\": \"" + name +
               "\", \"verdict\": \"held\", \"finished\": true}]}";
    };
    std::vector<tcsim::ListedScenario> listed;
    std::string error;
    ASSERT_TRUE(tcsim::read_folder_run_json(list("a b.c"), listed, error)) << error;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "a b.c");
    // A listed name becomes a folder below the output, so "../escape" would lead out of it, and an
    // empty name or "." would mean the output folder itself.
    for (const char *name : {"..", ".", "", "../escape", "a/b", "a\\\\b", "C:x", "a\\nb"}) {
        std::vector<tcsim::ListedScenario> none;
        EXPECT_FALSE(tcsim::read_folder_run_json(list(name), none, error)) << name;
    }
    // The list must be an object whose folder_run is 1; another number, none at all, an array or
    // broken JSON is refused.
    for (const char *text : {"[]", "{\"folder_run\": 2, \"scenarios\": []}", "{\"scenarios\": []}", "not json"})
        EXPECT_FALSE(tcsim::read_folder_run_json(text, listed, error)) << text;
    // The slash stays, as it parts folder and file. '#' and '?' would otherwise end the path in a
    // link, and '%' would start an escape.
    EXPECT_EQ(tcsim::href_of("a b/#1?%.html"), "a%20b/%231%3F%25.html");
}

}  // namespace
