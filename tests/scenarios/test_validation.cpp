// tcsim refuses a scenario with a fault in it before anything runs, naming
// the file position and the fault.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// Runs the tcsim program on scenarios written to scratch files and judges it by exit status and
// message. A table of faulty scenarios feeds one parameterized test, which gives each row to the
// check command and wants status 2 with the exact position and wording. A valid scenario then has
// to pass the same command with 0, so that refusing everything would not do. The last test uses
// the run command on a scenario that is well formed but expects a value the site does not hold,
// which gives status 1 instead of 2.
struct Refusal {
    // Also the source of the test's name through case_name, so two rows must still differ after
    // their punctuation has become underscores.
    const char *what;
    // Written out as a C string, which ends at the first NUL byte; a NUL in a text is therefore
    // given as the JSON escape, not as a raw byte.
    const char *scenario;
    const char *message;  // expected after "FILE:"
};

const Refusal refusals[] = {
    {"unknown top key", "{\n  \"site\": {},\n  \"stepz\": []\n}", "3:12: unknown key \"stepz\" in the scenario"},
    {"unknown site key", "{ \"site\": {\n \"grups\": [] } }", "2:11: unknown key \"grups\" in the scenario.site"},
    {"user in unknown group",
     "{ \"site\": { \"groups\": [\"dba\"],\n  \"users\": [ { \"user_id\": \"u1\", \"groups\": [\"dbx\"] } ] } }",
     "2:44: unknown group \"dbx\""},
    {"login of unknown user", "{ \"site\": { \"login\": { \"user\": \"nobody\", \"group\": \"g\" } } }",
     "1:32: unknown user \"nobody\""},
    {"login outside the user's groups",
     "{ \"site\": { \"groups\": [\"a\", \"b\"], \"users\": [ { \"user_id\": \"u\", \"groups\": [\"a\"] } ],\n"
     "  \"login\": { \"user\": \"u\", \"group\": \"b\" } } }",
     "2:36: user \"u\" is not a member of group \"b\""},
    {"fault status not a number", "{ \"faults\": [ { \"function\": \"AOM_save\", \"status\": \"x\" } ] }",
     "1:51: the scenario.faults[0].status must be a whole number"},
    {"fault counted from zero", "{ \"faults\": [ { \"function\": \"AOM_save\", \"nth\": 0, \"status\": 1 } ] }",
     "1:48: nth counts calls from 1"},
    {"fault of a function the server lacks", "{ \"faults\": [ { \"function\": \"AOM_sav\", \"status\": 1 } ] }",
     "1:29: the server has no function \"AOM_sav\""},
    {"fault of a function outside the server", "{ \"faults\": [ { \"function\": \"printf\", \"status\": 1 } ] }",
     "1:29: the server has no function \"printf\""},
    {"step of no known kind", "{ \"steps\": [ { \"run\": \"x\" } ] }",
     "1:14: the scenario.steps[0] must hold exactly one of run_handler, call_service, login, faults"},
    {"dangling task reference", "{ \"steps\": [ { \"run_handler\": \"h\", \"task\": \"job1/审核\" } ] }",
     "1:44: \"job1/审核\" names no object of the site"},
    {"service tag argument to nothing",
     "{ \"steps\": [ { \"call_service\": \"s\", \"arguments\": [ { \"tag\": \"X1/A\" } ] } ] }",
     "1:61: \"X1/A\" names no object of the site"},
    {"tag character, which the conversion would drop", "{ \"site\": { \"groups\": [\"a\xF3\xA0\x81\xAD\"] } }",
     "1:24: the scenario.site.groups[0] holds a character that GBK cannot represent"},
    {"text without a GBK form", "{ \"site\": { \"groups\": [\"\xF0\x9F\x98\x80\"] } }",
     "1:24: the scenario.site.groups[0] holds a character that GBK cannot represent"},
    {"preference scope unknown",
     "{ \"site\": { \"preferences\": [ { \"name\": \"p\", \"values\": [], \"scope\": \"world\" } ] } }",
     "1:68: the scenario.site.preferences[0].scope must be one of user, role, group, site"},
    {"error number not a number", "{ \"site\": { \"error_texts\": { \"91x\": \"t\" } } }",
     "1:37: error number \"91x\" is not a non-zero number"},
    {"startup expectation for a library not loaded",
     "{ \"load\": [\"libwv\"], \"expect_startup\": { \"entries\": { \"bqxe_itk\": 0 } } }",
     "1:67: \"bqxe_itk\" is not among the deliverables loaded"},
    {"broken JSON", "{ \"site\": { } ", "1:15: not valid JSON"},
    {"values nested too deep",
     "{ \"site\": { \"x\":\n [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ ] } }",
     "2:64: values nest deeper than 64 levels"},
    {"bytes that are not UTF-8", "{ \"title\": \"\xE5\xAE\" }", "1:13: the file is not valid UTF-8 here"},
    {"lone surrogate escape in a title", "{ \"title\": \"\\udc00\" }",
     "1:12: the scenario.title is not valid UTF-8 (a lone surrogate escape?)"},
    {"lone surrogate escape in an expectation",
     "{ \"steps\": [ { \"login\": { \"user\": \"u\", \"group\": \"g\" }, \"expect\": { \"console_includes\": "
     "[\"\\udfff\"] } } ],\n"
     "  \"site\": { \"groups\": [\"g\"], \"users\": [ { \"user_id\": \"u\", \"groups\": [\"g\"] } ] } }",
     "1:89: the scenario.steps[0].expect.console_includes[0] is not valid UTF-8 (a lone surrogate escape?)"},
    {"NUL in a text", "{ \"title\": \"a\\u0000b\" }", "1:12: the scenario.title must not hold the character U+0000"},
    {"type property of no known kind",
     "{ \"site\": { \"types\": [ { \"name\": \"T\", \"properties\": { \"p\": \"texts\" } } ] } }",
     "1:60: the scenario.site.types[0].properties.p must be one of text, date, tag, integer, logical"},
    {"object of an unknown class",
     "{ \"site\": { \"items\": [ { \"item_id\": \"X1\" } ], \"classification\": { \"objects\": [ { \"object\": \"X1\", "
     "\"class\": \"C9\" } ] } } }",
     "1:107: unknown class \"C9\" (list it under \"classes\")"},
    {"property set to tags and a date at once",
     "{ \"site\": { \"items\": [ { \"item_id\": \"X1\", \"revisions\": [ { \"rev\": \"A\" } ] } ] }, \"steps\": [ { "
     "\"set_property\": { \"object\": \"X1/A\", \"property\": \"p\", \"tags\": [], \"date\": \"\" } } ] }",
     "1:111: the scenario.steps[0].set_property needs exactly one of \"tags\" and \"date\""},
    {"item created under an id the site holds",
     "{ \"site\": { \"items\": [ { \"item_id\": \"X1\" } ] }, \"steps\": [ { \"create_item\": { \"type\": \"Item\", "
     "\"item_id\": \"X1\" } } ] }",
     "1:106: \"X1\" names an object of the site already"},
    {"method missing from an unknown type",
     "{ \"site\": { \"missing_methods\": [ { \"type\": \"NoType\", \"message\": \"ITEM_create\" } ] } }",
     "1:44: unknown type \"NoType\""},
    {"item property the server keeps itself",
     "{ \"site\": { \"items\": [ { \"item_id\": \"X1\", \"properties\": { \"item_id\": \"X2\" } } ] } }",
     "1:70: \"item_id\" is kept by the server itself; give it with its own key, if it has one"},
    {"revision property the server keeps itself",
     "{ \"site\": { \"items\": [ { \"item_id\": \"X1\", \"revisions\": [ { \"rev\": \"A\",\n"
     "  \"properties\": { \"creation_date\": { \"date\": \"\" } } } ] } ] } }",
     "2:36: \"creation_date\" is kept by the server itself; give it with its own key, if it has one"},
    {"program named with its folder", "{ \"programs\": { \"fail_to_start\": [\"bin/java\"] } }",
     "1:35: a program is named by its file name alone"},
    {"program both withheld and failing to start",
     "{ \"programs\": { \"without\": [\"java\"], \"fail_to_start\": [\"java\"] } }",
     "1:56: \"java\" is named under \"without\" already"},
    {"program withheld twice", "{ \"programs\": { \"without\": [\"java\", \"java\"] } }",
     "1:37: \"java\" is named twice"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failing row would be printed as the raw bytes of its pointers.
void PrintTo(const Refusal &r, std::ostream *out) {
    *out << r.what;
}

// Holds no state of its own; it only ties the parameter type to the test below, which makes its
// scratch directory afresh for each row.
class ScenarioRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ScenarioRefusal, NamesThePositionAndExitsWith2) {
    const Refusal &r = GetParam();
    testsupport::ScratchDir dir("refused");
    std::string scenario = dir.file("scenario.json");
    // Kept apart from the ordinary output, so a message printed to the wrong stream fails the
    // test.
    std::string errors = dir.file("errors.txt");
    // The temporary stream is closed when this statement ends, so the program finds the complete
    // file.
    std::ofstream(scenario) << r.scenario;
    std::optional<int> status = run_program({TCSIM_PATH, "check", scenario}, dir.file("output.txt"), errors);
    // Has to stop the test here, since the next line dereferences the status and an empty optional
    // has no value to read.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 2) << r.what;
    // Joining path, colon and message pins down that the position directly follows the file name
    // as it was given on the command line. Further output around it is allowed.
    EXPECT_NE(read_all(errors).find(scenario + ":" + r.message), std::string::npos) << r.what << "\n"
                                                                                    << read_all(errors);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and refuses
// duplicates. "bytes that are not UTF-8" becomes bytes_that_are_not_UTF_8.
std::string case_name(const testing::TestParamInfo<Refusal> &info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char *c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The rows are copied, but their pointers lead to string literals, which last as long as the
// program.
INSTANTIATE_TEST_SUITE_P(Faults, ScenarioRefusal, testing::ValuesIn(refusals), case_name);

// The references that the table breaks one by one all hold here: the user's group is listed, the
// login names that user and that group, and the tag argument names an object of the site. The
// arguments also mix a tag, a text and a number, so each of these forms has to be accepted.
TEST(ScenarioAccepted, ValidScenarioPassesTheCheck) {
    testsupport::ScratchDir dir("accepted");
    std::string scenario = dir.file("scenario.json");
    std::ofstream(scenario)
        << "{ \"site\": { \"groups\": [\"dba\"], \"users\": [ { \"user_id\": \"a\", \"groups\": [\"dba\"] } ],"
           " \"login\": { \"user\": \"a\", \"group\": \"dba\" } },"
           " \"load\": [\"bqxe_itk\"],"
           " \"steps\": [ { \"call_service\": \"ZEPHRA_set_bypass\", \"arguments\": [ { \"tag\": \"user:a\" }, \"t\", "
           "1 ] } ] }";
    // Compares the optional itself with 0, so a run that gave no exit status fails here too,
    // without being dereferenced.
    EXPECT_EQ(run_program({TCSIM_PATH, "check", scenario}, dir.file("output.txt")), 0)
        << read_all(dir.file("output.txt"));
}

}  // namespace

namespace {

// A run whose expectation does not hold exits with 1 and says which.
TEST(ScenarioExpectation, AFailedExpectationFailsTheRunAndNamesIt) {
    testsupport::ScratchDir dir("expectation");
    // A common prefix inside the scratch directory; the scenario, the output directory and the log
    // each add their own ending to it.
    std::string base = dir.file("expectation");
    // The form F1 starts with p set to "old" and the only step is a login, which sets no property,
    // so the expected "new" cannot come true. Everything else is valid, which keeps the refusal
    // with status 2 out of the way.
    std::ofstream(base + "-good.json")
        << "{ \"site\": { \"groups\": [\"g\"], \"users\": [ { \"user_id\": \"u\", \"groups\": [\"g\"] } ],"
           " \"objects\": [ { \"id\": \"F1\", \"type\": \"Form\", \"properties\": { \"p\": \"old\" } } ] },"
           " \"steps\": [ { \"login\": { \"user\": \"u\", \"group\": \"g\" },"
           " \"expect\": { \"properties\": { \"F1\": { \"p\": \"new\" } } } } ] }";
    std::optional<int> status =
        run_program({TCSIM_PATH, "run", base + "-good.json", "--out", base + ".out"}, base + ".log");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    // The message has to give both the value wanted and the value found, so that a failed run can
    // be understood from its log alone.
    EXPECT_NE(read_all(base + ".log").find("expectation failed: F1 p = \"new\" (it holds \"old\")"), std::string::npos)
        << read_all(base + ".log");
}

}  // namespace
