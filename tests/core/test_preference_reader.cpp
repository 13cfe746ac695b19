// The site preference reader appends the site scope's values as its own
// copies and leaves the caller's search scope as it found it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <tc/preferences.h>

#include "captured_output.hpp"
#include "preferences.h"

namespace {

using Values = std::vector<std::string>;

// The line of the reader's source (PREFERENCE_READER_SOURCE) on which it
// reports the failed read of the values: the line its report must name.
int line_of_value_read_report() {
    // If the source can't be opened, the first getline fails and the function returns 0, the same
    // as when no line matches. The caller asserts a number above 0 before using it, so either case
    // stops the test there.
    std::ifstream source(PREFERENCE_READER_SOURCE);
    std::string line;
    // Lines count from 1, and the first match wins. The search text has to match the reader's
    // source blank for blank, so rewording that call there means changing it here too.
    for (int number = 1; std::getline(source, line); ++number)
        if (line.find("REPORT_ITK_FAILURE(ifail, \" ifail = PREF_ask_char_values( preference, &num, &values )") !=
            std::string::npos)
            return number;
    return 0;
}

class PreferenceReader : public testing::Test {
protected:
    void SetUp() override {
        // The same name holds different values in the two scopes, and the caller's scope is left
        // at user. A reader that never reached the site scope would therefore return "not", "the",
        // "site" and be caught.
        testsupport::fresh_server_with_syslog("prefs");
        tcs::define_preference("BQ2_ERP_DB_Login_Info", tcs::Scope::site, {"erp", "pw=1", "ERPDB"});
        tcs::define_preference("BQ2_ERP_DB_Login_Info", tcs::Scope::user, {"not", "the", "site"});
        tcs::define_preference("Cust_ERP_PLM_Class_Code_Mapping", tcs::Scope::site, {"A01@0101", "B=2@x"});
        PREF_set_search_scope(TC_preference_user);
    }
    // Appends to the caller's list and replaces console with what this one call printed, so a test
    // has to check console before it reads again.
    int read(const char *name, Values &values) {
        testsupport::CapturedStdout out;
        int status = read_site_preference(name, values);
        console = out.take();
        return status;
    }
    std::string console;
};

TEST_F(PreferenceReader, AppendsTheSiteValuesInOrderAndRestoresTheScope) {
    Values values;
    EXPECT_EQ(read("BQ2_ERP_DB_Login_Info", values), ITK_ok);
    EXPECT_EQ(values, (Values{"erp", "pw=1", "ERPDB"}));
    EXPECT_EQ(console, "*!Error!*: Log File Not Exist\n");
    EXPECT_EQ(tcs::search_scope(), TC_preference_user);
    // No block may stay outstanding: the strings in the list are copies, and the platform's own
    // array has been released by now.
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The values hold "@" and "=" and still come back whole. The list is never cleared, so two reads
// of two values give four.
TEST_F(PreferenceReader, SplitsNothingAndDoublesOnASecondCall) {
    Values values;
    read("Cust_ERP_PLM_Class_Code_Mapping", values);
    read("Cust_ERP_PLM_Class_Code_Mapping", values);
    EXPECT_EQ(values, (Values{"A01@0101", "B=2@x", "A01@0101", "B=2@x"}));
}

TEST_F(PreferenceReader, AMissingPreferenceIsReportedAndLeavesTheList) {
    tcs::define_error_text(tcs::err::preference_not_found, "首选项 %1$ 不存在");
    Values values{"kept"};
    // A failed read of the values does not reach the status: the call returns ITK_ok, and only the
    // console tells that the preference was missing.
    EXPECT_EQ(read("No_Such_Preference", values), ITK_ok);
    EXPECT_EQ(values, (Values{"kept"}));
    const int report_line = line_of_value_read_report();
    ASSERT_GT(report_line, 0) << "no report of the values' read in " << PREFERENCE_READER_SOURCE;
    EXPECT_EQ(console,
              " ifail = PREF_ask_char_values( preference, &num, &values )\n  returns [1700]\n"
              "  Teamcenter ERROR: [首选项 No_Such_Preference 不存在]\n  in file [erp_utils], line [" +
                  std::to_string(report_line) + "]\n\n*!Error!*: Log File Not Exist\n");
    EXPECT_EQ(tcs::search_scope(), TC_preference_user);
}

// One call of the reader made to fail: nth picks which call of that function, and the remaining
// fields give the report, list and status that must follow.
struct FailingCall {
    const char *function;
    int nth;
    const char *call_text;
    Values expected_values;
    int expected_status;
};

class PreferenceReaderFault : public PreferenceReader, public testing::WithParamInterface<FailingCall> {};

TEST_P(PreferenceReaderFault, KeepsTheCallersScopeAndReportsTheCall) {
    const FailingCall &f = GetParam();
    // The count for nth starts at arming: SetUp has already called PREF_set_search_scope once, yet
    // 1 means the reader's switch to the site and 2 its return to the old scope.
    tcs::arm_fault(f.function, f.nth, 515001);
    Values values;
    EXPECT_EQ(read("BQ2_ERP_DB_Login_Info", values), f.expected_status);
    EXPECT_EQ(values, f.expected_values);
    // The call text must open the console or follow a line break, so a match in the middle of
    // another line does not count.
    EXPECT_EQ(console.rfind(f.call_text, 0) == 0 || console.find(std::string("\n") + f.call_text) != std::string::npos,
              true)
        << console;
    EXPECT_NE(console.find("  in file [erp_utils], line ["), std::string::npos);
    // The status differs from ITK_ok only where setting the old scope back failed, and then the
    // caller's scope cannot be expected.
    if (f.expected_status == ITK_ok) {
        EXPECT_EQ(tcs::search_scope(), TC_preference_user);
    }
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, PreferenceReaderFault,
    testing::Values(
        // Without the caller's scope the lookup stays in it, and finds the user's values.
        FailingCall{"PREF_ask_search_scope",
                    1,
                    " ifail = PREF_ask_search_scope( &old_scope)\n",
                    {"not", "the", "site"},
                    ITK_ok},
        FailingCall{
            "PREF_set_search_scope", 1, " ifail = PREF_set_search_scope( scope )\n", {"not", "the", "site"}, ITK_ok},
        FailingCall{
            "PREF_ask_char_values", 1, " ifail = PREF_ask_char_values( preference, &num, &values )\n", {}, ITK_ok},
        FailingCall{"PREF_set_search_scope",
                    2,
                    " ifail = PREF_set_search_scope( old_scope )\n",
                    {"erp", "pw=1", "ERPDB"},
                    515001}));

}  // namespace
