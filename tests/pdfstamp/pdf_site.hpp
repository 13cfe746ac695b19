// The site the PDF stamping handler's tests run on: a release job whose
// targets are part revisions with PDF datasets, TEMP and an installation
// folder (tc_root) of the test's own holding insert_pdf.jar and the stamp
// image, java on the search path, and both deployments' handlers registered
// under their deliverables' names. Each test starts from a fresh server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ae/ae.h>
#include <proc/events.hpp>
#include <tcserver/host.hpp>

#include "scratch_dir.hpp"

namespace pdf_test {

// The status the tests' faults fail with, and its text.
constexpr int FAULT = 515099;
extern const char FAULT_TEXT[];

class PdfSite : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ITEM/A of `type`.
    tag_t add_revision(const std::string &item_id, const std::string &type = "ItemRevision");
    // A dataset of `type` under `owner` holding the demo drawing as
    // "图纸.pdf" under PDF_Reference.
    tag_t add_pdf(tag_t owner, const std::string &relation = "IMAN_specification", const std::string &type = "PDF",
                  int reference_type = AE_PART_OF);
    void add_target(tag_t object);

    // Runs a handler on the job's root task, bqxe_itk's unless another is
    // named; its console is left in `console`.
    int run(const char *handler_name = "bq_insert_img_pdf");

    tag_t current_file(tag_t dataset) const;
    tag_t first_file(tag_t dataset) const;  // as the site was built
    bool stamped(tag_t dataset) const;      // a new file, a PDF with the stamp on page 1, the old name
    bool any_object_locked() const;
    std::vector<std::string> temp_files() const;

    std::unique_ptr<testsupport::ScratchDir> scratch;
    std::string dir, temp, tc_root, syslog;
    tag_t root = NULLTAG;
    std::string console;
    std::vector<proc::StartEvent> starts;

private:
    // The variables a test changes, as the process had them.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
    std::vector<std::pair<tag_t, tag_t>> first_files_;
};

// The four lines of a failed call's report, up to the line number.
std::string report_of(const std::string &call_text);

}  // namespace pdf_test
