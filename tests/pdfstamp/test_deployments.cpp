// Both deployments' PDF stamping on the demo site, run by tcsim with the
// deliverables as built: the stamped drawing that the run copies out is read
// back with real PDF readers, and what must stay as it was is compared byte
// for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pdf_readers.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct DemoCase {
    const char *scenario;
    const char *stamped;    // under the run's datasets/
    const char *unchanged;  // likewise
};

void PrintTo(const DemoCase &d, std::ostream *out) {
    *out << d.scenario;
}

class Deployment : public testing::TestWithParam<DemoCase> {
protected:
    testsupport::ScratchDir scratch{"pdf-deployment"};
};

TEST_P(Deployment, StampsTheDrawingAReaderShowsAndLeavesTheRestAlone) {
    const DemoCase &d = GetParam();
    ASSERT_TRUE(scratch.made());
    std::string dir = scratch.path(), out = dir + "/run";
    // The JVM's performance data would go to /tmp, which the suite keeps clean.
    ::setenv("JAVA_TOOL_OPTIONS", "-XX:-UsePerfData", 1);
    pdftest::Ran ran = pdftest::run({TCSIM_PATH, "run", std::string(DEMO_DIR) + "/" + d.scenario, "--out", out}, dir);
    ::unsetenv("JAVA_TOOL_OPTIONS");
    ASSERT_EQ(ran.exit_code, 0) << ran.out << ran.err;

    std::string drawing = std::string(DEMO_DIR) + "/files/drawing.pdf";
    std::string stamped = out + "/datasets/" + d.stamped;
    ASSERT_TRUE(fs::exists(stamped)) << stamped;
    EXPECT_TRUE(pdftest::passes_qpdf_check(stamped, dir));
    EXPECT_EQ(pdftest::page_count(stamped, dir), pdftest::page_count(drawing, dir));
    EXPECT_EQ(pdftest::images_on_page(stamped, 1, dir).images, pdftest::images_on_page(drawing, 1, dir).images + 1);
    for (int page : {1, 2}) {
        std::string text = pdftest::page_text(drawing, page, dir);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(pdftest::page_text(stamped, page, dir), text) << "page " << page;
    }
    EXPECT_EQ(pdftest::read_file(out + "/datasets/" + d.unchanged), pdftest::read_file(drawing));
}

INSTANTIATE_TEST_SUITE_P(Demos, Deployment,
                         testing::Values(DemoCase{"06-bqxe_itk-pdf-stamping.json", "BQ3001_A-drawing/支架图纸.pdf",
                                                  "BQ3001_A-reference/参考图纸.pdf"},
                                         DemoCase{"07-libwv-pdf-stamping.json", "WV5001_A-drawing/控制箱图纸.pdf",
                                                  "WV5002_A-drawing/安装板图纸.pdf"}));

}  // namespace
