// Building the PDF stamping tests' site through the substitute's host interface.
#include "pdf_site.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <epm/epm.h>

#include "captured_output.hpp"
#include "pdf_handlers.h"
#include "pdf_readers.hpp"

namespace fs = std::filesystem;

namespace pdf_test {

// The header's extern declaration gives this const array external linkage, so test files can link
// to it. SetUp registers it as the text of FAULT, and report_of repeats it in the report it
// expects.
const char FAULT_TEXT[] = "步骤失败";

// The environment is saved before the first assertion. GoogleTest calls TearDown even after a
// fatal failure here, so the variables are put back when the scratch folder could not be made.
void PdfSite::SetUp() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const char *name : {"PATH", "TEMP", "tc_root", "JAVA_TOOL_OPTIONS"}) {
        const char *value = std::getenv(name);
        // An unset variable is kept as nullopt, apart from one set to an empty string, so that
        // TearDown can unset it again. PATH is saved too, although SetUp leaves it alone, because
        // a test may replace it.
        saved_environment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    scratch = std::make_unique<testsupport::ScratchDir>("pdf-stamping");
    ASSERT_TRUE(scratch->made());
    dir = scratch->path();
    temp = dir + "/temp";
    tc_root = dir + "/tc_root";
    fs::create_directories(temp);
    fs::create_directories(tc_root + "/bin");
    fs::copy_file(INSERT_PDF_JAR, tc_root + "/bin/insert_pdf.jar");
    fs::copy_file(STAMP_IMAGE, tc_root + "/bin/wvxe_img.tif");

    syslog = testsupport::fresh_server_with_syslog(std::string(test->test_suite_name()) + "." + test->name());
    tcs::set_volume_dir(dir + "/volume");
    tcs::define_error_text(FAULT, FAULT_TEXT);
    EPM_register_action_handler("bq_insert_img_pdf", "bq_insert_img_pdf", bq_insert_img_pdf_handler);
    EPM_register_action_handler("wv_insert_img_pdf", "wv_insert_img_pdf", wv_insert_img_pdf_handler);
    root = tcs::create_job("job1");
    tcs::set_tracing(true);

    ::setenv("TEMP", temp.c_str(), 1);
    ::setenv("tc_root", tc_root.c_str(), 1);
    // The JVM's performance data would go to /tmp, which the suite keeps clean.
    ::setenv("JAVA_TOOL_OPTIONS", "-XX:-UsePerfData", 1);
    // The listener holds `this`, so it has to be removed before the fixture is destroyed; TearDown
    // does that first.
    proc::set_event_listener([this](const proc::StartEvent &e) { starts.push_back(e); });
}

void PdfSite::TearDown() {
    proc::set_event_listener({});
    for (const auto &[name, value] : saved_environment_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    scratch.reset();
}

tag_t PdfSite::add_revision(const std::string &item_id, const std::string &type) {
    // The type is defined on first use, so several revisions of one type can be added in a test.
    if (!tcs::find_type(type)) tcs::define_type(type, "ItemRevision", type);
    tag_t item = tcs::create_item("Item", item_id, "支架");
    return tcs::create_revision(item, type, "A", "支架");
}

tag_t PdfSite::add_pdf(tag_t owner, const std::string &relation, const std::string &type, int reference_type) {
    if (!tcs::find_type(type)) tcs::define_type(type, "Dataset", type);
    // The count of datasets made so far ends the name, giving -0, -1 and so on, which tells apart
    // two datasets of one owner.
    tag_t dataset = tcs::create_object(type, tcs::reference_of(owner) + "-" + std::to_string(first_files_.size()));
    tag_t file = tcs::create_file(DEMO_DRAWING, "图纸.pdf");
    tcs::add_named_reference(dataset, "PDF_Reference", reference_type, file);
    tcs::add_relation(owner, relation, dataset);
    first_files_.emplace_back(dataset, file);
    return dataset;
}

void PdfSite::add_target(tag_t object) {
    tcs::add_attachment(root, object, EPM_target_attachment);
}

int PdfSite::run(const char *handler_name) {
    testsupport::CapturedStdout out;
    std::optional<int> status = tcs::run_handler(handler_name, root, {});
    console = out.take();
    EXPECT_TRUE(status.has_value());
    // A handler that yields no status fails the test without ending it, and -1 is returned in its
    // place.
    return status.value_or(-1);
}

tag_t PdfSite::current_file(tag_t dataset) const {
    auto refs = tcs::named_references(dataset);
    // Anything but exactly one reference gives NULLTAG, so a dataset left with both the old and
    // the new file does not pass as stamped.
    return refs.size() == 1 ? refs[0].file : NULLTAG;
}

tag_t PdfSite::first_file(tag_t dataset) const {
    for (const auto &[d, file] : first_files_)
        if (d == dataset) return file;
    return NULLTAG;
}

bool PdfSite::stamped(tag_t dataset) const {
    tag_t file = current_file(dataset);
    if (file == NULLTAG || file == first_file(dataset)) return false;
    // A wrong name fails the test here but does not change the answer, which rests on the new file
    // and its image.
    EXPECT_EQ(tcs::original_file_name(file), "图纸.pdf");
    return pdftest::images_on_page(tcs::file_path(file), 1, dir).images == 1;
}

bool PdfSite::any_object_locked() const {
    for (tag_t t : tcs::all_objects())
        if (tcs::is_locked(t)) return true;
    return false;
}

std::vector<std::string> PdfSite::temp_files() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(temp)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, and tests pick the copies by index.
    std::sort(names.begin(), names.end());
    return names;
}

// The call text brings its own line end. The result stops after "line [", so expectations do not
// depend on where in the handler's source the call stands.
std::string report_of(const std::string &call_text) {
    return call_text + "  returns [" + std::to_string(FAULT) + "]\n  Teamcenter ERROR: [" + FAULT_TEXT +
           "]\n  in file [erp_send_items], line [";
}

}  // namespace pdf_test
