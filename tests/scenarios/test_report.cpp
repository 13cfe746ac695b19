// report.html and state-before.json as a person meets them: the page is
// self-contained, a real browser renders the written values in Chinese, the
// verdict and working links to the stamped files, and the site's changes
// are listed against the state before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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
        std::vector<std::string> run = {TCSIM_PATH, "run", DEMO_DIR "/05-signoff-dataset.json", "--out",
                                        dir.file("out"), "--quiet"};
        ASSERT_EQ(run_program(run, dir.file("log")), 0) << read_all(dir.file("log"));
        page = read_all(dir.file("out/report.html"));
    }
    testsupport::ScratchDir dir{"report"};
    std::string page;
};

TEST_F(Report, IsSelfContainedAndItsLinksLeadToTheStampedFiles) {
    for (const char *outside : {"http://", "https://", "<script", "<link", "src="})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    int links = 0;
    for (std::size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
        std::size_t end = page.find('"', at + 6);
        std::string target = url_decoded(page.substr(at + 6, end - at - 6));
        EXPECT_TRUE(fs::is_regular_file(dir.file("out/" + target))) << target;
        ++links;
    }
    EXPECT_EQ(links, 3) << "the drawing, the process card and the parts list";
}

TEST_F(Report, ListsWhatTheRunChangedAgainstTheStateBefore) {
    std::string before = read_all(dir.file("out/state-before.json"));
    std::string after = read_all(dir.file("out/state.json"));
    EXPECT_NE(before.find("\"bq2_shr\" : \"\""), std::string::npos) << before;
    EXPECT_NE(after.find("\"bq2_shr\" : \"王五\""), std::string::npos);
    EXPECT_NE(page.find("items[BQ2001].revisions[A].master_form.properties.bq2_shr"), std::string::npos);
    EXPECT_NE(page.find("datasets[BQ2001/A-card].files[word].volume_file"), std::string::npos);
}

// The page as a browser builds it, without network or script.
TEST_F(Report, ABrowserShowsTheWrittenValuesTheLinksAndTheVerdict) {
    std::vector<std::string> browser = {"chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                        "--disable-background-networking", "--disable-component-update",
                                        "--disable-sync", "--user-data-dir=" + dir.file("profile")};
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
    ASSERT_EQ(run_program(screenshot_command, dir.file("screenshot.log")), 0)
        << read_all(dir.file("screenshot.log"));
    EXPECT_GT(fs::file_size(dir.file("page.png")), 10000u);
}

}  // namespace
