// The sign-off history: the mapping parsed from the arguments, the records
// walked from a workflow's tasks, the preparer's record, the limits of the
// tables, what failed platform calls leave behind, and each deployment's
// lines after the dates.
#include <gtest/gtest.h>

#include <cstring>

#include <tc/tc.h>

#include "captured_output.hpp"
#include "sign_history.h"
#include "signoff_form.h"
#include "signoff_site.hpp"

using signoff_test::Deployment;
using signoff_test::SignoffSite;

namespace {

// Drives the sign-off history's functions directly, without the form handler, and compares the
// global tables, the summary text and the captured console with fixed expectations. Mapping tests
// parse argument values into the name and date tables; the history tests build workflow tasks,
// collect from them and read the records back through records(). Since the tables are global,
// tests empty them with clear_sign_tables before or after use. Platform failures are simulated by
// arming a fault with this status on the nth call of a function.
const int INJECTED = 515999;

// An entry whose names are both empty shows up as "->", so it stays visible in a comparison
// instead of looking like no entry.
std::vector<std::string> entries(const signmapping *table, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::string(table[i].taskname) + "->" + table[i].propertyname);
    return out;
}

// "task:user@date" per record, in table order.
std::vector<std::string> records() {
    std::vector<std::string> out;
    for (int i = 0; i < flownodescount; ++i)
        out.push_back(std::string(flownode_s[i].taskname) + ":" + flownode_s[i].username + "@" +
                      flownode_s[i].timeinfo);
    return out;
}

// Tells whether the text ends on a character boundary. A byte from 0x81 up is a lead byte, and the
// ++i inside the condition consumes its second byte. For a lone lead byte, text[1] is the
// terminator and the function returns false before the loop could step past it.
bool gbk_whole(const char *text) {
    for (std::size_t i = 0; text[i]; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x81 && !text[++i]) return false;
    return true;
}

// One argument value and the entries it must give, the same for the name table and the date table.
struct MappingCase {
    const char *value;
    std::vector<std::string> entries;
};

TEST(SignMapping, TokensBecomeEntriesInTheirOrder) {
    // Empty tokens are skipped, while a token without '=' still takes up an entry with two empty
    // names. The split is at the first '=', so "审核=a=b" gives the property "a=b", and blanks
    // around names are kept as part of them.
    const MappingCase cases[] = {
        {"审核=sig1;批准=sig2", {"审核->sig1", "批准->sig2"}},
        {";;审核=sig1;", {"审核->sig1"}},
        {"审核=sig1;批准", {"审核->sig1", "->"}},
        {"审核=a=b", {"审核->a=b"}},
        {" 审核 = sig1 ", {" 审核 -> sig1 "}},
        {";;;", {}},
        {"", {}},
    };
    testsupport::fresh_server_with_syslog("SignMapping");
    for (const MappingCase &c : cases) {
        // Emptied for each case, so that the counts compared below belong to this value alone.
        clear_sign_tables();
        testsupport::CapturedStdout quiet;
        // The second argument picks the table: SIGN_USER_NAMES fills userinfo_s and SIGN_DATES
        // fills timeinfo_s.
        parse_sign_mapping(c.value, SIGN_USER_NAMES);
        parse_sign_mapping(c.value, SIGN_DATES);
        EXPECT_EQ(entries(userinfo_s, userinfoscount), c.entries) << c.value;
        EXPECT_EQ(entries(timeinfo_s, timeinfoscount), c.entries) << c.value;
    }
    clear_sign_tables();
}

TEST(SignMapping, EachTokenAndEachEntryIsLogged) {
    testsupport::fresh_server_with_syslog("SignMappingLog");
    clear_sign_tables();
    testsupport::CapturedStdout captured;
    parse_sign_mapping("审核=sig1;批准", SIGN_DATES);
    parse_sign_mapping("编制=bzr", SIGN_USER_NAMES);
    // 批准 has no '=' and gets its token line but no entry line, although the test above shows an
    // entry for it. The table and counter names in the entry lines are literal text, not values
    // filled in.
    EXPECT_EQ(captured.take(),
              "token=审核=sig1\n"
              "\ntimeinfo_s[timeinfoscount].taskname=审核,timeinfo_s[timeinfoscount].propertyname=sig1\n"
              "token=批准\n"
              "token=编制=bzr\n"
              "\nuserinfo_s[userinfoscount].taskname=编制,userinfo_s[userinfoscount].propertyname=bzr\n");
    clear_sign_tables();
}

TEST(SignMapping, EntriesThatDoNotFitAreRefusedWhole) {
    testsupport::fresh_server_with_syslog("SignMappingLimits");
    clear_sign_tables();
    // The first entry has a property of 127 bytes, the longest that fits. The next three are
    // refused: a property of 128 bytes, a task name of 128 and a task name of 300.
    std::string value = "审核=" + std::string(127, 'p') + ";审核=" + std::string(128, 'q') + ";" +
                        std::string(128, 't') + "=x;" + std::string(300, 'u') + "=y";
    // With the one entry that fitted, these 70 make 71 candidates for 64 places: t0 to t62 get in
    // and t63 to t69 are turned away.
    for (int i = 0; i < 70; ++i) value += ";t" + std::to_string(i) + "=p";
    testsupport::CapturedStdout captured;
    parse_sign_mapping(value.c_str(), SIGN_USER_NAMES);
    std::string console = captured.take();

    // An assertion that ends the test, because the lines below index the table up to its last
    // place.
    ASSERT_EQ(userinfoscount, SIGN_TABLE_CAPACITY);
    EXPECT_EQ(std::string(userinfo_s[0].propertyname), std::string(127, 'p'));
    EXPECT_EQ(std::string(userinfo_s[1].taskname), "t0");
    EXPECT_EQ(std::string(userinfo_s[63].taskname), "t62");
    std::size_t too_long = 0, too_many = 0;
    // The ++at steps past the start of the last hit; without it the same message would be found
    // again without end.
    for (std::size_t at = 0; (at = console.find("a name is longer than 127 bytes", at)) != std::string::npos; ++at)
        ++too_long;
    for (std::size_t at = 0; (at = console.find("64 entries already", at)) != std::string::npos; ++at) ++too_many;
    // Each refused entry is reported once, and refused entries use up no place: t0 sits at index
    // 1, right after the entry that fitted.
    EXPECT_EQ(too_long, 3u);
    EXPECT_EQ(too_many, 7u);
    clear_sign_tables();
}

// Fixture for collecting from single tasks. The summary is new with each test's fixture object,
// but the record table outlives it and has to be cleared in TearDown.
class TaskSignoffs : public SignoffSite {
protected:
    void TearDown() override { clear_sign_tables(); }

    // Captures the output of one call and keeps it in console, replacing that of the call before.
    // It passes bqxe_itk's line style explicitly, so the expected frames do not depend on the
    // default.
    int collect(tag_t task, const char *format = "%Y-%m-%d %H:%M") {
        testsupport::CapturedStdout captured;
        int status = collect_task_signoffs(task, summary, format, BQXE_HISTORY_LINES);
        console = captured.take();
        return status;
    }

    // 审核, owned by 李四, signed by 王五 and then 赵六.
    tag_t review_signed_twice() {
        // add_review hands back the sign-off task below the review, which is where the sign-offs
        // are attached.
        tag_t perform = add_review("审核", lisi, "2026-03-03 10:00:00");
        add_signoff(perform, wangwu, "2026-03-04 14:30:00");
        add_signoff(perform, zhaoliu, "2026-03-04 15:00:00");
        // The review itself is looked up by its path, since collecting starts from it and finds
        // the sign-off task on its own.
        return tcs::find_object("job1/审核");
    }

    // Collecting appends to this text, so a test that collects more than once for comparison must
    // empty it in between.
    char summary[SIGN_SUMMARY_SIZE] = "";
};

TEST_F(TaskSignoffs, AReviewGivesItsApplicantThenEachGroupMembersSignoffInOrder) {
    tag_t perform = add_review("审核", lisi, "2026-03-03 10:00:00");
    add_signoff(perform, wangwu, "2026-03-04 14:30:00");
    // A sign-off by a resource pool gives no record, but it still counts among the 3 attachments
    // logged below.
    add_signoff(perform, lisi, "2026-03-04 14:40:00", SIGNOFF_RESOURCEPOOL);
    add_signoff(perform, zhaoliu, "");  // not decided yet: recorded with the date the platform gives

    EXPECT_EQ(collect(tcs::find_object("job1/审核")), ITK_ok);
    // The applicant record is made from the sign-off task's owner and creation date, and comes
    // ahead of the decisions.
    EXPECT_EQ(records(),
              (std::vector<std::string>{"申请人:李四@2026-03-03 10:00", "审核:王五@2026-03-04 14:30", "审核:赵六@"}));
    EXPECT_STREQ(summary,
                 "申请人=李四|申请人日期=2026-03-03 10:00|审核=王五|审核日期=2026-03-04 14:30|审核=赵六|审核日期=|");
    EXPECT_NE(console.find("EPM_signoff_attachment Counts = 3"), std::string::npos);
    EXPECT_NE(console.find("\n--------\ntimeinfo : 2026-03-04 14:30\n---------\n"), std::string::npos);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST_F(TaskSignoffs, ThePreparationTaskAndTasksWithoutSignoffTaskGiveNothing) {
    tag_t prep = add_task(root, "EPMDoTask", "编制");
    // The preparation task gets a signed sub-task on purpose: the empty result then shows that the
    // task is passed over, not that there was nothing to find.
    add_signoff(add_task(prep, "EPMPerformSignoffTask", "perform-signoffs"), wangwu, "2026-03-04 14:30:00");
    tag_t plain = add_task(root, "EPMDoTask", "归档");
    for (tag_t task : {prep, plain}) {
        EXPECT_EQ(collect(task), ITK_ok);
        EXPECT_EQ(flownodescount, 0);
        EXPECT_NE(console.find("output_str="), std::string::npos);
    }
}

TEST_F(TaskSignoffs, ASignoffTaskPassedInItselfIsRecordedUnderItsParentsName) {
    // The task is spelled with capitals here and is still taken as the sign-off task; the records
    // carry the name 审核 from the task above it.
    tag_t perform = add_task(add_task(root, "EPMReviewTask", "审核"), "EPMPerformSignoffTask", "Perform-Signoffs");
    // Only the owner is set, no creation date, which is why the applicant's record below ends in
    // an empty date.
    tcs::set_owner(perform, lisi);
    add_signoff(perform, wangwu, "2026-03-04 14:30:00");
    EXPECT_EQ(collect(perform), ITK_ok);
    EXPECT_EQ(records(), (std::vector<std::string>{"申请人:李四@", "审核:王五@2026-03-04 14:30"}));
}

TEST_F(TaskSignoffs, WithoutAFormatTheDateCallGetsTheEmptyText) {
    add_review("审核", lisi, "2026-03-03 10:00:00");
    collect(tcs::find_object("job1/审核"), "");
    // The review has no sign-offs, so the applicant's creation date is the one date to be
    // formatted.
    ASSERT_EQ(tcs::trace_count("DATE_date_to_string"), 1u);
    for (const tcs::TraceEntry &e : tcs::trace())
        if (e.function == "DATE_date_to_string") {
            EXPECT_EQ(e.arguments, "\"2026-03-03 10:00:00\", \"\"");
        }
}

// One simulated failure: the nth call of function fails, and the rest says what must be left
// afterwards.
struct HistoryFault {
    const char *function;
    int nth;
    int status;  // what collect_task_signoffs returns
    std::vector<std::string> records;
    const char *reported;  // on the console
};

TEST_F(TaskSignoffs, FailedCallsAreReportedAndKeepWhatWasCollected) {
    const std::string returned = "ERROR: 515999 ERROR MSG: injected fault.\nFunction: ";
    // Failures logged as "ERROR: ..." end the collecting and return their status; those logged
    // with "returns [515999]" let it go on. The nth counts calls across a whole run:
    // SA_ask_user_person_name is called for the owner, then 王五, then 赵六, so its third failure
    // keeps two records. A decision date that can't be formatted loses its record, whereas a
    // creation date that can't be read leaves the applicant with an empty date.
    const HistoryFault cases[] = {
        {"AOM_ask_owner",
         1,
         INJECTED,
         {},
         "Function: AOM_ask_owner( cur_perform_task, &owner) FILE: epm_sign_rev LINE: "},
        {"SA_ask_user_person_name",
         1,
         INJECTED,
         {},
         "Function: SA_ask_user_person_name(owner, person_name) FILE: epm_sign_rev"},
        {"SA_ask_groupmember_user",
         2,
         INJECTED,
         {"申请人:李四@2026-03-03 10:00", "审核:王五@2026-03-04 14:30"},
         "Function: SA_ask_groupmember_user(memberTag, &user_tag) FILE: epm_sign_rev"},
        {"SA_ask_user_person_name",
         3,
         INJECTED,
         {"申请人:李四@2026-03-03 10:00", "审核:王五@2026-03-04 14:30"},
         "Function: SA_ask_user_person_name(user_tag, person_name) FILE: epm_sign_rev"},
        {"DATE_date_to_string",
         2,
         INJECTED,
         {"申请人:李四@2026-03-03 10:00"},
         "Function: DATE_date_to_string(decision_date,arg3value,&timeinfo) FILE: epm_sign_rev"},
        {"AOM_ask_value_date",
         1,
         ITK_ok,
         {"申请人:李四@", "审核:王五@2026-03-04 14:30", "审核:赵六@2026-03-04 15:00"},
         " AOM_ask_value_date(cur_perform_task,\"creation_date\", &date)\n  returns [515999]\n"},
        {"EPM_ask_signoff_member",
         1,
         ITK_ok,
         {"申请人:李四@2026-03-03 10:00", "审核:赵六@2026-03-04 15:00"},
         " EPM_ask_signoff_member(perform_attaches[i], &memberTag, &memberType)\n  returns [515999]\n"},
        {"CR_ask_signoff_decision",
         2,
         ITK_ok,
         {"申请人:李四@2026-03-03 10:00", "审核:王五@2026-03-04 14:30"},
         " CR_ask_signoff_decision(perform_attaches[i], &signoff_decision, comments, &decision_date)\n  returns "
         "[515999]\n"},
        {"EPM_ask_all_attachments",
         1,
         ITK_ok,
         {"申请人:李四@2026-03-03 10:00"},
         " EPM_ask_all_attachments(cur_perform_task,&perform_count,&perform_attaches,&attach_type)\n  returns "
         "[515999]\n"},
        {"EPM_ask_sub_task",
         1,
         ITK_ok,
         {},
         " EPM_ask_sub_task(task_node, \"perform-signoffs\", &cur_perform_task)\n  returns [515999]\n"},
    };
    tag_t task = review_signed_twice();
    // Gives the status a text of its own, which the "ERROR MSG" part of the report has to show.
    tcs::define_error_text(INJECTED, "injected fault");
    for (const HistoryFault &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
        // Tables, summary and syslog are emptied for each case, so that records and messages of an
        // earlier case cannot satisfy the checks of this one.
        clear_sign_tables();
        summary[0] = '\0';
        std::ofstream(syslog_path, std::ios::trunc);
        tcs::arm_fault(c.function, c.nth, INJECTED);
        EXPECT_EQ(collect(task), c.status);
        EXPECT_EQ(records(), c.records);
        EXPECT_NE(console.find(c.reported), std::string::npos) << console;
        if (c.status != ITK_ok) {
            // Failures that end the collecting must reach the syslog as well as the console.
            EXPECT_NE(console.find(returned), std::string::npos);
            EXPECT_NE(testsupport::read_file(syslog_path).find(returned), std::string::npos);
        }
        // Holds for the early returns too: arrays and texts obtained before the failure must have
        // been freed.
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        // Disarms whatever is left, so that a fault that did not fire cannot hit the next case.
        tcs::clear_faults();
    }
}

TEST_F(TaskSignoffs, ThePreparerIsTheLoggedInUserWithTheTasksLastModification) {
    tag_t prep = add_task(root, "EPMDoTask", "编制");
    // The preparer's date is read from last_mod_date, unlike the applicant's, which comes from
    // creation_date.
    tcs::put_property(prep, "last_mod_date", tcs::date_value(signoff_test::date("2026-03-02 09:00:00")));
    testsupport::CapturedStdout captured;
    collect_preparer(prep, "编制", summary, "%Y-%m-%d %H:%M", BQXE_HISTORY_LINES);
    console = captured.take();
    EXPECT_EQ(records(), (std::vector<std::string>{"编制:张三@2026-03-02 09:00"}));
    EXPECT_STREQ(summary, "编制=张三|编制日期=2026-03-02 09:00|");
    // Compared as a whole, so an additional line or a changed number of dashes fails here.
    EXPECT_EQ(console, "\n--------------\n timeinfo2=2026-03-02 09:00\n------------\n");
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST_F(TaskSignoffs, RecordsBeyondTheTableAndLongTextsAreCutNeverOverrun) {
    tag_t perform = add_review("审核", lisi, "2026-03-03 10:00:00");
    // The applicant and 70 sign-offs make 71 records for 64 places, which leaves the 7 dropped
    // ones counted at the end.
    for (int i = 0; i < 70; ++i) add_signoff(perform, wangwu, "2026-03-04 14:30:00");
    std::string format;
    // The format holds no conversion, so the formatted date is this text itself: 100 characters of
    // two bytes, 200 bytes, too long for the record's field.
    for (int i = 0; i < 100; ++i) format += "年";
    EXPECT_EQ(collect(tcs::find_object("job1/审核"), format.c_str()), ITK_ok);

    ASSERT_EQ(flownodescount, SIGN_TABLE_CAPACITY);
    // The cut falls at an even length; one byte more would leave half a character at the end.
    EXPECT_EQ(std::strlen(flownode_s[63].timeinfo), 126u);  // 63 whole characters
    EXPECT_TRUE(gbk_whole(flownode_s[63].timeinfo));
    EXPECT_LT(std::strlen(summary), static_cast<std::size_t>(SIGN_SUMMARY_SIZE));
    EXPECT_TRUE(gbk_whole(summary));
    std::size_t dropped = 0;
    for (std::size_t at = 0; (at = console.find("sign-off record dropped", at)) != std::string::npos; ++at) ++dropped;
    EXPECT_EQ(dropped, 7u);
}

// Each deployment writes its own line right after the formatted decision
// date and, last, after the preparer's date: bqxe_itk's framed by lines of
// dashes, libwv's bare, without a line end.
class HistoryLines : public SignoffSite, public testing::WithParamInterface<Deployment> {
protected:
    void TearDown() override { clear_sign_tables(); }
    char summary[SIGN_SUMMARY_SIZE] = "";
};

TEST_P(HistoryLines, FollowTheDecisionAndPreparerDates) {
    const Deployment &d = GetParam();
    build_release_workflow();
    testsupport::CapturedStdout captured;
    // The summary is shared by both calls and the order matters, because the last check expects
    // the preparer's line to end the output.
    collect_task_signoffs(review, summary, "%Y-%m-%d %H:%M", *d.lines);
    collect_preparer(preparation, "编制", summary, "%Y-%m-%d %H:%M", *d.lines);
    console = captured.take();
    // The name, the deployment's line and output_str are matched as one piece, so nothing may slip
    // in between them.
    EXPECT_NE(console.find("cur_task_name = 审核" + d.decision_line("2026-03-04 14:30") + "output_str="),
              std::string::npos)
        << console;
    // The leading "|" is the end of the summary logged by the collecting before it, so the
    // preparer's line must follow it directly.
    const std::string ending = "|" + d.preparer_line("2026-03-02 09:00");
    // Must stop the test on failure: with a shorter console the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(console.size(), ending.size()) << console;
    EXPECT_EQ(console.substr(console.size() - ending.size()), ending) << console;
}

// Runs the test once for each deployment listed, with the deployment in the test's name.
INSTANTIATE_TEST_SUITE_P(Deployments, HistoryLines, testing::ValuesIn(signoff_test::DEPLOYMENTS),
                         signoff_test::deployment_name);

}  // namespace
