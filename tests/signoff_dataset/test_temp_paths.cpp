// The paths the stamping handlers make of TEMP and tc_root, with the
// platform's own separator ("\" on Windows, where the sites run them):
//   the sign data file: TEMP, a separator unless TEMP ends with one, the name;
//   the exported copy: TEMP, a separator always, the server's new file name;
//   the PDF program and image: tc_root, then SEP bin SEP, then the file.
// No stamping program is on the search path here: what the handlers would
// start is read off the console and the process layer's start events.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <ae/ae.h>
#include <epm/epm.h>
#include <proc/events.hpp>

#include "captured_output.hpp"
#include "environment.hpp"
#include "pdf_handlers.h"
#include "platform_time.h"
#include "sign_stamping.h"

namespace fs = std::filesystem;

namespace {

// Stated here, not taken from the code under test.
#if defined(_WIN32)
const std::string SEP = "\\";
#else
const std::string SEP = "/";
#endif

class TempPaths : public testing::Test {
protected:
    void SetUp() override {
        scratch = std::make_unique<testsupport::ScratchDir>("temp-paths");
        ASSERT_TRUE(scratch->made());
        dir = fs::path(scratch->path()).make_preferred().string();
        temp = dir + SEP + "temp";
        tc_root = dir + SEP + "tc_root";
        fs::create_directories(temp);
        testsupport::fresh_server_with_syslog("temp-paths");
        tcs::set_volume_dir(dir + SEP + "volume");
        proc::set_event_listener([this](const proc::StartEvent &e) { starts.push_back(e); });
    }
    void TearDown() override {
        proc::set_event_listener({});
        scratch.reset();
    }

    // A drawing dataset holding one file, stamped with no program to run.
    std::string stamp_drawing() {
        std::string drawing = dir + SEP + "a.dxf";
        std::ofstream(drawing) << "0\nEOF\n";
        tag_t dataset = tcs::create_object("Dataset", "dwg" + std::to_string(++drawings));
        tcs::add_named_reference(dataset, "WV3_ACAD", AE_PART_OF, tcs::create_file(drawing, "a.dwg"));
        testsupport::CapturedStdout out;
        EXPECT_EQ(stamp_drawing_dataset(dataset, "sign.dat"), ITK_ok);
        return out.take();
    }

    // The PDF handler on one revision with one PDF dataset.
    void stamp_pdf() {
        EPM_register_action_handler("insert_img_pdf", "insert_img_pdf", bq_insert_img_pdf_handler);
        tag_t root = tcs::create_job("job1");
        tag_t revision = tcs::create_revision(tcs::create_item("Item", "P1", "part"), "ItemRevision", "A", "part");
        tcs::define_type("PDF", "Dataset", "PDF");
        tag_t dataset = tcs::create_object("PDF", "pdf1");
        std::string pdf = dir + SEP + "a.pdf";
        std::ofstream(pdf) << "%PDF-1.4\n";
        tcs::add_named_reference(dataset, "PDF_Reference", AE_PART_OF, tcs::create_file(pdf, "a.pdf"));
        tcs::add_relation(revision, "IMAN_specification", dataset);
        tcs::add_attachment(root, revision, EPM_target_attachment);
        testsupport::CapturedStdout out;
        tcs::run_handler("insert_img_pdf", root, {});
        console = out.take();
    }

    // The text that follows `prefix` in the console, up to the line's end.
    std::string after(const std::string &prefix) const {
        size_t at = console.find(prefix);
        if (at == std::string::npos) return "";
        at += prefix.size();
        return console.substr(at, console.find('\n', at) - at);
    }

    std::unique_ptr<testsupport::ScratchDir> scratch;
    std::string dir, temp, tc_root, console;
    int drawings = 0;
    std::vector<proc::StartEvent> starts;
    testsupport::ScopedEnv no_programs{"PATH", SEP + "nonexistent"};
};

std::string sign_data_name(std::time_t at) {
    std::tm t{};
    local_calendar_time(&at, &t);
    return "A17-" + std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
           std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_hour) + "-" + std::to_string(t.tm_min) + "-" +
           std::to_string(t.tm_sec) + ".dat";
}

TEST_F(TempPaths, TheSignDataFileHasOneSeparatorWhetherOrNotTempEndsWithOne) {
    for (const std::string &value : {temp, temp + SEP}) {
        testsupport::ScopedEnv env("TEMP", value);
        std::time_t before = std::time(nullptr);
        std::string path;
        ASSERT_EQ(write_sign_data_file("x", "A17", path), 0) << value;
        std::time_t after_writing = std::time(nullptr);
        std::string folder = temp + SEP;
        EXPECT_TRUE(path == folder + sign_data_name(before) || path == folder + sign_data_name(after_writing))
            << value << " gave " << path;
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

TEST_F(TempPaths, TheExportPathAlwaysAddsASeparator) {
    struct Case {
        std::string temp;
        std::string folder_part;
    } cases[] = {{temp, temp + SEP}, {temp + SEP, temp + SEP + SEP}};
    for (const Case &c : cases) {
        testsupport::ScopedEnv env("TEMP", c.temp);
        console = stamp_drawing();
        std::string temp_file = after("\ntemp_file=");
        EXPECT_EQ(temp_file.rfind(c.folder_part + "WV3_ACAD_", 0), 0u) << console;
        EXPECT_EQ(temp_file.find(SEP + SEP + SEP), std::string::npos) << temp_file;
        EXPECT_EQ(after("\n555555555\n\n"), "acad_signoff.exe " + temp_file + " sign.dat") << console;
        EXPECT_TRUE(fs::exists(temp_file)) << "the copy was exported to " << temp_file;
    }
}

TEST_F(TempPaths, ThePdfProgramAndImageLieInTheBinFolderOfTcRoot) {
    testsupport::ScopedEnv env_temp("TEMP", temp);
    testsupport::ScopedEnv env_root("tc_root", tc_root);
    stamp_pdf();
    ASSERT_EQ(starts.size(), 1u) << console;
    const std::vector<std::string> &args = starts[0].arguments;
    ASSERT_EQ(args.size(), 5u);
    std::string bin = tc_root + SEP + "bin" + SEP;
    EXPECT_EQ(starts[0].program, "java");
    EXPECT_EQ(args[0], "-jar");
    EXPECT_EQ(args[1], bin + "insert_pdf.jar");
    EXPECT_EQ(args[2], args[3] + ".pdf");
    EXPECT_EQ(args[3].rfind(temp + SEP + "PDF_Reference_", 0), 0u) << args[3];
    EXPECT_EQ(args[4], bin + "wvxe_img.tif");
    EXPECT_NE(console.find("\njava -jar " + args[1] + " " + args[2] + " " + args[3] + " " + args[4] + "\n"),
              std::string::npos)
        << console;
}

}  // namespace
