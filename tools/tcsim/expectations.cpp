// What a scenario expects of start-up and of a step, read from its
// "expect_startup" and "expect" keys, and held against the record of the
// part right after the part ran.
#include "expectations.hpp"

#include <algorithm>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/objects.hpp"
#include "site/staging_rows.hpp"

namespace tcsim {

namespace {

// Reads {"object": {"property": value}} into one expectation per property. Object names are looked
// up in UTF-8, as the scenario writes them, but kept in GBK, the form check_expectations hands to
// the server.
void read_property_expectations(const Node &node, const Names &names, Expectation &e) {
    for (auto &[object, properties] : node.members()) {
        if (!names.objects.count(object)) properties.fail("\"" + object + "\" names no object of the site");
        for (auto &[property, value] : properties.members()) {
            PropertyExpectation p;
            utf8_to_gbk(object, p.object);
            utf8_to_gbk(property, p.property);
            p.value = read_property_value(value);
            e.properties.push_back(p);
        }
    }
}

// Only keys that are present set anything. An absent key leaves its field unset or empty, and
// check_expectations then adds no check for it.
void read_common_expectation(const Node &node, const Names &names, Expectation &e) {
    if (node.has("properties")) read_property_expectations(node.at("properties"), names, e);
    if (node.has("status")) e.status = node.at("status").integer();
    if (node.has("errors")) {
        // Made before the loop so that "errors": [] becomes an empty list, which demands that no
        // error was stored, while a missing key demands nothing.
        e.errors.emplace();
        for (const Node &code : node.at("errors").items()) e.errors->push_back(code.integer());
    }
    if (node.has("application_bypass")) e.application_bypass = node.at("application_bypass").boolean();
    if (node.has("itk_bypass")) e.itk_bypass = node.at("itk_bypass").boolean();
    if (node.has("console_includes"))
        for (const Node &text : node.at("console_includes").items()) e.console_includes.push_back(text.text());
    if (node.has("staging_rows")) e.staging_rows = read_staging_rows_expectation(node.at("staging_rows"), names);
}

}  // namespace

// The accepted keys are those read_common_expectation reads; a key added there must be added to
// this list and to the one in read_startup_expectation as well.
Expectation read_expectation(const Node &node, const Names &names) {
    node.only_keys(
        {"status", "errors", "application_bypass", "itk_bypass", "console_includes", "properties", "staging_rows"});
    Expectation e;
    read_common_expectation(node, names, e);
    return e;
}

StartupExpectation read_startup_expectation(const Node &node, const std::vector<std::string> &load,
                                            const Names &names) {
    node.only_keys({"entries", "exits", "errors", "application_bypass", "itk_bypass", "console_includes", "properties",
                    "staging_rows"});
    StartupExpectation e;
    read_common_expectation(node, names, e.common);
    // Gives the library name back so that the check can stand inside the calls below. `place` is
    // the node the complaint is tied to: the status for an entry, the library's name for an exit.
    auto loaded = [&](const std::string &library, const Node &place) {
        if (std::find(load.begin(), load.end(), library) == load.end())
            place.fail("\"" + library + "\" is not among the deliverables loaded");
        return library;
    };
    if (node.has("entries"))
        for (auto &[library, status] : node.at("entries").members())
            e.entries.emplace_back(loaded(library, status), status.integer());
    if (node.has("exits"))
        for (const Node &item : node.at("exits").items()) {
            item.only_keys({"library", "exit", "status"});
            Node library = item.at("library");
            e.exits.push_back({loaded(library.nonempty_text(), library), item.at("exit").nonempty_text(),
                               item.at("status").integer()});
        }
    return e;
}

namespace {

std::string compact(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Each expectation is recorded as a check whether it held or not; a failed one is also a problem
// of the part. folder_reports.cpp counts expectation failures by the words "expectation failed: ",
// so the two must stay the same.
void check(PartRecord &part, bool held, const std::string &what) {
    part.checks.push_back({what, held});
    if (!held) part.problems.push_back("expectation failed: " + what);
}

// A value that is not set becomes JSON null, so the messages tell it apart from an empty string.
Json::Value rows_json(const std::vector<std::vector<std::optional<std::string>>> &rows) {
    Json::Value out(Json::arrayValue);
    for (const auto &row : rows) {
        Json::Value values(Json::arrayValue);
        for (const auto &value : row) values.append(value ? Json::Value(*value) : Json::Value());
        out.append(values);
    }
    return out;
}

void check_staging_rows(PartRecord &part, const StagingRowsExpectation &expected) {
    // The message reads, for columns A and B of table T in database D: D T (A, B) holds
    // [["1",null]].
    std::string columns;
    for (const std::string &c : expected.columns) columns += (columns.empty() ? "" : ", ") + c;
    std::string what =
        expected.database + " " + expected.table + " (" + columns + ") holds " + compact(rows_json(expected.rows));
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::string error;
    // Rows that cannot be read make a failed check with the reason in brackets; the rest of the
    // part's expectations are still checked.
    if (!staging_rows_now(expected, rows, error)) {
        check(part, false, what + " (" + error + ")");
        return;
    }
    // The comparison takes in the number of rows, their order, and null against empty:
    // [["1"],["2"]] does not equal [["2"],["1"]].
    bool held = rows == expected.rows;
    check(part, held, what + (held ? "" : " (it holds " + compact(rows_json(rows)) + ")"));
}

}  // namespace

void check_expectations(PartRecord &part, const Expectation &expect) {
    // A part that has no status fails the check, whatever status was expected.
    if (expect.status)
        check(part, part.status && *part.status == *expect.status, "status " + std::to_string(*expect.status));
    if (expect.errors) {
        // Only the codes are compared, but as a whole list in stored order: with 919001 and 919002
        // stored, expecting [919002] fails, and so does [919002, 919001].
        std::vector<int> codes;
        for (const tcs::StoredError &e : errors_stored(part)) codes.push_back(e.code);
        std::string list;
        for (int c : *expect.errors) list += (list.empty() ? "" : ", ") + std::to_string(c);
        check(part, codes == *expect.errors, "errors [" + list + "]");
    }
    if (expect.application_bypass)
        check(part, part.application_bypass == *expect.application_bypass,
              std::string("application bypass ") + (*expect.application_bypass ? "on" : "off"));
    if (expect.itk_bypass)
        check(part, part.itk_bypass == *expect.itk_bypass,
              std::string("ITK bypass ") + (*expect.itk_bypass ? "on" : "off"));
    for (const PropertyExpectation &p : expect.properties) {
        auto stored = tcs::stored_property(tcs::find_object(p.object), p.property);
        Json::Value want = property_value_json(p.value);
        // A property with no stored value is compared as null, so the message says "it holds null"
        // rather than leaving the value out.
        Json::Value got = stored ? property_value_json(*stored) : Json::Value();
        check(part, got == want,
              gbk_to_utf8(p.object) + " " + gbk_to_utf8(p.property) + " = " + compact(want) +
                  (got == want ? "" : " (it holds " + compact(got) + ")"));
    }
    // Converted once as a whole, since the expected texts are UTF-8 and the console's bytes are
    // GBK; searching the raw bytes would miss Chinese text.
    const std::string console = gbk_to_utf8(part.console);
    for (const std::string &text : expect.console_includes)
        check(part, console.find(text) != std::string::npos, "console includes \"" + text + "\"");
    for (const StagingRowsExpectation &rows : expect.staging_rows) check_staging_rows(part, rows);
}

// Startup's own checks come first, then the common ones, so the part's list of checks keeps that
// order.
void check_startup(PartRecord &part, const StartupExpectation &expect) {
    for (const auto &[library, status] : expect.entries) {
        // Stays false when the record has no library of that name, so an entry that never ran
        // fails its check.
        bool held = false;
        for (const Json::Value &lib : part.ran["libraries"])
            if (lib["name"].asString() == library) held = !lib["status"].isNull() && lib["status"].asInt() == status;
        check(part, held, "entry of " + library + " returns " + std::to_string(status));
    }
    for (const StartupExpectation::ExitStatus &want : expect.exits) {
        bool held = false;
        for (const Json::Value &call : part.ran["exits"])
            if (call["library"].asString() == want.library && call["exit"].asString() == want.exit_name)
                held = call["status"].asInt() == want.status;
        check(part, held, "exit " + want.exit_name + " of " + want.library + " returns " + std::to_string(want.status));
    }
    check_expectations(part, expect.common);
}

}  // namespace tcsim
