// Under libwv's profile the history writes that deployment's two date lines.
#include <gtest/gtest.h>

#include "captured_output.hpp"
#include "sign_history.h"
#include "signoff_site.hpp"

namespace {

// Collects a decision and a preparer date without naming a line style, so the default of the
// collecting functions applies. They fill global tables, which TearDown empties for the next test.
class LibwvLines : public signoff_test::SignoffSite {
protected:
    void TearDown() override { clear_sign_tables(); }
    char summary[SIGN_SUMMARY_SIZE] = "";
};

TEST_F(LibwvLines, TheDecisionAndPreparerDatesAreLoggedWithoutFrames) {
    build_release_workflow();
    testsupport::CapturedStdout captured;
    collect_task_signoffs(review, summary, "%Y-%m-%d %H:%M");
    collect_preparer(preparation, "编制", summary, "%Y-%m-%d %H:%M");
    console = captured.take();
    EXPECT_NE(console.find("cur_task_name = 审核timeinfo : 2026-03-04 14:30output_str="), std::string::npos) << console;
    EXPECT_NE(console.find("|timeinfo2=2026-03-02 09:00"), std::string::npos) << console;
    // These are the opening dashes of bqxe_itk's frames, for the decision and the preparer date in
    // that order.
    EXPECT_EQ(console.find("\n--------\n"), std::string::npos);
    EXPECT_EQ(console.find("\n--------------\n"), std::string::npos);
}

}  // namespace
