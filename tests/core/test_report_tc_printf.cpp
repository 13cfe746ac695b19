// Where a deliverable prints the error text of a report through TC_printf,
// the console reads the same, and the line went through the platform.
#include <gtest/gtest.h>

#include "captured_output.hpp"
#include "tc_log.h"

TEST(ReportThroughTcPrintf, SameFourLinesWithTheThirdPrintedByThePlatform) {
    testsupport::fresh_server_with_syslog("tc_printf");
    tcs::define_error_text(515001, "refused");
    tcs::set_tracing(true);
    testsupport::CapturedStdout out;
    report_itk_failure(515001, " AOM_save( form )\n", "pq_custom", 12);
    EXPECT_EQ(out.take(),
              " AOM_save( form )\n  returns [515001]\n  Teamcenter ERROR: [refused]\n"
              "  in file [pq_custom], line [12]\n\n");
    EXPECT_EQ(tcs::trace_count("TC_printf"), 1u);
}
