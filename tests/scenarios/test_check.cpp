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
std::string scenario(const std::string &load, const std::string &steps, const std::string &signoff_task = "perform-signoffs") {
    return R"({ "site": {
  "groups": ["g"], "users": [ { "user_id": "u", "person": "王五", "groups": ["g"] } ],
  "login": { "user": "u", "group": "g" },
  "items": [ { "item_id": "X1", "type": "Item", "revisions": [ { "rev": "A", "type": "ItemRevision",
    "master_form": { "id": "X1/A-master", "type": "ItemRevision Master",
                     "properties": { "shr": "", "shrq": { "date": "" } } } } ] } ],
  "workflows": [ { "name": "job1", "targets": ["X1/A"], "tasks": [ { "name": "审核", "type": "EPMReviewTask",
    "tasks": [ { "name": ")" + signoff_task + R"(", "type": "EPMPerformSignoffTask",
      "signoffs": [ { "member": { "user": "u", "group": "g" }, "decision": "approve",
                      "decision_date": "2026-03-04 14:30:00" } ] } ] } ] } ] },
  "load": [")" + load + R"("],
  "steps": [ )" + steps + R"( ] })";
}

struct Case {
    const char *what;
    std::string scenario;
    const char *options;
    int exit_code;
    const char *finding;  // expected in the output
};

TEST(Check, FindsWhatARunWouldTrip) {
    const std::string form = R"({ "run_handler": "bq-signoff-form", "task": "job1/审核", "arguments": [)";
    const Case cases[] = {
        {"misspelt handler", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-from", "task": "job1/审核" })"), "", 2,
         "error: no loaded deliverable registers a handler named \"bq-signoff-from\" (the handlers: bq-signoff-form, "},
        {"misspelt service", scenario("bqxe_itk", R"({ "call_service": "ZEPHRA_set_bypas" })"), "", 2,
         "error: no loaded deliverable registers a user service named \"ZEPHRA_set_bypas\" (the services: ZEPHRA_set_bypass"},
        {"misspelt deliverable", scenario("bqxe_itx", ""), "", 2, "\"load\" names \"bqxe_itx\", which is not a deliverable in "},
        {"date read as text", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核",
                                                      "arguments": ["-SignName=shr=审核;shrq=审核日期"] })"), "", 0,
         "warning: property \"shrq\" of the master form X1/A-master (target X1/A) holds a date: the dataset handler reads "
         "properties as text"},
        {"the same, strict", scenario("bqxe_itk", R"({ "run_handler": "bq-signoff-dataset", "task": "job1/审核",
                                                      "arguments": ["-SignName=shrq=审核日期"] })"), "--strict", 2,
         "warning: property \"shrq\""},
        {"property the form lacks", scenario("bqxe_itk", form + R"("-SignUserName=审核=shr9"] })"), "", 0,
         "warning: property \"shr9\" of the master form X1/A-master (target X1/A) does not exist"},
        {"date format that does not read back", scenario("bqxe_itk", form + R"("-SignDate=审核=shrq", "-SignDateFormat=%Y年%m月%d日"] })"), "", 0,
         "is a date, and dates formatted with \"%Y年%m月%d日\" do not read back as dates"},
        {"task the workflow lacks", scenario("bqxe_itk", form + R"("-SignUserName=审批=shr"] })"), "", 0,
         "warning: no task named \"审批\" directly under the workflow \"job1\""},
        {"sign-offs where they are not read", scenario("bqxe_itk", "", "signoffs"), "", 0,
         "warning: the sign-offs of task \"job1/审核/signoffs\" are not read"},
        {"all as configured", scenario("bqxe_itk", form + R"("-SignUserName=审核=shr", "-SignDate=审核=shrq", "-SignDateFormat=%Y-%m-%d"] })"),
         "--strict", 0, ": ok\n"},
    };
    testsupport::ScratchDir dir("check");
    for (const Case &c : cases) {
        std::ofstream(dir.file("scenario.json")) << c.scenario;
        std::vector<std::string> command = {TCSIM_PATH, "check", dir.file("scenario.json")};
        if (*c.options) command.push_back(c.options);
        std::optional<int> status = run_program(command, dir.file("out.txt"));
        std::string out = read_all(dir.file("out.txt"));
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());  // a Windows console's line ends
        EXPECT_EQ(status, c.exit_code) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.finding), std::string::npos) << c.what << "\n" << out;
    }
}

}  // namespace
