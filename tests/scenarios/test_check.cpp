// tcsim check finds before a run what would go wrong in it: names that no
// loaded deliverable registers are errors (with the names that exist), site
// data the handlers will not find as configured is a warning, and --strict
// makes warnings errors.
#include <gtest/gtest.h>

#include <algorithm>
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

// A released revision whose master form holds a text and a date property,
// and a workflow whose review task 审核 was signed; `load` and `steps` vary.
std::string scenario(const std::string &load, const std::string &steps,
                     const std::string &signoff_task = "perform-signoffs") {
    // Pastes the three parameters into fixed JSON text without escaping them. `load` lands between
    // quotes, so it is one bare deliverable name, while `steps` lands between brackets, so it is
    // zero or more complete step objects and "" leaves an empty array. In the master form shr is a
    // text and shrq an empty date, which the date cases depend on.
    return R"({ "site": {
  "groups": ["g"], "users": [ { "user_id": "u", "person": "王五", "groups": ["g"] } ],
  "login": { "user": "u", "group": "g" },
  "items": [ { "item_id": "X1", "type": "Item", "revisions": [ { "rev": "A", "type": "ItemRevision",
    "master_form": { "id": "X1/A-master", "type": "ItemRevision Master",
                     "properties": { "shr": "", "shrq": { "date": "" } } } } ] } ],
  "workflows": [ { "name": "job1", "targets": ["X1/A"], "tasks": [ { "name": "审核", "type": "EPMReviewTask",
    "tasks": [ { "name": ")" +
           signoff_task + R"(", "type": "EPMPerformSignoffTask",
      "signoffs": [ { "member": { "user": "u", "group": "g" }, "decision": "approve",
                      "decision_date": "2026-03-04 14:30:00" } ] } ] } ] } ] },
  "load": [")" +
           load + R"("],
  "steps": [ )" +
           steps + R"( ] })";
}

// One run of tcsim check and what it must give. Both the exit code and the finding are checked,
// because a warning leaves the code at 0 and shows only in the output.
struct Case {
    const char *what;
    std::string scenario;
    // One command-line argument at most, handed over unsplit; "" adds none. It must not be null,
    // since its first character is read to decide.
    const char *options;
    // 0 when there are no findings or only warnings, 2 for an error, or for a warning under
    // --strict.
    int exit_code;
    // A fragment, matched anywhere in the output, so it may start or stop in the middle of a
    // message.
    std::string finding;  // expected in the output
};

// Checks each case's scenario, as scenario.json in a scratch folder of its own.
template <std::size_t N>
void expect_findings(const Case (&cases)[N], const char *folder) {
    // One folder serves the whole table: each case overwrites scenario.json and out.txt of the
    // case before, so cases must run one after another.
    testsupport::ScratchDir dir(folder);
    for (const Case &c : cases) {
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before tcsim opens it.
        std::ofstream(dir.file("scenario.json")) << c.scenario;
        std::vector<std::string> command = {TCSIM_PATH, "check", dir.file("scenario.json")};
        if (*c.options) command.push_back(c.options);
        // An empty optional compares unequal to every exit code, so a run that yields no status
        // fails the case below.
        std::optional<int> status = run_program(command, dir.file("out.txt"));
        std::string out = read_all(dir.file("out.txt"));
        // Without this, a finding that spans a line end, such as ": ok\n", would not match "\r\n".
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());  // a Windows console's line ends
        // EXPECT rather than ASSERT, so one failing case does not hide the results of those after
        // it.
        EXPECT_EQ(status, c.exit_code) << c.what << "\n" << out;
        // This proves the finding is there, not that it is the only one. Cases that must be free
        // of warnings therefore use --strict with exit code 0, where any stray warning would turn
        // the code to 2.
        EXPECT_NE(out.find(c.finding), std::string::npos) << c.what << "\n" << out;
    }
}

// Covers misspelt names, which end in 2, and arguments that do not fit the site's data, which are
// warnings and end in 0 unless --strict is given. The last case has every argument right and must
// pass even under --strict.
TEST(Check, FindsWhatARunWouldTrip) {
    // An unfinished step: each case appends its arguments and then "] }" to close the array and
    // the step.
    const std::string form = R"({ "run_handler": "bq-signoff-form", "task": "job1/审核", "arguments": [)";
    // The same site with a whole number on the form too; its one step's
    // arguments follow.
    std::string with_count = scenario("bqxe_itk", "@");
    // 22 is the length of the text searched for, from the quote before shrq to the closing brace,
    // so the whole property is swapped for itself plus cnt. The search text must match the one in
    // scenario() to the space; if it were not found, replace would throw.
    with_count.replace(with_count.find(R"("shrq": { "date": "" })"), 22, R"("shrq": { "date": "" }, "cnt": 0)");
    // "@" was passed as the steps only to mark where they begin. Cutting there also drops the end
    // of the template, so the case that uses with_count closes the steps array and the whole
    // scenario itself, with "] } ] }" where the others need "] }".
    with_count = with_count.substr(0, with_count.find('@')) + form;
    // The two handlers order their arguments differently. For bq-signoff-form,
    // "-SignUserName=审核=shr" gives the task and then the property; for bq-signoff-dataset,
    // "-SignName=shr=审核" gives the property and then the label in the documents, with ";" between
    // pairs. Swapping the halves would test another mistake than the one named.
    const Case cases[] = {
        {"misspelt handler", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-from", "task": "job1/审核" })"), "",
         2,
         "error: no loaded deliverable registers a handler named \"bq-signoff-from\" (the handlers: bq-signoff-form, "},
        {"misspelt service", scenario("bqxe_itk", R"({ "call_service": "ZEPHRA_set_bypas" })"), "", 2,
         "error: no loaded deliverable registers a user service named \"ZEPHRA_set_bypas\" (the services: "
         "ZEPHRA_set_bypass"},
        {"misspelt deliverable", scenario("bqxe_itx", ""), "", 2,
         "\"load\" names \"bqxe_itx\", which is not a deliverable in "},
        {"date read as text", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核",
                                                      "arguments": ["-SignName=shr=审核;shrq=审核日期"] })"),
         "", 0,
         "warning: property \"shrq\" of the master form X1/A-master (target X1/A) holds a date: the dataset handler "
         "reads "
         "properties as text"},
        {"the same, strict", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核",
                                                      "arguments": ["-SignName=shrq=审核日期"] })"),
         "--strict", 2, "warning: property \"shrq\""},
        {"property the form lacks", scenario("bqxe_itk", form + R"("-SignUserName=审核=shr9"] })"), "", 0,
         "warning: property \"shr9\" of the master form X1/A-master (target X1/A) does not exist"},
        {"date format that does not read back",
         scenario("bqxe_itk", form + R"("-SignDate=审核=shrq", "-SignDateFormat=%Y年%m月%d日"] })"), "", 0,
         "is a date, and dates formatted with \"%Y年%m月%d日\" do not read back as dates"},
        {"signer's name into a date", scenario("bqxe_itk", form + R"("-SignUserName=审核=shrq"] })"), "", 0,
         "warning: property \"shrq\" of the master form X1/A-master (target X1/A) holds a date; the signer's name is "
         "written as text, so the write fails"},
        {"date into a whole number", with_count + R"("-SignDate=审核=cnt"] } ] })", "", 0,
         "warning: property \"cnt\" of the master form X1/A-master (target X1/A) holds a whole number; a date is "
         "written as a date or as text only"},
        {"property the dataset handler's documents lack",
         scenario(
             "bqxe_itk",
             R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核", "arguments": ["-SignName=shx=审核"] })"),
         "", 0,
         "warning: property \"shx\" of the master form X1/A-master (target X1/A) does not exist: the documents get no "
         "value for \"审核\""},
        {"task the workflow lacks", scenario("bqxe_itk", form + R"("-SignUserName=审批=shr"] })"), "", 0,
         "warning: no task named \"审批\" directly under the workflow \"job1\""},
        {"sign-offs where they are not read", scenario("bqxe_itk", "", "signoffs"), "", 0,
         "warning: the sign-offs of task \"job1/审核/signoffs\" are not read"},
        {"all as configured",
         scenario("bqxe_itk",
                  form + R"("-SignUserName=审核=shr", "-SignDate=审核=shrq", "-SignDateFormat=%Y-%m-%d"] })"),
         "--strict", 0, ": ok\n"},
    };
    expect_findings(cases, "check");
}

// A site whose ERP transfer logs on with `login` (the values of
// BQ2_ERP_DB_Login_Info, or no preference when empty) to the databases given.
std::string erp_scenario(const std::string &login, const std::string &databases, const std::string &expect = "") {
    // `login` is pasted as it stands, so it must be a complete JSON array. An empty string leaves
    // the preferences array empty, which is not the same as a preference without values.
    std::string preference = login.empty() ? "" : R"({ "name": "BQ2_ERP_DB_Login_Info", "values": )" + login + " }";
    // `expect` goes inside the step object, right after the handler's name, so when it is not
    // empty it must begin with a comma. `databases` is a list of objects without the brackets
    // around it.
    return R"({ "site": {
  "preferences": [ )" +
           preference + R"( ],
  "staging_databases": [ )" +
           databases + R"( ] },
  "load": ["bqxe_itk"],
  "steps": [ { "run_handler": "bq-erp-send-items" )" +
           expect + R"( } ] })";
}

// The one staging database that the login values are held against; the cases depart from its name,
// account or password one at a time.
const char ERPDB[] = R"({ "name": "ERPDB", "accounts": [ { "user": "erp", "password": "erp-secret" } ] })";

// "FILE:LINE:COLUMN" of the first place `marker` appears in the scenario.
std::string place_of(const std::string &file, const std::string &scenario, const std::string &marker) {
    // The marker must occur in the scenario, as the offset is used below without a test. The first
    // occurrence counts, so a marker has to be specific enough not to match earlier text.
    std::size_t at = scenario.find(marker);
    std::size_t line_start = scenario.rfind('\n', at);
    // On the first line there is no newline before the marker and the line starts at offset 0;
    // otherwise it starts one past the newline found.
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::size_t line =
        1 + static_cast<std::size_t>(std::count(scenario.begin(), scenario.begin() + static_cast<long>(at), '\n'));
    std::size_t column = 1;
    // Counts characters, not bytes: UTF-8 continuation bytes have the top bits 10 and are skipped,
    // so 审, three bytes long, moves the column by one. For the step of a scenario without the
    // login preference, 13 characters precede its brace and the place is scenario.json:5:14.
    for (std::size_t i = line_start; i < at; ++i) column += (static_cast<unsigned char>(scenario[i]) & 0xC0) != 0x80;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The mistakes of handler arguments and names, each with the warning (or
// refusal) it gives: an argument a handler does not know is told with the
// nearest name the handler's own code compares, and a misspelt name with the
// nearest one that exists.
TEST(Check, NamesTheNearestKnownName) {
    const std::string form = R"({ "run_handler": "bq-signoff-form", "task": "job1/审核", "arguments": [)";
    // Begins with a comma because erp_scenario pastes it after the handler's name. Only the
    // database name is wrong here, ERPDV for ERPDB; table and column are spelt right, so the
    // refusal can only come from the name.
    const std::string rows_expected = R"(,
        "expect": { "staging_rows": { "ERPDV": { "ERP_PART_INFO_TABLE": { "columns": ["SHELF_LIFE"], "rows": [] } } } })";
    // An unknown argument is a warning, while a misspelt handler, service, deliverable, task or
    // database ends in 2. The handler case spells out the full list in order up to its closing
    // bracket, so adding, renaming or reordering the deliverable's handlers means changing that
    // text too.
    const Case cases[] = {
        {"misspelt argument", scenario("bqxe_itk", form + R"("-SignUserNmae=审核=shr"] })"), "", 0,
         "warning: bq-signoff-form knows no argument -SignUserNmae= (its arguments: -SignUserName, -SignDate, "
         "-SignDateFormat, -setboth): \"-SignUserNmae=审核=shr\" is ignored; did you mean -SignUserName=?"},
        {"argument names ignore letter case", scenario("bqxe_itk", form + R"("-SIGNUSERNAME=审核=shr", "-SetBoth"] })"),
         "--strict", 0, ": ok\n"},
        {"misspelt argument, the same strict", scenario("bqxe_itk", form + R"("-SignDat=审核=shrq"] })"), "--strict", 2,
         "did you mean -SignDate=?"},
        {"misspelt argument of the dataset handler",
         scenario(
             "bqxe_itk",
             R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核", "arguments": ["-SingName=shr=审核"] })"),
         "", 0, "warning: bq-signoff-dataset knows no argument -SingName= (its arguments: -SignName): "},
        {"argument without its dash", scenario("bqxe_itk", form + R"("SignDate=审核=shrq"] })"), "", 0,
         "warning: the argument \"SignDate=审核=shrq\" is not of the form -NAME=VALUE or -NAME"},
        {"argument of a handler that reads none",
         scenario("bqxe_itk",
                  R"({ "run_handler": "bq_insert_img_pdf", "task": "job1/审核", "arguments": ["-image=stamp.tif"] })"),
         "", 0, "warning: bq_insert_img_pdf reads no argument by name: \"-image=stamp.tif\" changes nothing"},
        {"misspelt handler", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-from", "task": "job1/审核" })"), "",
         2,
         "\"bq-signoff-from\" (the handlers: bq-signoff-form, bq-signoff-dataset, bq-erp-send-items, bq-erp-send-boms, "
         "bq-qz-send-items, bq-qz-send-boms, bq_insert_img_pdf); did you mean \"bq-signoff-form\"?"},
        {"misspelt service", scenario("bqxe_itk", R"({ "call_service": "ZEPHRA_set_bypas" })"), "", 2,
         "; did you mean \"ZEPHRA_set_bypass\"?"},
        {"misspelt deliverable", scenario("bqxe_itx", ""), "", 2, "; did you mean \"bqxe_itk\"?"},
        {"misspelt task", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-form", "task": "job1/审合" })"), "", 2,
         "\"job1/审合\" names no object of the site; did you mean \"job1/审核\"?"},
        {"misspelt database", erp_scenario(R"(["erp", "erp-secret", "ERPDB"])", ERPDB, rows_expected), "", 2,
         "the site has no staging database \"ERPDV\"; did you mean \"ERPDB\"?"},
    };
    expect_findings(cases, "check-names");
}

// The ERP set-up held against itself: each mistake and its warning, at the
// place in the file that holds it.
TEST(Check, CrossChecksTheErpSetup) {
    // The bare name is enough although tcsim is given a longer path, since findings match anywhere
    // in the output. It must stay the name that expect_findings writes.
    const std::string file = "scenario.json";
    const std::string two_values = erp_scenario(R"(["erp", "erp-secret"])", ERPDB);
    const std::string no_such_database = erp_scenario(R"(["erp", "erp-secret", "ERPDV"])", ERPDB);
    // Only the account is wrong. The connect identifier is in lower case on purpose: the expected
    // warning is about the account of ERPDB, so the database must have been found whatever the
    // letter case.
    const std::string no_such_account = erp_scenario(R"(["erq", "erp-secret", "erpdb"])", ERPDB);
    // The account differs from the site's only in letter case and is still found; the password
    // differs only in the case of its last letter and counts as another one.
    const std::string other_password = erp_scenario(R"(["ERP", "erp-secreT", "ERPDB"])", ERPDB);
    const std::string no_preference = erp_scenario("", ERPDB);
    std::string misspelt_preference = erp_scenario(R"(["erp", "erp-secret", "ERPDB"])", ERPDB);
    // 21 is the length of the correct name; the quotes around it stay, and the new name is one
    // letter shorter.
    misspelt_preference.replace(misspelt_preference.find("BQ2_ERP_DB_Login_Info"), 21, "BQ2_ERP_DB_Login_Inf");
    // Written out in full because erp_scenario gives a preference no scope. Name and values are
    // right, so the scope alone causes the warning.
    const std::string user_scope_only =
        R"({ "site": { "groups": ["g"], "users": [ { "user_id": "u", "groups": ["g"] } ],
  "login": { "user": "u", "group": "g" },
  "preferences": [ { "name": "BQ2_ERP_DB_Login_Info", "scope": "user", "values": ["erp", "erp-secret", "ERPDB"] } ],
  "staging_databases": [ )" +
        std::string(ERPDB) + R"( ] },
  "load": ["bqxe_itk"], "steps": [ { "run_handler": "bq-erp-send-items" } ] })";
    const std::string table_rows =
        erp_scenario(R"(["erp", "erp-secret", "ERPDB"])",
                     R"({ "name": "ERPDB", "accounts": [ { "user": "erp", "password": "erp-secret" } ],
             "rows": { "ERP_PART_INFO_TABEL": [ { "PART_NUMBER": "X1" } ] } })");
    const std::string column_rows =
        erp_scenario(R"(["erp", "erp-secret", "ERPDB"])",
                     R"({ "name": "ERPDB", "accounts": [ { "user": "erp", "password": "erp-secret" } ],
             "rows": { "ERP_PART_INFO_TABLE": [ { "SHELF_LIF": "X1" } ] } })");
    // The misspelt column stands in the step's expectation rather than in the site's rows, so this
    // reaches the schema check by another way than column_rows.
    const std::string expected_column = erp_scenario(R"(["erp", "erp-secret", "ERPDB"])", ERPDB,
                                                     R"(,
               "expect": { "staging_rows": { "ERPDB": { "ERP_PART_INFO_TABLE": { "columns": ["STAUTS"], "rows": [] } } } })");
    // Login mistakes are warnings, as the handler would still run and store its error number;
    // names the schema lacks are errors. place_of points at the value, not its key: for two_values
    // that is the bracket of the values array, scenario.json:2:65. The table and column mistakes
    // each take two cases, one for the start of the message and one for its end, so the list of
    // names between them is not tied down.
    const Case cases[] = {
        {"no login preference", no_preference, "", 0,
         place_of(file, no_preference, "{ \"run_handler\"") + ": warning: bq-erp-send-items reads the site preference "
                                                              "BQ2_ERP_DB_Login_Info, which the site does not define "
                                                              "at the site scope: it stores 919001 and sends nothing"},
        {"login preference misspelt", misspelt_preference, "", 0,
         "which the site does not define at the site scope: it stores 919001 and sends nothing. Add it with three "
         "values: user, password, connect identifier; did you mean \"BQ2_ERP_DB_Login_Inf\"?"},
        {"login preference at the user scope only", user_scope_only, "", 0,
         "which the site does not define at the site scope"},
        {"two login values", two_values, "", 0,
         place_of(file, two_values, "[\"erp\"") +
             ": warning: BQ2_ERP_DB_Login_Info holds 2 value(s), and bq-erp-send-items "
             "takes exactly three (user, password, connect identifier): it stores 919001 and sends nothing"},
        {"two login values, strict", two_values, "--strict", 2, "BQ2_ERP_DB_Login_Info holds 2 value(s)"},
        {"connect identifier naming no database", no_such_database, "", 0,
         place_of(file, no_such_database, "[\"erp\"") + ": warning: BQ2_ERP_DB_Login_Info connects to \"ERPDV\", which "
                                                        "names no entry of staging_databases (there are: ERPDB): the "
                                                        "logon is refused (919002); did you mean \"ERPDB\"?"},
        {"account missing", no_such_account, "", 0,
         place_of(file, no_such_account, "[\"erq\"") +
             ": warning: BQ2_ERP_DB_Login_Info logs on as \"erq\", which is no "
             "account of the staging database ERPDB (its accounts: erp): the logon is refused (919002); did you mean "
             "\"erp\"?"},
        {"password not the account's", other_password, "", 0,
         "warning: BQ2_ERP_DB_Login_Info gives the account \"ERP\" of the staging database ERPDB another password than "
         "its "
         "account has: the logon is refused (919002)"},
        {"table the schema lacks", table_rows, "", 2,
         place_of(file, table_rows, "[ { \"PART_NUMBER\"") +
             ": \"ERP_PART_INFO_TABEL\" is no table of the staging database "
             "ERPDB (its tables: "},
        {"the same, with the nearest", table_rows, "", 2, "); did you mean \"ERP_PART_INFO_TABLE\"?"},
        {"column the schema lacks", column_rows, "", 2,
         "\"SHELF_LIF\" is no column of ERP_PART_INFO_TABLE (its columns: "},
        {"column the schema lacks, nearest", column_rows, "", 2, "); did you mean \"SHELF_LIFE\"?"},
        {"expected column the schema lacks", expected_column, "", 2, "); did you mean \"STATUS\"?"},
        {"all as configured", erp_scenario(R"(["erp", "erp-secret", "ERPDB"])", ERPDB), "--strict", 0, ": ok\n"},
    };
    expect_findings(cases, "check-erp");
}

}  // namespace
