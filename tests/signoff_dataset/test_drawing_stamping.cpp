// The drawing stamping worker against the server substitute, with the
// stand-in drawing program on the search path: its progress lines, and the
// stamped copy taking the old file's place. Paths have the platform's own
// separator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <ae/ae.h>

#include "captured_output.hpp"
#include "environment.hpp"
#include "sign_stamping.h"

namespace fs = std::filesystem;

namespace {

// Stated here, not taken from the code under test.
#if defined(_WIN32)
const std::string SEP = "\\";
#else
const std::string SEP = "/";
#endif

// A drawing of one text before AutoCAD 2007, in GBK as this file's literals.
std::string gbk_drawing(const std::string &text) {
    // DXF is made of line pairs, a group code and then its value. The header names the version and
    // code page that tell a reader how to decode the text.
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_936\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" +
           text + "\n0\nENDSEC\n0\nEOF\n";
}

// The members set up the paths and the environment, SetUp then creates the folders, the server and
// the sign data, and each test stamps one drawing dataset and checks the console or the stored
// file.
class DrawingStamping : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        fs::create_directories(temp);
        testsupport::fresh_server_with_syslog("drawing-stamping");
        tcs::set_volume_dir(dir + SEP + "volume");
        tcs::set_tracing(true);
        // The unnamed stream is closed at the end of the statement, so the data is on disk before
        // the worker opens it.
        std::ofstream(data_file, std::ios::binary) << "审核=张三|";
    }

    // A drawing dataset whose file holds content.
    tag_t drawing_dataset(const std::string &content) {
        std::string dxf = dir + SEP + "a.dxf";
        std::ofstream(dxf, std::ios::binary) << content;
        tag_t dataset = tcs::create_object("Dataset", "dwg1");
        old_file = tcs::create_file(dxf, "总装图.dwg");
        tcs::add_named_reference(dataset, "WV3_ACAD", AE_PART_OF, old_file);
        return dataset;
    }

    std::string stamp(tag_t dataset) {
        testsupport::CapturedStdout out;
        EXPECT_EQ(stamp_drawing_dataset(dataset, data_file.c_str()), ITK_ok);
        return out.take();
    }

    // The order of these members matters: dir is built from scratch, temp from dir, and temp_env
    // from temp.
    testsupport::ScratchDir scratch{"drawing-stamping"};
    std::string dir = fs::path(scratch.path()).make_preferred().string();
    std::string temp = dir + SEP + "temp";
    std::string data_file = dir + SEP + "sign.dat";
    tag_t old_file = NULLTAG;
    testsupport::ScopedEnv temp_env{"TEMP", temp};
    testsupport::ScopedEnv search_path{"PATH", std::string(STANDINS_DIR) + testsupport::PATH_LIST_SEPARATOR +
                                                   testsupport::get_env("PATH").value_or("")};
};

// A dataset without a named reference is no error: the worker prints one line, exports nothing and
// returns ITK_ok.
TEST_F(DrawingStamping, ADrawingWithoutItsFileSaysSoAndChangesNothing) {
    tag_t drawing = tcs::create_object("Dataset", "dwg1");
    EXPECT_EQ(stamp(drawing), "\nref_object is NULLTAG\n");
    EXPECT_EQ(tcs::trace_count("IMF_export_file"), 0u);
}

TEST_F(DrawingStamping, ADrawingPrintsItsProgressLines) {
    std::string console = stamp(drawing_dataset("0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n{{审核}}\n0\nENDSEC\n0\nEOF\n"));
    std::string temp_file = temp + SEP + "WV3_ACAD_";
    // The expected text begins with the escape \r, a carriage return, followed by
    // "eference_type=2". Searching backwards from position 0 matches only at the very start of the
    // output.
    EXPECT_EQ(console.rfind("\reference_type=2\n\n3333333\n\ntemp_file=" + temp_file, 0), 0u) << console;
    EXPECT_NE(console.find(".dwg\n\n555555555\n\nacad_signoff.exe " + temp_file), std::string::npos) << console;
}

TEST_F(DrawingStamping, TheStampedCopyReplacesTheFileUnderItsOldName) {
    tag_t dataset = drawing_dataset(gbk_drawing("审核：{{审核}}"));
    std::string console = stamp(dataset);
    // This comes first because it tells a program that did not start from one that stamped
    // wrongly.
    EXPECT_EQ(console.find("was not run"), std::string::npos) << console;
    auto refs = tcs::named_references(dataset);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_NE(refs[0].file, old_file);
    EXPECT_EQ(tcs::original_file_name(refs[0].file), "总装图.dwg");
    // The whole file is compared, so the header and every line besides the placeholder must come
    // through unchanged, still in GBK.
    EXPECT_EQ(testsupport::read_file(tcs::file_path(refs[0].file)), gbk_drawing("审核：张三"));
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

}  // namespace
