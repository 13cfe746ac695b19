// The output routines and the two report forms write exactly their lines,
// verbatim, in bounded buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "captured_output.hpp"
#include "tc_log.h"

using testsupport::CapturedStdout;
using testsupport::read_file;

namespace {

// Every test starts with a new server and its own log file, so whole-file comparisons hold without
// regard to what another test wrote.
class Output : public testing::Test {
protected:
    void SetUp() override { syslog = testsupport::fresh_server_with_syslog("log"); }
    // Path of the server's log, read back to see what arrived there besides the console.
    std::string syslog;
};

TEST_F(Output, LogMsgWritesAPercentFromAnArgumentVerbatimToBothPlaces) {
    CapturedStdout out;
    // The second argument looks like a format itself. If the finished message were used as a
    // format again on the way to either output, its %d and %s would be expanded.
    log_msg("set prop %s=%s\n", "sig1", "100%d %s");
    EXPECT_EQ(out.take(), "set prop sig1=100%d %s\n");
    EXPECT_EQ(read_file(syslog), "set prop sig1=100%d %s\n");
}

TEST_F(Output, LogMsgAddsNoLineEnd) {
    CapturedStdout out;
    log_msg("the %dth work", 0);
    log_msg("type_class : %s", "ItemRevision");
    // The two messages run together, since line ends are left to the callers' formats.
    EXPECT_EQ(out.take(), "the 0th worktype_class : ItemRevision");
}

TEST_F(Output, LogMsgCutsAMessageBeyond1023Characters) {
    std::string long_value(1500, 'x');
    CapturedStdout out;
    log_msg("%s", long_value.c_str());
    // A buffer of 1024 holds 1023 characters and the closing zero, so the remaining 477 of the
    // 1500 are dropped.
    EXPECT_EQ(out.take(), std::string(1023, 'x'));
    EXPECT_EQ(read_file(syslog), std::string(1023, 'x'));
}

// A format whose one conversion is a text is put together without
// vsnprintf: what it writes is still what vsnprintf makes of it, cut where
// it cuts.
TEST_F(Output, LogMsgOfOneTextIsWhatPrintfMakesOfIt) {
    const std::string long_text(1500, 'x');
    // The 1015 characters fit, but with the 15 of "-after-the-text" they make 1030, so the cut
    // falls inside the format's tail and keeps only "-after-t".
    const std::string near_the_end(1015, 'y');
    struct Case {
        const char *format;
        const char *text;
    };
    // The cases put the text at the end, at the start, or alone and empty, and also take a null
    // text, a text cut by the buffer and a text that itself holds conversions.
    const Case cases[] = {
        {"\nupdateqrySQL: %s", "UPDATE T SET A = :1"},
        {"提示:插入BOM_TABLE表 成功, %s \n", "INSERT INTO T (A) VALUES (:1)"},
        {"%s", ""},
        {"%s tail", nullptr},
        {"head %s", long_text.c_str()},
        {"%s-after-the-text", near_the_end.c_str()},
        {"100%s", "%d %s"},
    };
    // The console is captured anew for each case while the log keeps growing, so the log is
    // compared once with all the expected texts joined.
    std::string all;
    for (const Case &c : cases) {
        // The same size as the message limit, so snprintf cuts where log_msg must.
        char expected[1024];
        CapturedStdout out;
// The formats are the table's: each is held against printf's reading of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(expected, sizeof expected, c.format, c.text);
        log_msg(c.format, c.text);
#pragma GCC diagnostic pop
        EXPECT_EQ(out.take(), expected) << c.format;
        all += expected;
    }
    EXPECT_EQ(read_file(syslog), all);
}

TEST_F(Output, LogFileMsgOnlySaysTheLogFileIsMissing) {
    CapturedStdout out;
    log_file_msg("num=%d", 3);
    // Neither the format nor its argument appears, on the console or in the log.
    EXPECT_EQ(out.take(), "*!Error!*: Log File Not Exist\n");
    EXPECT_EQ(read_file(syslog), "");
}

TEST_F(Output, ReportOfASuccessWritesNothing) {
    CapturedStdout out;
    report_itk_failure(ITK_ok, " AOM_save( master_form )\n", "epm_sign_rev", 10);
    EXPECT_EQ(out.take(), "");
}

TEST_F(Output, ReportOfAFailureWritesFourLinesOnTheConsoleOnly) {
    tcs::define_error_text(515001, "对象已被锁定");
    CapturedStdout out;
    report_itk_failure(515001, " AOM_lock(master_form)\n", "epm_sign_rev", 321);
    EXPECT_EQ(out.take(),
              " AOM_lock(master_form)\n  returns [515001]\n  Teamcenter ERROR: [对象已被锁定]\n"
              "  in file [epm_sign_rev], line [321]\n\n");
    // This form leaves the server's log alone, unlike the return form tested below, which writes
    // to both.
    EXPECT_EQ(read_file(syslog), "");
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u) << "the error text is freed";
}

TEST_F(Output, ReportOfAStatusWithoutTextLeavesTheTextEmpty) {
    CapturedStdout out;
    report_itk_failure(777, " x()\n", "erp_utils", 5);
    // Status 777 has no text defined, yet the line is still written, with empty brackets.
    EXPECT_EQ(out.take(), " x()\n  returns [777]\n  Teamcenter ERROR: []\n  in file [erp_utils], line [5]\n\n");
}

// RETURN_ITK_FAILURE is given no unit name; the name in its output is the one defined here.
static const char UNIT[] = "epm_signoff_dataset";

// The macro returns from this function on a failure, so went_on stays untouched unless the status
// is ITK_ok.
int worker_failing_at(int status, bool *went_on) {
    RETURN_ITK_FAILURE(status, "IMF_export_file(ref_object, temp_file)");
    *went_on = true;
    return ITK_ok;
}

TEST_F(Output, ReturnFormWritesTwoLinesTwiceAndTheCallerReturnsTheStatus) {
    tcs::define_error_text(515001, "导出失败");
    bool went_on = false;
    CapturedStdout out;
    EXPECT_EQ(worker_failing_at(515001, &went_on), 515001);
    std::string console = out.take();
    EXPECT_FALSE(went_on);
    const std::string first = "ERROR: 515001 ERROR MSG: 导出失败.\n";
    // The expected text stops before the line number, which would shift with any edit above the
    // worker.
    const std::string second_start =
        "Function: IMF_export_file(ref_object, temp_file) FILE: epm_signoff_dataset LINE: ";
    EXPECT_EQ(console.rfind(first + second_start, 0), 0u) << console;
    // The log started empty, so equality means that both places got the same lines and nothing
    // more.
    EXPECT_EQ(console, read_file(syslog));
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);

    // Reset so that the second half shows for itself that a success writes nothing and lets the
    // worker run on.
    went_on = false;
    CapturedStdout quiet;
    EXPECT_EQ(worker_failing_at(ITK_ok, &went_on), ITK_ok);
    EXPECT_EQ(quiet.take(), "");
    EXPECT_TRUE(went_on);
}

}  // namespace
