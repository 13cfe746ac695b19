// report.html and state-before.json as a person meets them: the page is
// self-contained, a real browser renders the written values in Chinese, the
// verdict and working links to the stamped files, and the site's changes
// are listed against the state before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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

// True when the LibreOffice on the search path lists the component (its
// registry entry beside the program, as Debian installs it).
bool office_has(const std::string &component) {
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::error_code failed;
        fs::path program = fs::canonical(folder + "/soffice", failed);
        if (!failed) return fs::exists(program.parent_path().parent_path() / "share/registry" / (component + ".xcd"));
    }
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
    // document once the pictures are in: the report itself has none.
    std::string measured = result.page;
    measured.insert(measured.rfind("</body>"),
                    "<script>window.addEventListener('load', function () { document.body.setAttribute('data-widths', "
                    "document.documentElement.scrollWidth + ' ' + document.documentElement.clientWidth) })</script>");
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
    // The drawing, the process card and the parts list, each made by its
    // component of LibreOffice, which an installation may lack.
    const char *components[][2] = {{"draw", "Draw"}, {"writer", "Writer"}, {"calc", "Calc"}};
    for (int file = 1; file <= 3; ++file) {
        std::string picture = "report-files/step2-file" + std::to_string(file) + "-after.png";
        if (!office_has(components[file - 1][0])) {
            std::string reason = std::string("not shown: LibreOffice ") + components[file - 1][1] + " is not installed";
            EXPECT_NE(dataset.page.find(reason), std::string::npos) << reason;
            continue;
        }
        EXPECT_NE(dataset.page.find("<img src=\"" + picture + "\""), std::string::npos) << picture;
        EXPECT_GT(fs::file_size(dir.file("05-signoff-dataset-out/" + picture)), 1000u) << picture;
        // Each fills the top of an upright page: cut to it, the picture
        // lies on its side.
        std::string png = read_all(dir.file("05-signoff-dataset-out/" + picture));
        ASSERT_GT(png.size(), 24u);
        auto number = [&](std::size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                    static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
        };
        EXPECT_GT(number(16), number(20)) << picture << " is " << number(16) << " by " << number(20) << " pixels";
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

namespace {

// The text of the figure whose caption names `file`, its tags left out.
std::string figure_of(const std::string &page, const std::string &file) {
    std::size_t caption = page.find("<figcaption>" + file);
    if (caption == std::string::npos) return {};
    std::size_t start = page.rfind("<figure>", caption), end = page.find("</figure>", caption);
    std::string text;
    bool in_tag = false;
    for (char c : page.substr(start, end - start)) {
        if (c == '<') in_tag = true;
        if (!in_tag) text += c;
        if (c == '>') in_tag = false;
    }
    return text;
}

// A LibreOffice installation of its own: program/soffice, a script that
// ends with `exit_code` and converts nothing, and the registry entries of
// the components given.
std::string fake_office(testsupport::ScratchDir &dir, const std::string &name, int exit_code,
                        const std::vector<std::string> &components) {
    std::string program = dir.file(name + "/program");
    fs::create_directories(program);
    fs::create_directories(dir.file(name + "/share/registry"));
    for (const std::string &c : components) std::ofstream(dir.file(name + "/share/registry/" + c + ".xcd")) << "<x/>";
    std::ofstream(program + "/soffice") << "#!/bin/sh\nexit " << exit_code << "\n";
    fs::permissions(program + "/soffice", fs::perms::owner_all);
    return program;
}

}  // namespace

// Where a stamped file has no picture, the report says why, each time for
// its own cause: no LibreOffice, the component missing from the
// installation, a converter that failed or converted nothing.
TEST(ReportPictures, EachNotShownTextNamesItsCause) {
    struct Case {
        const char *installation;
        int exit_code;
        std::vector<std::string> components;
        const char *drawing, *word, *excel;
    };
    const Case cases[] = {
        {nullptr,
         0,
         {},
         "not shown: LibreOffice is not installed",
         "not shown: LibreOffice is not installed",
         "not shown: LibreOffice is not installed"},
        {"writer-calc",
         0,
         {"writer", "calc"},
         "not shown: LibreOffice Draw is not installed",
         "not shown: LibreOffice Writer could not convert it",
         "not shown: LibreOffice Calc could not convert it"},
        {"calc-draw",
         3,
         {"calc", "draw"},
         "not shown: LibreOffice Draw failed (exit code 3)",
         "not shown: LibreOffice Writer is not installed",
         "not shown: LibreOffice Calc failed (exit code 3)"},
    };
    testsupport::ScratchDir dir{"report-not-shown"};
    fs::create_directories(dir.file("empty"));
    for (const Case &c : cases) {
        std::string name = c.installation ? c.installation : "none";
        std::string path = c.installation ? fake_office(dir, name, c.exit_code, c.components) : dir.file("empty");
        std::string out = dir.file(name + "-out");
        std::vector<std::string> run = {TCSIM_PATH, "run", DEMO_DIR "/05-signoff-dataset.json",
                                        "--out",    out,   "--quiet"};
        ASSERT_EQ(run_program(run, dir.file("log"), dir.file("log"), {{"PATH", path}}), 0) << read_all(dir.file("log"));
        std::string page = read_all(out + "/report.html");
        EXPECT_EQ(figure_of(page, "总装图.dxf"),
                  std::string(c.drawing) + "总装图.dxf after the run, first page, cut to what is on it")
            << name;
        EXPECT_EQ(figure_of(page, "工艺卡.docx"),
                  std::string(c.word) + "工艺卡.docx after the run, first page, cut to what is on it")
            << name;
        EXPECT_EQ(figure_of(page, "物料清单.xlsx"),
                  std::string(c.excel) + "物料清单.xlsx after the run, first page, cut to what is on it")
            << name;
        EXPECT_FALSE(fs::exists(out + "/report-files/work")) << name;
    }
}

namespace {

// The <text> lines of the page's first BOM tree after `heading`.
std::vector<std::string> tree_lines(const std::string &page, const std::string &heading) {
    std::vector<std::string> lines;
    std::size_t at = page.find(heading);
    if (at == std::string::npos) return lines;
    std::size_t end = page.find("</svg>", at);
    for (at = page.find("<text", at); at < end; at = page.find("<text", at + 1)) {
        std::size_t start = page.find('>', at) + 1;
        lines.push_back(page.substr(start, page.find("</text>", start) - start));
    }
    return lines;
}

}  // namespace

// The dn demo saves the bracket's structure: each line is drawn with its
// quantity and what the save's post-actions read and printed of it.
TEST(ReportBom, TheSavedStructureShowsWhatTheSaveReportedOfEachLine) {
    testsupport::ScratchDir dir{"report-saved-bom"};
    std::vector<std::string> run = {TCSIM_PATH, "run", DEMO_DIR "/10-dn_itk.json", "--out", dir.file("out"), "--quiet"};
    ASSERT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
    std::string page = read_all(dir.file("out/report.html"));
    EXPECT_NE(page.find("<p>FD001/A: 3 lines below the top"), std::string::npos);
    EXPECT_EQ(tree_lines(page, "<h3>BOM structure saved</h3>"),
              (std::vector<std::string>{"FD001/A · reported: class C100 支架",
                                        "LJ001/A ×1 · reported: 规格 = M8, 长度 = 40 · read: class C200 螺栓",
                                        "LJ003/A ×1 · reported: 规格 = M6, 长度 = 25 · read: class C200 螺栓",
                                        "LJ002/A ×1 · not classified"}));
}

namespace {

// A site whose top revision TOP/A has `lines` parts in its structure, and a
// run that saves it (no library loaded: nothing reads the lines).
std::string wide_structure(std::size_t lines) {
    std::ostringstream items;
    for (std::size_t i = 0; i < lines; ++i)
        items << ",{\"item_id\":\"P" << i << "\",\"type\":\"Item\",\"name\":\"p\",\"revisions\":[{\"rev\":\"A\"}]}";
    std::ostringstream bom;
    for (std::size_t i = 0; i < lines; ++i) bom << (i ? "," : "") << "{\"item\":\"P" << i << "\",\"quantity\":\"2\"}";
    return "{\"site\":{\"items\":[{\"item_id\":\"TOP\",\"type\":\"Item\",\"name\":\"top\",\"bom_view\":{\"id\":\"TOP-"
           "view\"},\"revisions\":[{\"rev\":\"A\",\"bom\":{\"id\":\"TOP/A-bom\",\"lines\":[" +
           bom.str() + "]}}]}" + items.str() + "]},\"load\":[],\"steps\":[{\"save_bom_window\":{\"top\":\"TOP/A\"}}]}";
}

}  // namespace

// A structure of more lines than a tree draws: the first are drawn, and the
// page says how many there are.
TEST(ReportBom, ABigSavedStructureIsDrawnToItsFirstLines) {
    testsupport::ScratchDir dir{"report-big-bom"};
    std::ofstream(dir.file("wide.json")) << wide_structure(450);
    std::vector<std::string> run = {TCSIM_PATH, "run", dir.file("wide.json"), "--out", dir.file("out"), "--quiet"};
    ASSERT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
    std::string page = read_all(dir.file("out/report.html"));
    EXPECT_NE(page.find("<p>TOP/A: 450 lines below the top"), std::string::npos);
    EXPECT_NE(page.find("; the first 199 drawn</p>"), std::string::npos);
    std::vector<std::string> lines = tree_lines(page, "<h3>BOM structure saved</h3>");
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines[0], "TOP/A · nothing read");
    EXPECT_EQ(lines[199], "P198/A ×2 · nothing read");
}

// An expectation that did not hold says what the step did instead, where
// that is its status or the errors it stored.
TEST(ReportExpectations, OneThatDidNotHoldSaysWhatHappenedInstead) {
    struct Case {
        const char *expect, *sentence;
    };
    const Case cases[] = {
        {R"("status": 7)", "Did not hold: The step returned status 7. It returned 0 instead."},
        {R"("errors": [919030])", "Did not hold: The errors stored were 919030, in this order. None was stored."},
        {R"("status": 0)", "Held: The step returned status 0."},
    };
    testsupport::ScratchDir dir{"report-expectations"};
    for (const Case &c : cases) {
        std::ofstream(dir.file("s.json")) << R"({ "load": ["bqxe_itk"], "steps": [ { "call_service": )"
                                             R"("ZEPHRA_close_bypass", "expect": { )"
                                          << c.expect << " } } ] }";
        run_program({TCSIM_PATH, "run", dir.file("s.json"), "--out", dir.file("out"), "--quiet"}, dir.file("log"));
        std::string page = read_all(dir.file("out/report.html"));
        EXPECT_NE(page.find(std::string(">") + c.sentence + "</li>"), std::string::npos) << c.expect << "\n" << page;
    }
}

namespace {

// The dn site's bracket FD1/A of `lines` classified parts, each reported
// by the save (one console line each): a save of a real structure's size.
std::string classified_structure(std::size_t lines) {
    std::ostringstream items, bom, classified;
    for (std::size_t i = 0; i < lines; ++i) {
        items << ",{\"item_id\":\"P" << i << "\",\"type\":\"Item\",\"name\":\"p\",\"revisions\":[{\"rev\":\"A\"}]}";
        bom << (i ? "," : "") << "{\"item\":\"P" << i << "\",\"quantity\":\"1\"}";
        classified << ",{\"object\":\"P" << i
                   << "/A\",\"class\":\"C200\",\"attributes\":[{\"name\":\"规格\",\"value\":\"M" << i << "\"}]}";
    }
    return R"({"site":{"types":[{"name":"PQ3_ZPT","parent":"Item"},{"name":"PQ3_ZPTRevision","parent":"ItemRevision"}],
  "preferences":[{"name":"PQsortmapping","values":["FD&支架&C100/a:螺栓:C200:b"]}],
  "items":[{"item_id":"FD1","type":"PQ3_ZPT","name":"top","bom_view":{"id":"FD1-view"},
    "revisions":[{"rev":"A","type":"PQ3_ZPTRevision","bom":{"id":"FD1/A-bom","lines":[)" +
           bom.str() + "]}}]}" + items.str() + R"(],
  "classification":{"classes":[{"id":"C100","name":"支架"},{"id":"C200","name":"螺栓"}],
    "objects":[{"object":"FD1/A","class":"C100"})" +
           classified.str() + R"(]}},
  "load":["dn_itk"],"steps":[{"save_bom_window":{"top":"FD1/A"}}]})";
}

}  // namespace

// A save that reports more lines than a console shows in the page: the
// first stand there with a link to the whole console, the tree is cut at
// its first lines, and what the save printed is still found for each.
TEST(ReportBom, ASaveOfManyLinesKeepsThePageBounded) {
    testsupport::ScratchDir dir{"report-many-lines"};
    std::ofstream(dir.file("many.json")) << classified_structure(1500);
    std::vector<std::string> run = {TCSIM_PATH, "run", dir.file("many.json"), "--out", dir.file("out"), "--quiet"};
    ASSERT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
    std::string page = read_all(dir.file("out/report.html"));
    std::vector<std::string> lines = tree_lines(page, "<h3>BOM structure saved</h3>");
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines[0], "FD1/A · reported: class C100 支架");
    EXPECT_EQ(lines[199], "P198/A ×1 · reported: 规格 = M198 · read: class C200 螺栓");
    std::size_t console = page.rfind("<summary>Console (");  // the step's, after start-up's
    ASSERT_NE(console, std::string::npos);
    std::size_t lines_in_page =
        static_cast<std::size_t>(std::count(page.begin() + static_cast<long>(console),
                                            page.begin() + static_cast<long>(page.find("</pre>", console)), '\n'));
    EXPECT_EQ(lines_in_page, 200u);
    std::size_t link = page.find("<p>The first 200 of ", console);
    ASSERT_NE(link, std::string::npos);
    std::size_t href = page.find("<a href=\"report-files/", link);
    ASSERT_NE(href, std::string::npos);
    std::string name = page.substr(href + 9, page.find('"', href + 9) - href - 9);
    EXPECT_NE(read_all(dir.file("out/" + name)).find("attr[0] name = 规格 | value =M1499"), std::string::npos);
    EXPECT_NE(read_all(dir.file("out/console.txt")).find("attr[0] name = 规格 | value =M1499"), std::string::npos);
}
