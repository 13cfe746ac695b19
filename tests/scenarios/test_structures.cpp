// What tcsim makes of units, structures and staging rows: the refusals of
// site data it cannot build, the state it shows after a run, the rows a
// step expects, and the open BOM windows a step leaves.
#include <gtest/gtest.h>

#include <json/json.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

// Drives the tcsim program from outside: each test composes a scenario as JSON text, writes it to
// a scratch directory, runs the program on it and judges by the exit status, the terminal text and
// the JSON files of the output directory. The text builders nest: what bom returns goes into item,
// and what item returns goes into site_with, which adds these types. Exit status 2 stands for
// refused data, 1 for a failed step and 0 for a run that passed. Runs of one test share the name
// of the terminal file, so its text is read before the next run.
const char TYPES[] = R"("types": [ { "name": "BQ2_materials", "parent": "Item" },
                           { "name": "BQ2_materialsRevision", "parent": "ItemRevision" } ])";

std::string site_with(const std::string &items, const std::string &more = "") {
    return std::string(R"({ "site": { )") + TYPES + R"(, "units": ["kg"], "items": [)" + items + "]" + more + " } }";
}

// Both extras are spliced in after a finished member and need a leading comma: the first adds keys
// to the item, the second to its revision A.
std::string item(const std::string &id, const std::string &extra = "", const std::string &revision_extra = "") {
    return R"({ "item_id": ")" + id + R"(", "type": "BQ2_materials")" + extra +
           R"(, "revisions": [ { "rev": "A", "type": "BQ2_materialsRevision")" + revision_extra + " } ] }";
}

// Brings its own leading comma, so the result can be passed to item as the revision's extra text.
std::string bom(const std::string &id, const std::string &lines) {
    return R"(, "bom": { "id": ")" + id + R"(", "lines": [)" + lines + "] }";
}

// The >> of jsoncpp throws on text it cannot parse, so a result file that is absent or cut short
// ends the test instead of passing as an empty value.
Json::Value read_json(const std::string &path) {
    Json::Value value;
    std::ifstream in(path);
    in >> value;
    return value;
}

// Lets a test compare a whole JSON value with a literal, without regard to spacing.
Json::Value parsed(const std::string &text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

class Structures : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"structures"};
    std::string write(const std::string &content) {
        std::string path = dir.file("scenario.json");
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path reaches the program.
        std::ofstream(path, std::ios::trunc) << content;
        return path;
    }
    // Takes the arguments by value because the program's path is put in front of them. An empty
    // result equals no number, so a run without an exit status fails the comparison with any
    // expected one.
    std::optional<int> tcsim(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TCSIM_PATH);
        return run_program(arguments, dir.file("terminal.txt"));
    }
    std::string terminal() const { return read_all(dir.file("terminal.txt")); }
};

// The place of the first `text` in a one-line scenario, as tcsim names it.
std::string place_of(const std::string &scenario, const std::string &text) {
    // find counts bytes from 0 and columns count from 1. In the scenario below, "erpdb" with its
    // quotes starts at offset 66, which gives scenario.json:1:67. The text has to occur, since
    // npos + 1 wraps to column 0.
    return "scenario.json:1:" + std::to_string(scenario.find(text) + 1) + ": ";
}

const std::string TWO_DATABASES_ALIKE_BUT_FOR_CASE =
    R"({ "site": { "staging_databases": [ { "name": "ERPDB" }, { "name": "erpdb" } ] } })";

TEST_F(Structures, SiteDataThatCannotBeBuiltIsRefusedWithItsPlace) {
    const struct {
        const char *what;
        std::string scenario;
        std::string message;
    } cases[] = {
        {"two databases named alike but for letter case", TWO_DATABASES_ALIKE_BUT_FOR_CASE,
         place_of(TWO_DATABASES_ALIKE_BUT_FOR_CASE, "\"erpdb\"") +
             "database \"erpdb\" is defined twice (as \"ERPDB\": connect identifiers compare without letter case)"},
        {"an unknown unit", site_with(item("P", R"(, "unit": "lb")")), "unknown unit \"lb\""},
        {"a structure without its item's BOM view", site_with(item("P", "", bom("P/A-bom", R"({ "item": "P" })"))),
         "needs its item's \"bom_view\""},
        {"a line naming no item",
         site_with(item("P", R"(, "bom_view": { "id": "P-view" })", bom("P/A-bom", R"({ "item": "P/A" })"))),
         "\"P/A\" names no item of the site"},
        {"a structure that contains itself",
         site_with(item("P", R"(, "bom_view": { "id": "P-view" })", bom("P/A-bom", R"({ "item": "Q" })")) + ", " +
                   item("Q", R"(, "bom_view": { "id": "Q-view" })", bom("Q/A-bom", R"({ "item": "P" })"))),
         "makes the structure of \"P\" contain itself"},
        {"staging rows of a table that is no plain name",
         site_with("", R"(, "staging_databases": [ { "name": "ERPDB", "rows": { "X;DROP": [] } } ])"),
         "\"X;DROP\" is not a table or column name"},
        {"an expected row of the wrong width",
         R"({ "site": { "groups": ["g"], "users": [ { "user_id": "u", "groups": ["g"] } ],
                        "staging_databases": [ { "name": "ERPDB" } ] },
              "steps": [ { "run_handler": "h", "expect": { "staging_rows": { "ERPDB": { "ERP_BOM_TABLE":
                { "columns": ["P_NUMBER", "STATUS"], "rows": [["P"]] } } } } } ] })",
         "a row holds one value per column (2)"},
    };
    // Each case has a single fault, such as P holding Q while Q holds P, or one value under two
    // columns. The message is searched for as a part of the output, so text around it may change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tcsim({"check", write(c.scenario)}), 2);
        EXPECT_NE(terminal().find(c.message), std::string::npos) << terminal();
    }
}

// Rows before the run go in under the database's own rules, and rows
// expected after a step name what the database has: SQLite alone would
// count characters, and take an unknown "NAME" for a text.
TEST_F(Structures, StagingRowsAndExpectedRowsKeepTheDatabasesRules) {
    // An unfinished prefix: each scenario below goes on inside the ERPDB object and closes the
    // brackets itself.
    const std::string database = R"({ "site": { "staging_databases": [ { "name": "ERPDB", )";
    std::string chinese_24;  // 24 characters, 72 bytes in UTF-8
    // Each character takes 3 bytes, so 24 of them make 72 bytes: under 64 when counted as
    // characters, over 64 when counted as bytes.
    for (int i = 0; i < 24; ++i) chinese_24 += "保";
    const std::string in_bytes =
        database + R"("rows": { "ERP_PART_INFO_TABLE": [ { "SHELF_LIFE": ")" + chinese_24 + R"(" } ] } } ] } })";
    const std::string unknown_column =
        database + R"("rows": { "ERP_BOM_TABLE": [ { "P_NUMBER": "P", "NO_SUCH_COLUMN": "x" } ] } } ] } })";
    const std::string unknown_table = database + R"("rows": { "ERP_PART": [ { "P_NUMBER": "P" } ] } } ] } })";
    // The expectation says erpdb where the site says ERPDB, and the message wanted is about the
    // column, so the database has to be found without regard to letter case. The rows are empty to
    // leave the column name as the one fault.
    const std::string expected_column =
        database + R"("accounts": [] } ] }, "steps": [ { "run_handler": "h", "expect": { "staging_rows": { "erpdb":
        { "ERP_PART_INFO_TABLE": { "columns": ["PART_NUMBER"], "rows": [] } } } } } ] })";
    const struct {
        const char *what, *command;
        std::string scenario, message;
    } cases[] = {
        {"72 bytes into a VARCHAR2(64) of an AL32UTF8 database under BYTE", "run", in_bytes,
         "cannot put the rows of ERP_PART_INFO_TABLE into the staging database: ORA-12899: value too large for column "
         "\"ERP_PART_INFO_TABLE\".\"SHELF_LIFE\" (actual: 72, maximum: 64)"},
        {"a row with a column the table lacks", "check", unknown_column,
         place_of(unknown_column, "\"x\"") +
             "\"NO_SUCH_COLUMN\" is no column of ERP_BOM_TABLE (its columns: SEQ_NUMBER, "
             "P_NUMBER, P_REV, PART_NUMBER,"},
        {"rows of a table the database lacks", "check", unknown_table,
         place_of(unknown_table, "[ { \"P_NUMBER") +
             "\"ERP_PART\" is no table of the staging database ERPDB (its tables: BOM_TABLE, ERP_BOM_INFO_TABLE,"},
        {"an expected column the table lacks", "check", expected_column,
         "\"PART_NUMBER\" is no column of ERP_PART_INFO_TABLE (its columns: PART_NAMBER, "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {c.command, write(c.scenario)};
        // Only run is given an output directory. The row that is too long is tried with run
        // because its refusal comes from putting the rows in; the wrong names are already refused
        // by check.
        if (std::string(c.command) == "run") arguments.insert(arguments.end(), {"--out", dir.file("out")});
        EXPECT_EQ(tcsim(arguments), 2);
        EXPECT_NE(terminal().find(c.message), std::string::npos) << terminal();
    }
}

TEST_F(Structures, StateShowsUnitsBomViewsAndStructuresInTheShapeOfTheSite) {
    // Two lines use the same item C, one with a quantity and a wastage and one bare, to show which
    // values are filled in. C is defined after P, so a line may name an item that comes later.
    std::string items = item("P", R"(, "unit": "kg", "bom_view": { "id": "P-view", "name": "P 结构" })",
                             bom("P/A-bom", R"({ "item": "C", "quantity": "2", "wastage": "0.1" }, { "item": "C" })")) +
                        ", " + item("C");
    ASSERT_EQ(tcsim({"run", write(site_with(items)), "--out", dir.file("out")}), 0) << terminal();
    Json::Value state = read_json(dir.file("out/state.json"));
    EXPECT_EQ(state["units"], parsed(R"(["kg"])"));
    // Bound as const on purpose: reading a missing key of a const value yields null, while the
    // non-const [] would add the key.
    const Json::Value &p = state["items"][0];
    EXPECT_EQ(p["unit"].asString(), "kg");
    EXPECT_EQ(p["bom_view"]["id"].asString(), "P-view");
    EXPECT_EQ(p["bom_view"]["name"].asString(), "P 结构");
    const Json::Value &lines = p["revisions"][0]["bom"]["lines"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["item"].asString(), "C");
    EXPECT_EQ(lines[0]["quantity"].asString(), "2");
    // Neither line gave a sequence, so 10 here and 20 on the next line are numbers the program
    // assigned.
    EXPECT_EQ(lines[0]["sequence"].asString(), "10");
    EXPECT_EQ(lines[0]["wastage"].asString(), "0.1");
    EXPECT_EQ(lines[1]["sequence"].asString(), "20") << "numbered as the platform numbers lines";
    // A quantity that was not given stays absent from the state; it is not shown as a default.
    EXPECT_FALSE(lines[1].isMember("quantity"));
    EXPECT_FALSE(state.isMember("objects")) << "views and structures show under their items, units under units";
}

TEST_F(Structures, AStepWithAWindowLeftOpenFailsUnlessThePlatformRefusedTheClose) {
    EXPECT_EQ(tcsim({"run", WINDOW_PROBE_SCENARIO, "--out", dir.file("probe"), "--lib-dir", WINDOW_PROBE_LIB_DIR}), 1);
    Json::Value result = read_json(dir.file("probe/result.json"));
    EXPECT_EQ(result["steps"][0]["bom_windows_open"].asUInt(), 1u);
    EXPECT_EQ(result["steps"][0]["problems"][0].asString(), "BOM window(s) left open: 1");

    // The same count of one open window is no problem here, because the injected fault made the
    // close fail, and the run exits with 0. It writes to a directory of its own, apart from the
    // probe's result.
    ASSERT_EQ(tcsim({"run", ERP_SCENARIO, "--out", dir.file("refused"), "--fault", "BOM_close_window:1:515009"}), 0)
        << terminal();
    result = read_json(dir.file("refused/result.json"));
    // Refers into the result, so it is taken after the second file has been read; assigning to the
    // result later would leave it dangling.
    const Json::Value &transfer = result["steps"][1];
    EXPECT_EQ(transfer["bom_windows_open"].asUInt(), 1u);
    EXPECT_TRUE(transfer["problems"].empty()) << transfer["problems"];
    EXPECT_EQ(result["startup"]["bom_windows_open"].asUInt(), 0u);
}

}  // namespace
