// Items and revisions of the site data carry properties of their own, which
// the libraries read as they read those of a created item, and state.json
// shows them, also as steps changed them.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;

// A fragment of JSON, two members with no outer braces or trailing comma: the test pastes it
// straight after the opening brace of "site" and adds the comma before "items" itself. Every case
// gets these types and this query, whether it uses them or not.
const char TYPES[] = R"("types": [ { "name": "PQ3_XXM", "parent": "Item", "properties": { "pq3_khdh": "text_list" } },
                                   { "name": "PQ3_XXMRevision", "parent": "ItemRevision" },
                                   { "name": "PQ3_ZPT", "parent": "Item" },
                                   { "name": "PQ3_ZPTRevision", "parent": "ItemRevision",
                                     "properties": { "last_mod_date": "date" } } ],
  "queries": [ { "name": "KHDH-TO-XM", "entry": "客户代号", "property": "pq3_khdh", "type": "PQ3_XXM" } ])";

// load, item and steps are pasted into the scenario unquoted, so each must be valid JSON by
// itself, "[]" when there is nothing to give.
struct OwnProperties {
    const char *what;
    const char *load;
    const char *item;  // the site's one item, "X1"
    const char *steps;
    // Compared as plain text, so keys must stand in sorted order, as jsoncpp keeps them: the
    // second case gives note, count, due, open, codes and expects codes, count, due, note, open.
    const char *item_properties;      // as state.json shows them (compact), or "" for none shown
    const char *revision_properties;  // of X1/A
};

const OwnProperties cases[] = {
    {"a project of the site data holds customer codes that a new project meets", R"(["dn_itk"])",
     R"({ "item_id": "X1", "type": "PQ3_XXM", "properties": { "pq3_khdh": ["K100", "K200"] },
          "revisions": [ { "rev": "A", "type": "PQ3_XXMRevision" } ] })",
     R"([ { "create_item": { "type": "PQ3_XXM", "item_id": "XM002", "properties": { "pq3_khdh": ["K200"] } },
            "expect": { "status": 48005, "errors": [919120] } } ])",
     R"({"pq3_khdh":["K100","K200"]})", ""},
    {"a revision carries texts, numbers, dates and lists", "[]",
     R"({ "item_id": "X1", "revisions": [ { "rev": "A", "properties": {
          "note": "底座", "count": 3, "due": { "date": "2026-03-05" }, "open": { "date": "" }, "codes": ["a", "b"] } } ] })",
     "[]", "",
     R"({"codes":["a","b"],"count":3,"due":{"date":"2026-03-05 00:00:00"},"note":"底座","open":{"date":""}})"},
    {"a date a step sets on a revision is shown as saved", "[]",
     R"({ "item_id": "X1", "type": "PQ3_ZPT", "revisions": [ { "rev": "A", "type": "PQ3_ZPTRevision" } ] })",
     R"([ { "set_property": { "object": "X1/A", "property": "last_mod_date", "date": "2026-03-05 10:00:00" } } ])", "",
     R"({"last_mod_date":{"date":"2026-03-05 10:00:00"}})"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// OwnProperties; without it a failing case would be printed as raw bytes.
void PrintTo(const OwnProperties &c, std::ostream *out) {
    *out << c.what;
}

std::string compact(const Json::Value &value) {
    // A missing member reads as null and becomes "", which is how a case says that no properties
    // are shown; an empty object would give "{}" and not match.
    if (value.isNull()) return "";
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

Json::Value read_json(const std::string &path) {
    Json::Value value;
    std::istringstream in(read_all(path));
    Json::CharReaderBuilder builder;
    std::string errors;
    // EXPECT, since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << path << ": " << errors;
    return value;
}

class SiteProperties : public testing::TestWithParam<OwnProperties> {};

TEST_P(SiteProperties, AreReadByTheLibrariesAndShownInTheState) {
    const OwnProperties &c = GetParam();
    testsupport::ScratchDir dir("site-properties");
    std::string scenario = dir.file("scenario.json");
    // The unnamed stream is closed at the end of this statement, so the scenario is fully written
    // before the program reads it.
    std::ofstream(scenario) << R"({ "load": )" << c.load << R"(, "site": { )" << TYPES << R"(, "items": [)" << c.item
                            << R"(] }, "steps": )" << c.steps << " }";
    std::optional<int> status = testsupport::run_program(
        {TCSIM_PATH, "run", scenario, "--out", dir.file("out"), "--quiet"}, dir.file("terminal.txt"));
    // The first case's step expects status 48005, yet the run as a whole must still end with 0.
    ASSERT_EQ(status, 0) << read_all(dir.file("terminal.txt")) << read_all(dir.file("out/result.json"));

    Json::Value state = read_json(dir.file("out/state.json")), item;
    for (const Json::Value &i : state["items"])
        if (i["item_id"].asString() == "X1") item = i;
    EXPECT_EQ(compact(item["properties"]), c.item_properties);
    EXPECT_EQ(compact(item["revisions"][0]["properties"]), c.revision_properties);
}

std::string case_name(const testing::TestParamInfo<OwnProperties> &info) {
    std::string name;
    // googletest allows only letters, digits and underscores in these names, and they must differ:
    // "texts, numbers" becomes "texts__numbers".
    for (const char *c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ItemsAndRevisions, SiteProperties, testing::ValuesIn(cases), case_name);

}  // namespace
