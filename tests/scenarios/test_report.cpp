// report.html and state-before.json as a person meets them: the page is
// self-contained, a real browser renders the written values in Chinese, the
// verdict and working links to the stamped files, and the site's changes
// are listed against the state before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

using testsupport::read_all;
using testsupport::run_program;

std::string url_decoded(const std::string &link) {
    std::string out;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size()) {
            out += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += link[i];
        }
    }
    return out;
}

class Report : public testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> run = {TCSIM_PATH, "run",           DEMO_DIR "/05-signoff-dataset.json",
                                        "--out",    dir.file("out"), "--quiet"};
        ASSERT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
        page = read_all(dir.file("out/report.html"));
    }
    testsupport::ScratchDir dir{"report"};
    std::string page;
};

// Every link and picture leads to a file of the run beside the page (or to
// a section of the page itself).
TEST_F(Report, IsSelfContainedAndItsLinksLeadToTheStampedFiles) {
    for (const char *outside : {"http://", "https://", "<script", "<link"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    int links_to_datasets = 0;
    for (const std::string attribute : {"href=\"", "src=\""})
        for (std::size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
            std::size_t start = at + attribute.size(), end = page.find('"', start);
            std::string target = url_decoded(page.substr(start, end - start));
            if (target.rfind('#', 0) == 0) continue;
            EXPECT_TRUE(fs::is_regular_file(dir.file("out/" + target))) << target;
            links_to_datasets += attribute == "href=\"" && target.rfind("datasets/", 0) == 0;
        }
    EXPECT_EQ(links_to_datasets, 3) << "the drawing, the process card and the parts list";
}

TEST_F(Report, ListsWhatTheRunChangedAgainstTheStateBefore) {
    std::string before = read_all(dir.file("out/state-before.json"));
    std::string after = read_all(dir.file("out/state.json"));
    EXPECT_NE(before.find("\"bq2_shr\" : \"\""), std::string::npos) << before;
    EXPECT_NE(after.find("\"bq2_shr\" : \"王五\""), std::string::npos);
    EXPECT_NE(
        page.find("BQ2001/A-master · bq2_shr</td><td><span class=\"none\">(empty)</span> &rarr; 王五</td><td>saved"),
        std::string::npos);
    EXPECT_NE(page.find("BQ2001/A-card · files word · volume_file"), std::string::npos);
}

// The page as a browser builds it, without network or script.
TEST_F(Report, ABrowserShowsTheWrittenValuesTheLinksAndTheVerdict) {
    std::vector<std::string> browser = {"chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + dir.file("profile")};
    if (::geteuid() == 0) browser.push_back("--no-sandbox");
    std::vector<std::string> dom_command = browser;
    dom_command.push_back("--dump-dom");
    dom_command.push_back("file://" + dir.file("out/report.html"));
    ASSERT_EQ(run_program(dom_command, dir.file("dom.html"), dir.file("browser.log")), 0)
        << read_all(dir.file("browser.log"));
    std::string dom = read_all(dir.file("dom.html"));
    for (const char *shown : {"王五", "赵六", "The run held", "工艺卡.docx", "物料清单.xlsx", "Properties written"})
        EXPECT_NE(dom.find(shown), std::string::npos) << shown;
    std::vector<std::string> screenshot_command = browser;
    screenshot_command.push_back("--screenshot=" + dir.file("page.png"));
    screenshot_command.push_back("--window-size=1200,1600");
    screenshot_command.push_back("file://" + dir.file("out/report.html"));
    ASSERT_EQ(run_program(screenshot_command, dir.file("screenshot.log")), 0) << read_all(dir.file("screenshot.log"));
    EXPECT_GT(fs::file_size(dir.file("page.png")), 10000u);
}

}  // namespace

namespace {

bool on_search_path(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// A demo's report as a browser 1,280 px wide lays it out: the page's width
// and the width of what it holds (equal when nothing overflows).
struct LaidOut {
    std::string page, dom;
    long scroll_width = -1, width = -1;
};

LaidOut laid_out(testsupport::ScratchDir &dir, const std::string &scenario) {
    LaidOut result;
    std::string out = dir.file(scenario + "-out");
    std::vector<std::string> run = {TCSIM_PATH, "run", DEMO_DIR "/" + scenario + ".json", "--out", out, "--quiet"};
    EXPECT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
    result.page = read_all(out + "/report.html");
    // A copy beside the page, with a script that notes the widths into the
    // document: the report itself has none.
    std::string measured = result.page;
    measured.insert(measured.rfind("</body>"),
                    "<script>document.body.setAttribute('data-widths', document.documentElement.scrollWidth + ' ' + "
                    "document.documentElement.clientWidth)</script>");
    std::ofstream(out + "/measured.html") << measured;
    std::vector<std::string> browser = {"chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--hide-scrollbars",
                                        "--window-size=1280,1000",
                                        "--user-data-dir=" + dir.file("profile"),
                                        "--dump-dom",
                                        "file://" + out + "/measured.html"};
    if (::geteuid() == 0) browser.insert(browser.begin() + 1, "--no-sandbox");
    EXPECT_EQ(run_program(browser, dir.file("dom.html"), dir.file("browser.log")), 0)
        << read_all(dir.file("browser.log"));
    result.dom = read_all(dir.file("dom.html"));
    std::size_t at = result.dom.find("data-widths=\"");
    if (at != std::string::npos)
        std::sscanf(result.dom.c_str() + at + 13, "%ld %ld", &result.scroll_width, &result.width);
    return result;
}

}  // namespace

// The ERP demo's rows with all their columns and its BOM drawn, the dataset
// demo's stamped files pictured; neither page wider than the window.
TEST(ReportLayout, TheDemosReportsFit1280PixelsAndShowRowsTreesAndPictures) {
    testsupport::ScratchDir dir{"report-layout"};
    LaidOut erp = laid_out(dir, "08-erp-transfer");
    EXPECT_GT(erp.width, 1000);
    EXPECT_EQ(erp.scroll_width, erp.width) << "the ERP report overflows";
    for (const char *shown :
         {"<h4>ERP_PART_INFO_TABLE", "环氧树脂", "<svg class=\"bom\"", "BQ5110/A", "exit USER_gs_shell_init_module",
          "action handler bq-erp-send-boms", "Held: No error was stored."})
        EXPECT_NE(erp.page.find(shown), std::string::npos) << shown;
    LaidOut dataset = laid_out(dir, "05-signoff-dataset");
    EXPECT_GT(dataset.width, 1000);
    EXPECT_EQ(dataset.scroll_width, dataset.width) << "the dataset report overflows";
    if (!on_search_path("soffice") || !on_search_path("pdftoppm")) {
        EXPECT_NE(dataset.page.find("not shown: "), std::string::npos);
        GTEST_SKIP() << "LibreOffice or poppler's pdftoppm is not installed: the pictures are not made";
    }
    // The process card and the parts list; the drawing needs LibreOffice's Draw.
    for (int file = 2; file <= 3; ++file) {
        std::string picture = "report-files/step2-file" + std::to_string(file) + "-after.png";
        EXPECT_NE(dataset.page.find("<img src=\"" + picture + "\""), std::string::npos) << picture;
        EXPECT_GT(fs::file_size(dir.file("05-signoff-dataset-out/" + picture)), 1000u) << picture;
    }
}

// The root cause stands before what followed from it: on the terminal as a
// "cause:" line above the part's errors, in the report above its tables.
TEST(ReportCauses, TheCauseComesFirstOnTheTerminalAndInTheReport) {
    struct Case {
        const char *scenario, *cause;
    };
    const Case cases[] = {
        {"erp_refused_logon", "the database ERPDB refused the logon of erp: ORA-01017"},
        {"handler_registration_fails",
         "error 919001 was stored, for which the site defines no text; its parameter: "
         "&quot;BQ2_ERP_DB_Login_Info&quot;"},
    };
    testsupport::ScratchDir dir{"report-causes"};
    for (const Case &c : cases) {
        std::string out = dir.file(std::string(c.scenario) + "-out");
        std::vector<std::string> run = {TCSIM_PATH, "run", SCENARIO_DIR "/" + std::string(c.scenario) + ".json",
                                        "--out", out};
        ASSERT_EQ(run_program(run, dir.file("terminal")), 0) << read_all(dir.file("terminal"));
        std::string terminal = read_all(dir.file("terminal"));
        std::string plain_cause = c.cause;
        for (std::size_t at; (at = plain_cause.find("&quot;")) != std::string::npos;) plain_cause.replace(at, 6, "\"");
        std::size_t cause = terminal.find("    cause: " + plain_cause);
        ASSERT_NE(cause, std::string::npos) << terminal;
        std::size_t part_line = terminal.rfind("step 1 ", cause);
        EXPECT_EQ(terminal.find("\n    ", part_line) + 1, cause) << "the first line under the step's: " << terminal;
        std::string page = read_all(out + "/report.html");
        std::size_t shown = page.find(c.cause);
        ASSERT_NE(shown, std::string::npos) << c.scenario;
        EXPECT_LT(page.rfind("What went wrong first", shown), page.find("Errors stored", page.rfind("<h2", shown)))
            << c.scenario;
    }
}
