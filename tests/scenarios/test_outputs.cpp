// What a run does to the folders around it: it keeps the person's files,
// takes files only from the scenario's folder, shows no secret, and lays
// out every dataset's files apart.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

using testsupport::read_all;

void write(const fs::path &path, const std::string &content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

struct TcsimRun {
    std::optional<int> exit_code;
    std::string output;  // standard output and error together
};

TcsimRun tcsim(std::vector<std::string> arguments, const testsupport::ScratchDir &dir) {
    std::string log = dir.file("tcsim.log");
    arguments.insert(arguments.begin(), TCSIM_PATH);
    std::optional<int> status = testsupport::run_program(arguments, log);
    return {status, read_all(log)};
}

const char ITEM_SITE[] = R"("types": [ { "name": "Text", "parent": "Dataset" } ],
    "items": [ { "item_id": "X1", "type": "Item", "revisions": [ { "rev": "A", "type": "ItemRevision" } ] } ])";

std::string dataset_scenario(const std::string &file_reference) {
    return std::string(R"({ "site": { )") + ITEM_SITE + R"(,
    "datasets": [ { "id": "X1/A-t", "type": "Text", "attached_to": "X1/A",
                    "files": [ { "reference": "text", "path": ")" +
           file_reference + R"(" } ] } ] } })";
}

TEST(RunOutputs, AnInputInsideTheOutputFolderIsKeptAndRefused) {
    testsupport::ScratchDir dir("inside");
    const std::string database =
        R"({ "site": { "staging_databases": [ { "name": "ERPDB", "file": "out/ERPDB.sqlite" } ] } })";
    // An empty file is an SQLite database without tables.
    struct Case {
        const char *what, *input, *scenario, *content;
    } cases[] = {
        {"staging database", "out/ERPDB.sqlite", database.c_str(), ""},
        {"dataset file", "out/datasets/a.txt", nullptr, "the person's own file"},
    };
    std::string dataset = dataset_scenario("out/datasets/a.txt");
    cases[1].scenario = dataset.c_str();
    for (const Case &c : cases) {
        write(dir.file(c.input), c.content);
        write(dir.file("scenario.json"), c.scenario);
        TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", dir.file("out")}, dir);
        EXPECT_EQ(r.exit_code, 2) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("lies inside the output folder"), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(read_all(dir.file(c.input)), c.content) << c.what;
    }
}

TEST(RunOutputs, AFolderTcsimDidNotWriteKeepsItsFiles) {
    testsupport::ScratchDir dir("foreign");
    write(dir.file("scenario.json"), R"({ "title": "nothing to run" })");
    const std::vector<std::string> run = {"run", dir.file("scenario.json"), "--out", dir.file("out")};
    const char *const theirs[] = {"out/notes.txt", "out/temp/mine.txt", "out/volume/v.bin", "out/datasets/d.txt"};
    for (const char *f : theirs) write(dir.file(f), f);
    TcsimRun refused = tcsim(run, dir);
    EXPECT_EQ(refused.exit_code, 2) << refused.output;
    EXPECT_NE(refused.output.find("was not written by tcsim"), std::string::npos) << refused.output;
    for (const char *f : theirs) EXPECT_EQ(read_all(dir.file(f)), f) << f;

    fs::remove_all(dir.file("out/temp"));
    fs::remove_all(dir.file("out/volume"));
    fs::remove_all(dir.file("out/datasets"));
    ASSERT_EQ(tcsim(run, dir).exit_code, 0);
    write(dir.file("out/added-after.txt"), "mine too");
    write(dir.file("out/temp/left-by-the-run.txt"), "the run's");
    TcsimRun again = tcsim(run, dir);
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(read_all(dir.file("out/notes.txt")), "out/notes.txt");
    EXPECT_EQ(read_all(dir.file("out/added-after.txt")), "mine too");
    EXPECT_FALSE(fs::exists(dir.file("out/temp/left-by-the-run.txt"))) << "the run's own folder starts empty";
    EXPECT_TRUE(fs::exists(dir.file("out/result.json")));
}

TEST(RunOutputs, FileReferencesStayInTheScenarioFolder) {
    testsupport::ScratchDir dir("outside");
    write(dir.file("private.txt"), "private");
    write(dir.file("site/files/own.txt"), "own");
    fs::create_symlink(dir.file("private.txt"), dir.file("site/files/link.txt"));
    const std::string scenario = dir.file("site/scenario.json");
    for (const std::string &reference : {std::string("../private.txt"), dir.file("private.txt"),
                                         std::string("files/../../private.txt"), std::string("files/link.txt")}) {
        write(scenario, dataset_scenario(reference));
        TcsimRun refused = tcsim({"check", scenario}, dir);
        EXPECT_EQ(refused.exit_code, 2) << reference << "\n" << refused.output;
        EXPECT_NE(refused.output.find(scenario + ":4:63:"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("lies outside the scenario's folder"), std::string::npos) << refused.output;
        EXPECT_EQ(tcsim({"check", scenario, "--allow-outside-files"}, dir).exit_code, 0) << reference;
    }
    write(scenario, dataset_scenario("files/own.txt"));
    EXPECT_EQ(tcsim({"check", scenario}, dir).exit_code, 0);
}

TEST(RunOutputs, DatasetIdsThatMapToOneFolderGetTwo) {
    testsupport::ScratchDir dir("clash");
    write(dir.file("files/first/a.txt"), "first");
    write(dir.file("files/second/a.txt"), "second");
    write(dir.file("files/second/A.TXT"), "third");
    write(dir.file("scenario.json"), std::string(R"({ "site": { )") + ITEM_SITE + R"(,
    "datasets": [
      { "id": "X1/A-t", "type": "Text", "attached_to": "X1/A",
        "files": [ { "reference": "text", "path": "files/first/a.txt" } ] },
      { "id": "X1_A-t", "type": "Text", "attached_to": "X1/A",
        "files": [ { "reference": "text", "path": "files/second/a.txt" },
                   { "reference": "text", "path": "files/second/A.TXT" } ] } ] } })");
    TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", dir.file("out")}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string state = read_all(dir.file("out/state.json"));
    for (const char *copy : {"datasets/X1_A-t/a.txt", "datasets/X1_A-t~2/a.txt", "datasets/X1_A-t~2/A~2.TXT"})
        EXPECT_NE(state.find(std::string("\"path\" : \"") + copy + "\""), std::string::npos) << copy << "\n" << state;
    EXPECT_EQ(read_all(dir.file("out/datasets/X1_A-t/a.txt")), "first");
    EXPECT_EQ(read_all(dir.file("out/datasets/X1_A-t~2/a.txt")), "second");
    EXPECT_EQ(read_all(dir.file("out/datasets/X1_A-t~2/A~2.TXT")), "third");
}

// The secrets reach the console, the system log, the error texts and the
// state through the run; none may be in any file of the output folder.
TEST(RunOutputs, NoSecretInAnyOutputFile) {
    testsupport::ScratchDir dir("secrets");
    const std::string login_password = "Pw密码9x", account_password = "Acc0unt-pw";
    const std::string gbk_login_password =
        "Pw\xC3\xDC\xC2\xEB"
        "9x";
    write(dir.file("scenario.json"), R"({
  "site": {
    "groups": ["工程部"],
    "users": [ { "user_id": ")" + login_password +
                                         R"(", "groups": ["工程部"] } ],
    "login": { "user": ")" + login_password +
                                         R"(", "group": "工程部" },
    "preferences": [ { "name": "BQ2_ERP_DB_Login_Info", "values": ["erp", ")" +
                                         login_password + R"(", "ERPDB"] } ],
    "error_texts": { "919030": "refused: )" +
                                         login_password + R"( / )" + account_password + R"(" },
    "staging_databases": [ { "name": "ERPDB", "accounts": [ { "user": "erp", "password": ")" +
                                         account_password + R"(" } ] } ]
  },
  "load": ["bqxe_itk"],
  "steps": [ { "call_service": "ZEPHRA_set_bypass", "expect": { "console_includes": [")" +
                                         login_password + R"("] } } ]
})");
    TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", dir.file("out"), "--trace", "--show-console"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find(login_password), std::string::npos) << r.output;
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir.file("out"))) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string content = read_all(entry.path().string());
        for (const std::string &secret : {login_password, gbk_login_password, account_password})
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " shows a secret";
    }
    EXPECT_GE(files, 8);
    EXPECT_NE(read_all(dir.file("out/state.json")).find("\"********\""), std::string::npos);
    EXPECT_NE(read_all(dir.file("out/console.txt")).find("user ********"), std::string::npos);
}

// Secrets of any text: one letter, the characters JSON and HTML escape, a
// pattern, Chinese text, a word the outputs use themselves. The dn_itk
// dashboard is started with the dashboard password on its command line;
// the ERP password is a preference value and an account's password. Every
// place that held a password holds the mask, and the files stay valid JSON.
struct OddSecret {
    const char *what;
    std::string erp, dashboard;
    bool shown_nowhere_else;  // a text the outputs do not hold of their own
};

std::string json_quoted(const std::string &text) {
    return Json::valueToQuotedString(text.c_str());
}

std::string html_escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The note the stand-in dashboard leaves when it has run, so that the test's
// folder is not removed under it.
bool dashboard_done(const std::string &temp) {
    std::error_code none;
    for (const auto &entry : fs::directory_iterator(temp, none))
        if (read_all(entry.path().string()).find("password length") != std::string::npos) return true;
    return false;
}

Json::Value parsed(const std::string &path) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(read_all(path));
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << path << ": " << errors;
    return value;
}

std::string login_password(const Json::Value &state, const std::string &preference) {
    for (const Json::Value &p : state["preferences"])
        if (p["name"].asString() == preference) return p["values"][1].asString();
    return "(no " + preference + ")";
}

void PrintTo(const OddSecret &secret, std::ostream *out) {
    *out << secret.what;
}

class Secret : public ::testing::TestWithParam<OddSecret> {};

TEST_P(Secret, IsMaskedWhereItWasShownAndEveryFileStaysWhole) {
    const OddSecret &secret = GetParam();
    testsupport::ScratchDir dir("odd-secret");
    Json::Value scenario = parsed(DEMO_DIR "/10-dn_itk.json");
    for (Json::Value &p : scenario["site"]["preferences"])
        if (p["name"].asString() == "PQ3_Dashboard_Login_Info") p["values"][1] = secret.dashboard;
    Json::Value erp;
    erp["name"] = "BQ2_ERP_DB_Login_Info";
    for (const std::string &v : {std::string("erp"), secret.erp, std::string("ERPDB")}) erp["values"].append(v);
    scenario["site"]["preferences"].append(erp);
    Json::Value account;
    account["user"] = "erp";
    account["password"] = secret.erp;
    scenario["site"]["staging_databases"][0]["name"] = "ERPDB";
    scenario["site"]["staging_databases"][0]["accounts"].append(account);
    Json::Value dashboard;
    dashboard["call_service"] = "PQ_GetProjMsg";
    dashboard["expect"]["status"] = 0;
    scenario["steps"] = Json::Value(Json::arrayValue);
    scenario["steps"].append(dashboard);
    write(dir.file("scenario.json"), scenario.toStyledString());

    const std::string out = dir.file("out");
    TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", out, "--trace"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    bool done = false;
    for (int tries = 0; tries < 500 && !(done = dashboard_done(out + "/temp")); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(done) << "the dashboard left no note";

    for (const char *file : {"state.json", "state-before.json"}) {
        Json::Value state = parsed(out + "/" + file);
        EXPECT_EQ(login_password(state, "BQ2_ERP_DB_Login_Info"), "********") << file;
        EXPECT_EQ(login_password(state, "PQ3_Dashboard_Login_Info"), "********") << file;
    }
    Json::Value result = parsed(out + "/result.json");
    ASSERT_EQ(result["steps"].size(), 1u);
    const Json::Value &started = result["steps"][0]["processes"];
    ASSERT_EQ(started.size(), 1u) << result["steps"][0];
    EXPECT_EQ(started[0]["arguments"][1].asString(), "-p=********");
    EXPECT_TRUE(result["ok"].asBool());
    std::string report = read_all(out + "/report.html");
    EXPECT_NE(report.find(" -p=********</td>"), std::string::npos) << report;
    for (const std::string &shown : {"-p=" + secret.dashboard, "-p=" + html_escaped(secret.dashboard)})
        EXPECT_EQ(report.find(shown + "</td>"), std::string::npos) << shown;

    if (!secret.shown_nowhere_else) return;
    // What the run wrote; the programs and the server's folder are copies of the build's.
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry &entry = *it;
        if (entry.path().parent_path() == out &&
            (entry.path().filename() == "programs" || entry.path().filename() == "tc_root"))
            it.disable_recursion_pending();
        if (!entry.is_regular_file() || entry.path().extension() == ".sqlite") continue;
        std::string content = read_all(entry.path().string());
        for (const std::string &s : {secret.erp, secret.dashboard}) {
            std::string in_json = json_quoted(s);
            for (const std::string &form : {s, in_json.substr(1, in_json.size() - 2), html_escaped(s)})
                EXPECT_EQ(content.find(form), std::string::npos) << entry.path() << " shows " << form;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OfAnyText, Secret,
                         ::testing::Values(OddSecret{"one letter", "e", "e", false},
                                           OddSecret{"a quote", "\"", "\"", false},
                                           OddSecret{"markup and quotes", "Erp\"2026", "Dash<&>\"pw", true},
                                           OddSecret{"the markup characters alone", "<&>\"", "<&>\"", true},
                                           OddSecret{"a backslash", "\\", "Pw\\9x", false},
                                           OddSecret{"a tab", "Erp\t2026", "Dash\tpw", true},
                                           OddSecret{"a colon", ":", ":", false},
                                           OddSecret{"a pattern", ".*", "a+b?[c]", true},
                                           OddSecret{"Chinese text", "口令甲乙", "仪表盘密码", true},
                                           OddSecret{"a word of the outputs", "ok", "true", false},
                                           OddSecret{"a name of the outputs", "name", "status", false}),
                         [](const ::testing::TestParamInfo<OddSecret> &param) {
                             std::string name;
                             for (char c : std::string(param.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

#ifdef MAKE_BOM_SCENARIO
// The logs are masked a stretch of lines at a time, and whole when a secret
// holds a line feed. A secret that comes in every few lines of a console
// and a system log longer than a stretch (a generated BOM transfer of 1000
// lines) is masked in every stretch.
struct LogSecret {
    const char *what;
    std::vector<std::string> secrets;  // dashboard passwords
};

void PrintTo(const LogSecret &secret, std::ostream *out) {
    *out << secret.what;
}

class SecretInALongLog : public ::testing::TestWithParam<LogSecret> {};

TEST_P(SecretInALongLog, IsMaskedInEveryStretch) {
    const LogSecret &param = GetParam();
    testsupport::ScratchDir dir("long-log-secret");
    ASSERT_EQ(
        testsupport::run_program({MAKE_BOM_SCENARIO, "--lines=1000", "--out=" + dir.path()}, dir.file("make.log")), 0);
    Json::Value scenario = parsed(dir.file("bom-1000.json"));
    for (std::size_t i = 0; i < param.secrets.size(); ++i) {
        Json::Value dashboard;
        dashboard["name"] = "PQ" + std::to_string(i) + "_Dashboard_Login_Info";
        for (const std::string &v : {std::string("dash"), param.secrets[i]}) dashboard["values"].append(v);
        scenario["site"]["preferences"].append(dashboard);
    }
    write(dir.file("bom-1000.json"), scenario.toStyledString());

    const std::string out = dir.file("out");
    TcsimRun r = tcsim({"run", dir.file("bom-1000.json"), "--out", out, "--quiet"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (const char *log : {"console.gbk", "console.txt", "syslog.gbk", "syslog.txt"}) {
        std::string content = read_all(out + "/" + log);
        EXPECT_GT(content.size(), 1u << 20) << log << " is longer than a stretch";
        for (const std::string &secret : param.secrets) EXPECT_EQ(content.find(secret), std::string::npos) << log;
        std::size_t masks = 0;
        for (std::size_t at = 0; (at = content.find("********", at)) != std::string::npos; at += 8) ++masks;
        EXPECT_GT(masks, 1000u) << log;
    }
}

// "success!" ends a line of the console at every statement, "STATUS = :4"
// one of the system log at every re-marking.
INSTANTIATE_TEST_SUITE_P(OfALine, SecretInALongLog,
                         ::testing::Values(LogSecret{"within_a_line", {"success!", "STATUS = :4"}},
                                           LogSecret{"with_the_line_feed", {"success!\n", "STATUS = :4\n"}}),
                         [](const ::testing::TestParamInfo<LogSecret> &param) { return param.param.what; });
#endif

// A site may lack a program or bring its own: the run starts what the
// scenario's "programs" leave on the search path, and says which ran.
TEST(RunOutputs, ProgramsCanBeLeftOutOrTheSitesOwn) {
    testsupport::ScratchDir dir("programs");
    fs::copy(std::string(DEMO_DIR) + "/files", dir.file("files"), fs::copy_options::recursive);
    std::string demo = read_all(std::string(DEMO_DIR) + "/05-signoff-dataset.json");
    demo.replace(demo.find("\"steps\""), 0,
                 R"("programs": { "without": ["SubstMacros-MSWord.wsf"], "first": ["site-programs"] }, )");
    write(dir.file("scenario.json"), demo);
    write(dir.file("site-programs/SubstMacros-MSExcel.wsf"),
          "#!/bin/sh\necho \"$1\" > \"$(dirname \"$2\")/excel-ran\"\n");
    fs::permissions(dir.file("site-programs/SubstMacros-MSExcel.wsf"), fs::perms::owner_all);
    TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", dir.file("out")}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string result = read_all(dir.file("out/result.json"));
    EXPECT_NE(result.find(dir.file("site-programs/SubstMacros-MSExcel.wsf")), std::string::npos) << result;
    EXPECT_NE(result.find("\"program\" : \"SubstMacros-MSWord.wsf\""), std::string::npos)
        << "not found, so named as asked";
    EXPECT_TRUE(fs::exists(dir.file("out/temp/excel-ran")));
    EXPECT_EQ(read_all(dir.file("out/datasets/BQ2001_A-card/工艺卡.docx")),
              read_all(dir.file("files/process-card.docx")))
        << "without its program the card comes back unchanged";

    write(dir.file("bad.json"), demo.replace(demo.find("SubstMacros-MSWord.wsf"), 22, "NoSuchStandIn"));
    TcsimRun refused = tcsim({"run", dir.file("bad.json"), "--out", dir.file("out2")}, dir);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("leaves out \"NoSuchStandIn\", which is no stand-in (there are: "), std::string::npos)
        << refused.output;
}

// A program withheld, or put in place so that it cannot start, meets the
// libraries' "could not start" paths through the real process layer: the
// start is recorded as not started, the handler's line is on the console.
struct UnstartableProgram {
    const char *what;
    const char *scenario;      // of the demo
    const char *key;           // under "programs"
    const char *program;       // as named there
    const char *ran;           // the start's "program" in result.json, under DIR when it begins with "/"
    const char *console_line;  // the handler's, or nothing for the dashboard, which the service does not check
};

class ProgramStart : public testing::TestWithParam<UnstartableProgram> {};

TEST_P(ProgramStart, FailsWhereTheScenarioSaysAndTheRunGoesOn) {
    const UnstartableProgram &c = GetParam();
    testsupport::ScratchDir dir("program-start");
    fs::copy(std::string(DEMO_DIR) + "/files", dir.file("files"), fs::copy_options::recursive);
    std::string demo = read_all(std::string(DEMO_DIR) + "/" + c.scenario);
    demo.replace(demo.find("\"steps\""), 0,
                 std::string("\"programs\": { \"") + c.key + "\": [\"" + c.program + "\"] }, ");
    write(dir.file("scenario.json"), demo);
    TcsimRun r = tcsim({"run", dir.file("scenario.json"), "--out", dir.file("out")}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;

    std::string ran = c.ran[0] == '/' ? dir.file("out") + c.ran : c.ran;
    std::string starts;
    Json::Value result = parsed(dir.file("out/result.json"));
    for (const Json::Value &step : result["steps"])
        for (const Json::Value &p : step["processes"])
            if (p["program"].asString() == ran) starts += p["status"].asString() + "\n";
    EXPECT_EQ(starts, "program could not be started\n") << result;
    EXPECT_NE(read_all(dir.file("out/console.txt")).find(c.console_line), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramStart,
    testing::Values(UnstartableProgram{"java withheld", "06-bqxe_itk-pdf-stamping.json", "without", "java", "java",
                                       "java was not run: program could not be started"},
                    UnstartableProgram{"java failing to start", "06-bqxe_itk-pdf-stamping.json", "fail_to_start",
                                       "java", "/programs/unstartable/java",
                                       "java was not run: program could not be started"},
                    UnstartableProgram{"a stand-in failing to start", "05-signoff-dataset.json", "fail_to_start",
                                       "SubstMacros-MSWord.wsf", "/programs/unstartable/SubstMacros-MSWord.wsf",
                                       "SubstMacros-MSWord.wsf was not run: program could not be started"},
                    UnstartableProgram{"the dashboard withheld", "10-dn_itk.json", "without", "PQ_ProjectDashboard.exe",
                                       "/tc_root/bin/PQ_ProjectDashboard.exe", "PQ_ProjectDashboard.exe"},
                    UnstartableProgram{"the dashboard failing to start", "10-dn_itk.json", "fail_to_start",
                                       "PQ_ProjectDashboard.exe", "/tc_root/bin/PQ_ProjectDashboard.exe",
                                       "PQ_ProjectDashboard.exe"}),
    [](const ::testing::TestParamInfo<UnstartableProgram> &param) {
        std::string name;
        for (char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A handler that reports a failed call and still returns 0 has that report
// shown: in result.json, in the report and counted on the terminal.
TEST(FailureReports, OfAHandlerThatReturned0AreShownEverywhere) {
    testsupport::ScratchDir dir("failure-report");
    testsupport::run_program(
        {TCSIM_PATH, "run", DEMO_DIR "/04-signoff-form.json", "--out", dir.file("out"), "--fault", "AOM_save:1:515002"},
        dir.file("terminal.txt"));
    std::string terminal = read_all(dir.file("terminal.txt"));
    std::string result = read_all(dir.file("out/result.json"));
    std::string page = read_all(dir.file("out/report.html"));
    EXPECT_NE(terminal.find("status 0, 6 properties written, 1 error, 1 failure report"), std::string::npos)
        << terminal;
    EXPECT_NE(terminal.find("failure report: AOM_save( master_form ) returns [515002] (epm_sign_rev, line "),
              std::string::npos)
        << terminal;
    EXPECT_NE(result.find("\"call\" : \"AOM_save( master_form )\""), std::string::npos) << result;
    EXPECT_NE(result.find("\"unit\" : \"epm_sign_rev\""), std::string::npos);
    EXPECT_NE(page.find("<h3>Failure reports</h3>"), std::string::npos);
    EXPECT_NE(page.find("AOM_save( master_form )"), std::string::npos);
}

}  // namespace
