// The sign-off form handler run on a release workflow: every line it writes
// under each deployment's profile, what it writes into the master forms in
// each mode, in which order it locks, sets, saves and releases, which
// targets it passes over, and how it gets through failed platform calls,
// always returning 0 with the tables emptied and both bypasses off.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <tc/tc.h>

#include "captured_output.hpp"
#include "sign_history.h"
#include "signoff_site.hpp"

using signoff_test::date;
using signoff_test::Deployment;
using signoff_test::SignoffSite;

namespace {

// Runs the whole handler on a prepared site and judges it by four traces: the console and syslog
// text, the properties of the master forms, the recorded platform calls, and what is left behind.
// Fixtures build on each other: FormRun holds the checks for a clean end, SignoffForm adds the
// release workflow and its form, and SignoffFormLines repeats a test per deployment. Most tests
// pass the status of run straight to expect_clean_end, then look at the form. Faults armed with
// this status show how a run continues after a failed call.
const int INJECTED = 515999;

// Compares the dates by their formatted text, so a difference that tcs::format_date does not print
// does not count.
bool same_date(const date_t &a, const date_t &b) {
    return tcs::format_date(a) == tcs::format_date(b);
}

// Counts hits that do not overlap, as the search resumes behind the last one. part must not be
// empty, or the position would not advance and the loop would not end.
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// The calls from the first AOM_load on, among those that take part in writing.
std::vector<std::string> write_calls() {
    static const std::set<std::string> writing = {"AOM_load",
                                                  "POM_AM__set_application_bypass",
                                                  "AOM_lock",
                                                  "AOM_ask_value_type",
                                                  "ITK_string_to_date",
                                                  "EMH_clear_errors",
                                                  "AOM_set_value_string",
                                                  "AOM_set_value_date",
                                                  "AOM_save",
                                                  "AOM_refresh"};
    std::vector<std::string> calls;
    for (const tcs::TraceEntry &e : tcs::trace()) {
        // An empty list means that writing has not begun. AOM_load is itself in the set, so the
        // first one is stored and opens the filter for the calls after it.
        if (calls.empty() && e.function != "AOM_load") continue;
        // The bypass calls keep their argument, because switching on and off is the same function
        // and the order tests must tell them apart.
        if (writing.count(e.function))
            calls.push_back(e.function == "POM_AM__set_application_bypass" ? "bypass(" + e.arguments + ")"
                                                                           : e.function);
    }
    return calls;
}

// A run of the handler, and what every run must leave behind whatever
// happened during it.
class FormRun : public SignoffSite {
protected:
    // Called with the result of a run, after which nothing may be left over. The three counters
    // are added up, so one check covers the three tables. The memory checks cover both blocks that
    // were not freed and frees of something that was not a valid block.
    void expect_clean_end(int status) {
        EXPECT_EQ(status, ITK_ok);
        EXPECT_EQ(flownodescount + userinfoscount + timeinfoscount, 0);
        EXPECT_FALSE(tcs::application_bypass());
        EXPECT_FALSE(tcs::itk_bypass());
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        EXPECT_EQ(tcs::memory_outstanding().bad_frees, 0u);
    }
};

// The release workflow of the site, with P1/A as its target.
class SignoffForm : public FormRun {
protected:
    // The order is fixed: the base sets up the server, the workflow creates the revision, and
    // form_of can then look up that revision's form.
    void SetUp() override {
        FormRun::SetUp();
        build_release_workflow();
        form = form_of(part);
    }

    tag_t form = NULLTAG;
};

// Three name entries but two date entries: sqr has no date partner, which matters in combined
// mode. The format includes seconds, so dates can be compared with their full time after being
// written and read back.
const std::vector<std::string> MAPPED = {"-SignUserName=审核=sig1;批准=sig2;申请人=sqr", "-SignDate=审核=rq1;批准=rq2",
                                         "-SignDateFormat=%Y-%m-%d %H:%M:%S"};

// Both deployments' handlers write the same lines but for those of their
// history after each decision date.
class SignoffFormLines : public SignoffForm, public testing::WithParamInterface<Deployment> {};

TEST_P(SignoffFormLines, EveryLineOfARunIsWrittenAsTheSiteExpectsIt) {
    const Deployment &d = GetParam();
    // One name entry and one date entry keep the expected text short while still passing through
    // both writing stages.
    int status = run(review, {"-SignUserName=审核=sig1", "-SignDate=审核=rq1", "-SignDateFormat=%Y-%m-%d %H:%M"},
                     d.handler_name);
    // The summary grows across tasks: the review logs its first half, and the approval's part is
    // appended to it. Preparation adds nothing.
    const std::string history =
        "申请人=李四|申请人日期=2026-03-03 10:00|审核=王五|审核日期=2026-03-04 14:30|"
        "申请人=王五|申请人日期=2026-03-05 08:00|批准=赵六|批准日期=2026-03-06 16:45|";
    // The complete text expected, glued together where the handler writes no line end. The two
    // reviews give an applicant and a decision each, hence 4 nodes. In both writing stages the
    // single entry is compared with each of the 4 records, which gives four comparison lines, and
    // a "set" line follows the one whose task name matches.
    const std::string logged =
        "=========================================================\n"
        "wv_sign_ir_master 开始执行\n"
        "=========================================================\n"
        "参数个数为：3\n"
        "SignUserName : 审核=sig1\n"
        "SignDate : 审核=rq1\n"
        "SignDateFormat : %Y-%m-%d %H:%M\n"
        "token=审核=sig1\n"
        "\nuserinfo_s[userinfoscount].taskname=审核,userinfo_s[userinfoscount].propertyname=sig1\n"
        "token=审核=rq1\n"
        "\ntimeinfo_s[timeinfoscount].taskname=审核,timeinfo_s[timeinfoscount].propertyname=rq1\n"
        "参数1个数：1\n"
        "参数2个数：1\n"
        "root_task_name=job1\n"
        "sub_task_count = 3\n"
        "current task type = EPMDoTask\n"
        "cur_task_name = 编制\n"
        "output_str="
        "current task type = EPMReviewTask\n"
        "cur_task_name = 审核\n"
        "--------->\t\tcur_task_name = 审核\n"
        "d_value : 2026-03-03 10:00"
        "output_str=申请人=李四|申请人日期=2026-03-03 10:00|"
        "EPM_signoff_attachment Counts = 1"
        "cur_task_name = 审核" +
        d.decision_line("2026-03-04 14:30") +
        "output_str=申请人=李四|申请人日期=2026-03-03 10:00|审核=王五|审核日期=2026-03-04 14:30|"
        "current task type = EPMReviewTask\n"
        "cur_task_name = 批准\n"
        "--------->\t\tcur_task_name = 批准\n"
        "d_value : 2026-03-05 08:00"
        "output_str=申请人=李四|申请人日期=2026-03-03 10:00|审核=王五|审核日期=2026-03-04 14:30|"
        "申请人=王五|申请人日期=2026-03-05 08:00|"
        "EPM_signoff_attachment Counts = 1"
        "cur_task_name = 批准" +
        d.decision_line("2026-03-06 16:45") + "output_str=" + history + "sign_info = " + history +
        "\n"
        "the node number is 4"
        "1 target attachment found"
        "the 0th work"
        "type_class : BQ2_partRevision"
        "==================WORKING======================"
        "Begin set properties for name\n"
        "userinfo_s[0].taskname=审核, flownode_s[0].taskname=申请人, flownode_s[0].username=李四\n"
        "userinfo_s[0].taskname=审核, flownode_s[1].taskname=审核, flownode_s[1].username=王五\n"
        "set prop sig1=王五\n"
        "userinfo_s[0].taskname=审核, flownode_s[2].taskname=申请人, flownode_s[2].username=王五\n"
        "userinfo_s[0].taskname=审核, flownode_s[3].taskname=批准, flownode_s[3].username=赵六\n"
        "Begin set properties for time\n"
        "timeinfo_s[0].taskname=审核, flownode_s[0].taskname=申请人,flownode_s[0].username=李四\n"
        "timeinfo_s[0].taskname=审核, flownode_s[1].taskname=审核,flownode_s[1].username=王五\n"
        "set time prop:rq1 value:2026-03-04 14:30\n"
        "timeinfo_s[0].taskname=审核, flownode_s[2].taskname=申请人,flownode_s[2].username=王五\n"
        "timeinfo_s[0].taskname=审核, flownode_s[3].taskname=批准,flownode_s[3].username=赵六\n"
        "==================WORK  END===================="
        "close bypass...";
    // Kept apart because this closing banner goes to the console but not to the syslog.
    const std::string ending =
        "=========================================================\n"
        "hander wv_sign_ir_master 执行完成\n"
        "=========================================================\n";
    EXPECT_EQ(console, logged + ending);
    // An exact comparison, so the syslog must hold the same lines in the same order as the console
    // up to the banner.
    EXPECT_EQ(testsupport::read_file(syslog_path), logged);
    expect_clean_end(status);
}

INSTANTIATE_TEST_SUITE_P(Deployments, SignoffFormLines, testing::ValuesIn(signoff_test::DEPLOYMENTS),
                         signoff_test::deployment_name);

TEST_F(SignoffForm, SeparateModeWritesSignersAndDatesIntoTheMappedProperties) {
    expect_clean_end(run(review, MAPPED));
    EXPECT_EQ(text_of(form, "sig1"), "王五");
    EXPECT_EQ(text_of(form, "sig2"), "赵六");
    EXPECT_EQ(text_of(form, "sqr"), "王五");  // owner of the last review's sign-off task
    // rq1 is a date property and rq2 a text property: the first receives a date parsed from the
    // record's text, the second that text as it stands.
    EXPECT_TRUE(same_date(date_of(form, "rq1"), date("2026-03-04 14:30:00")));
    EXPECT_EQ(text_of(form, "rq2"), "2026-03-06 16:45:10");
    // A value that was set but not saved would read back correctly too, so the saved state is
    // checked separately.
    for (const char *p : {"sig1", "sig2", "sqr", "rq1", "rq2"}) EXPECT_FALSE(tcs::unsaved_property(form, p)) << p;
    EXPECT_FALSE(tcs::is_locked(form));
}

TEST_F(SignoffForm, EachWriteIsItsOwnLockSetSaveAndRelease) {
    run(review, {"-SignUserName=审核=sig1;批准=sig2", "-SignDate=审核=rq1", "-SignDateFormat=%Y-%m-%d %H:%M:%S"});
    // The bypass is switched on ahead of the names, again ahead of the dates, and once more before
    // each write: 2 + 3 = 5 times for two names and one date. It goes off once at the end. A date
    // write first asks for the property's type, then reads the text back into a date, and clears
    // the error store before setting the value.
    EXPECT_EQ(write_calls(), (std::vector<std::string>{"AOM_load",
                                                       "bypass(true)",
                                                       "bypass(true)",
                                                       "AOM_lock",
                                                       "AOM_set_value_string",
                                                       "AOM_save",
                                                       "AOM_refresh",
                                                       "bypass(true)",
                                                       "AOM_lock",
                                                       "AOM_set_value_string",
                                                       "AOM_save",
                                                       "AOM_refresh",
                                                       "bypass(true)",
                                                       "bypass(true)",
                                                       "AOM_lock",
                                                       "AOM_ask_value_type",
                                                       "ITK_string_to_date",
                                                       "EMH_clear_errors",
                                                       "AOM_set_value_date",
                                                       "AOM_save",
                                                       "AOM_refresh",
                                                       "bypass(false)",
                                                       "EMH_clear_errors"}));
    // The second argument of AOM_refresh says whether to take a lock; false gives it up, so this
    // call ends the cycle begun by AOM_lock.
    for (const tcs::TraceEntry &e : tcs::trace())
        if (e.function == "AOM_refresh") {
            EXPECT_NE(e.arguments.find("false"), std::string::npos);
        }
}

TEST_F(SignoffForm, CombinedModeWritesSignerAndDateIntoTheNamePropertiesOnly) {
    // MAPPED is shared between tests and constant, so the switch is added to a copy.
    std::vector<std::string> args = MAPPED;
    args.push_back("-setboth");
    expect_clean_end(run(review, args));
    EXPECT_EQ(text_of(form, "sig1"), "王五/2026-03-04 14:30:00");
    EXPECT_EQ(text_of(form, "sig2"), "赵六/2026-03-06 16:45:10");
    // Both reviews record an applicant, and the later one, of 批准, ends up in the property with its
    // own date.
    EXPECT_EQ(text_of(form, "sqr"), "王五/2026-03-05 08:00:00");
    // rq1 still holds the date it had before the run and rq2 is still empty: in this mode the date
    // entries are not written to.
    EXPECT_TRUE(same_date(date_of(form, "rq1"), date("2020-01-01 00:00:00")));
    EXPECT_EQ(text_of(form, "rq2"), "");
    // The log line names the date property although its value went into the name property, so the
    // log alone does not show where a date was stored.
    EXPECT_NE(console.find("set time prop:rq1 value:2026-03-04 14:30:00\n"), std::string::npos);
    EXPECT_NE(console.find("set time prop: value:2026-03-05 08:00:00\n"), std::string::npos);  // no third date entry
}

TEST_F(SignoffForm, InsideThePreparationTaskOnlyThePreparerIsRecorded) {
    // Running on the preparation task records the logged-in user with that task's last
    // modification date. The mapping also names 审核, to show that the reviews are not collected in
    // this case.
    expect_clean_end(run(
        preparation, {"-SignUserName=编制=bzr;审核=sig1", "-SignDate=编制=rq3", "-SignDateFormat=%Y-%m-%d %H:%M:%S"}));
    EXPECT_NE(console.find("the node number is 1"), std::string::npos);
    EXPECT_EQ(text_of(form, "bzr"), "张三");
    EXPECT_TRUE(same_date(date_of(form, "rq3"), date("2026-03-02 09:00:00")));
    // With no record for 审核 there is no match, and the property is left empty.
    EXPECT_EQ(text_of(form, "sig1"), "");
}

TEST_F(SignoffForm, TheLastMatchingRecordDecides) {
    // A second decision on the same review, after 王五's, gives two records with the task name 审核.
    add_signoff(review_signoffs, lisi, "2026-03-04 18:00:00");
    expect_clean_end(run(review, MAPPED));
    // Both matches are written one after the other, so the value that stays is that of the last
    // record in table order.
    EXPECT_EQ(occurrences(console, "set prop sig1="), 2u);
    EXPECT_EQ(text_of(form, "sig1"), "李四");
    EXPECT_TRUE(same_date(date_of(form, "rq1"), date("2026-03-04 18:00:00")));
}

TEST_F(SignoffForm, OnlyRevisionsWithAMasterFormAreWritten) {
    tag_t second = add_revision("P2");
    // A revision created without the site's helper, and so without a master form.
    tag_t bare = tcs::create_revision(tcs::create_item("Item", "P3", "支架"), "BQ2_partRevision", "A", "支架");
    tag_t bom_view = tcs::create_object("PSBOMViewRevision", "P1/A-view");
    // Together with P1/A from SetUp there are now five targets: three revisions, a BOM view
    // revision and the form itself.
    for (tag_t target : {second, bare, bom_view, form}) tcs::add_attachment(root, target, EPM_target_attachment);

    expect_clean_end(run(review, MAPPED));
    EXPECT_EQ(text_of(form, "sig1"), "王五");
    EXPECT_EQ(text_of(form_of(second), "sig1"), "王五");
    // The three revisions enter the working section, and the one without a form reports that and
    // is passed over. The other two targets do not get that far.
    EXPECT_EQ(occurrences(console, "==================WORKING======================"), 3u);
    EXPECT_EQ(occurrences(console, "未找到签名form,继续..."), 1u);
    EXPECT_NE(console.find("type_class : PSBOMViewRevision"), std::string::npos);
    // Collected as a set because a form is locked once per write; what matters is which objects
    // were locked, not how often.
    std::set<std::string> locked;
    for (const tcs::TraceEntry &e : tcs::trace())
        if (e.function == "AOM_lock") locked.insert(e.arguments);
    EXPECT_EQ(locked, (std::set<std::string>{"@" + std::to_string(form), "@" + std::to_string(form_of(second))}));
}

TEST_F(SignoffForm, ADateThatDoesNotReadBackLeavesTheDatePropertyAsItWas) {
    // The dates are formatted well, but ITK_string_to_date does not read this form back, so a date
    // property cannot take them.
    expect_clean_end(run(review, {"-SignDate=审核=rq1;批准=rq2", "-SignDateFormat=%Y年%m月%d日"}));
    EXPECT_TRUE(same_date(date_of(form, "rq1"), date("2020-01-01 00:00:00")));
    EXPECT_EQ(tcs::trace_count("AOM_set_value_date"), 0u);
    // The text property needs no reading back and receives the formatted text.
    EXPECT_EQ(text_of(form, "rq2"), "2026年03月06日");
    EXPECT_NE(console.find(" ITK_string_to_date( flownode_s[k].timeinfo, &date_value )\n  returns [515008]\n"),
              std::string::npos);
}

TEST_F(FormRun, AWorkflowWithoutGroupMemberSignoffsWritesOnlyItsApplicants) {
    tag_t perform = add_review("会签", lisi, "2026-03-07 09:00:00");
    // The one decision comes from a resource pool, which gives no record, so the task name 会签 has
    // nothing to match.
    add_signoff(perform, zhaoliu, "2026-03-07 10:00:00", SIGNOFF_RESOURCEPOOL);
    tag_t revision = add_revision("P9");
    tcs::add_attachment(root, revision, EPM_target_attachment);
    expect_clean_end(run(tcs::find_object("job1/会签"), {"-SignUserName=会签=sig1;申请人=sqr"}));
    EXPECT_EQ(text_of(form_of(revision), "sig1"), "");
    // The applicant's record depends on the sign-off task's owner and not on its decisions, so it
    // is there all the same.
    EXPECT_EQ(text_of(form_of(revision), "sqr"), "李四");
}

struct ArgumentCase {
    std::vector<std::string> arguments;
    const char *logged;
};

TEST_F(SignoffForm, ArgumentsAreReadByNameWhateverTheirLetterCase) {
    // The limit counts bytes. 审核= takes 5 bytes at two per Chinese character, so the value has
    // 1025; counted in characters it would be 1023 and fit.
    const std::string too_long = "-SignUserName=审核=" + std::string(1020, 's');
    // Of repeated arguments the last one with a value holds, and a repeat without a value leaves
    // the earlier one in place. Unknown names are counted but otherwise ignored. An argument
    // without its leading dash makes the platform call fail, which is reported.
    const ArgumentCase cases[] = {
        {{"-SIGNUSERNAME=审核=sig1"}, "SignUserName : 审核=sig1\n"},
        {{"-SignDate=审核=rq1", "-signdate=批准=rq2"}, "SignDate : 批准=rq2\n"},
        {{"-SignDate=审核=rq1", "-SignDate"}, "SignDate : 审核=rq1\n"},
        {{"-SignDateFormat=%d.%m.%Y", "-bypass=false", "-unknown=x"},
         "参数个数为：3\nSignUserName : \nSignDate : \nSignDateFormat : %d.%m.%Y\n"},
        {{too_long}, "argument SignUserName ignored, its value is longer than 1023 characters\nSignUserName : \n"},
        {{"SignDate=审核=rq1"},
         " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n  returns [515006]\n"},
    };
    for (const ArgumentCase &c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        // A bad argument does not stop the handler: the run must end as cleanly as any other.
        expect_clean_end(run(review, c.arguments));
        EXPECT_NE(console.find(c.logged), std::string::npos) << console;
    }
}

TEST_F(SignoffForm, TheItkBypassIsOnWhileTheHandlerRuns) {
    // The argument asks for no bypass, yet the expected switches are the same: on at the start and
    // off at the end.
    run(review, {"-bypass=false"});
    std::vector<std::string> switches;
    for (const tcs::TraceEntry &e : tcs::trace())
        if (e.function == "ITK_set_bypass") switches.push_back(e.arguments);
    EXPECT_EQ(switches, (std::vector<std::string>{"true", "false"}));
}

// A failing call and the source text under which the handler reports it.
struct HandlerFault {
    const char *function;
    int nth;
    const char *call_text;
};

TEST_F(SignoffForm, FailedCallsAreReportedWithTheirCallTextAndTheRunGoesOn) {
    // The reported text is the call as the handler spells it, so "ifail =" and blanks belong to
    // it. The second EPM_ask_name is the one for the first sub-task. A failed AOM_refresh is
    // reported as AOM_unlock, so searching the log for the platform function's name would miss it.
    const HandlerFault cases[] = {
        {"ITK_ask_argument_named_value", 1,
         " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n"},
        {"EPM_ask_root_task", 1, " EPM_ask_root_task( msg.task, &root_task )\n"},
        {"EPM_ask_sub_tasks", 1, " EPM_ask_sub_tasks( root_task, &sub_task_count, &sub_tasks)\n"},
        {"EPM_ask_name", 1, " EPM_ask_name( root_task, root_task_name )\n"},
        {"EPM_ask_name", 2, " EPM_ask_name( current_task, task_name )\n"},
        {"WSOM_ask_object_type", 1, " WSOM_ask_object_type(cur_task,task_type)\n"},
        {"EPM_ask_attachments", 1,
         " EPM_ask_attachments(root_task, EPM_target_attachment, &occur_of_counts, &taskAttches)\n"},
        {"TCTYPE_ask_object_type", 1, " TCTYPE_ask_object_type(taskAttches[count], &type_tag)\n"},
        {"TCTYPE_ask_class_name", 1, " ifail = TCTYPE_ask_class_name(type_tag, type_class)\n"},
        {"GRM_find_relation_type", 1, " GRM_find_relation_type( TC_master_form_rtype, &master_form_rel_type )\n"},
        {"GRM_list_secondary_objects_only", 1,
         " GRM_list_secondary_objects_only(itemrevision, master_form_rel_type, &form_count, &form_list )\n"},
        {"AOM_load", 1, " AOM_load (master_form)\n"},
        {"AOM_lock", 1, " AOM_lock(master_form)\n"},
        {"AOM_set_value_string", 1,
         " AOM_set_value_string( master_form, userinfo_s[j].propertyname, flownode_s[k].username)\n"},
        {"AOM_save", 1, " AOM_save( master_form )\n"},
        {"AOM_refresh", 1, " AOM_unlock( master_form )\n"},
        {"AOM_ask_value_type", 1,
         " AOM_ask_value_type( master_form, timeinfo_s[j].propertyname, &valtype, &valtype_n)\n"},
    };
    tcs::define_error_text(INJECTED, "injected fault");
    for (const HandlerFault &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
        tcs::arm_fault(c.function, c.nth, INJECTED);
        expect_clean_end(run(review, MAPPED));
        // The line number in the report is left open, so the handler's code can move without
        // breaking this test.
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515999]\n  Teamcenter ERROR: [injected fault]\n"
                                                          "  in file [epm_sign_rev], line ["),
                  std::string::npos)
            << console;
        EXPECT_NE(console.find("hander wv_sign_ir_master 执行完成\n"), std::string::npos);
        // Shows that the armed fault was really reached; if the handler no longer made that call,
        // the case would have tested nothing.
        EXPECT_EQ(tcs::faults_pending(), 0u);
    }
}

TEST_F(SignoffForm, WithoutTheMasterFormRelationTypeNoObjectOfTheRevisionIsWritten) {
    // Setting up the site makes platform calls as well; clearing the trace leaves those of the run
    // to be counted.
    tcs::clear_trace();
    tcs::arm_fault("GRM_find_relation_type", 1, INJECTED);
    expect_clean_end(run(review, MAPPED));
    // Without the relation type the forms are not even listed, so no lock is taken on any object.
    EXPECT_EQ(tcs::trace_count("GRM_list_secondary_objects_only"), 0u);
    EXPECT_EQ(tcs::trace_count("AOM_lock"), 0u);
}

struct CycleFault {
    const char *function;
    std::vector<std::string> calls_after;  // the failed call and what follows it in that write
};

TEST_F(SignoffForm, AFailedLockOrSetStillCompletesItsWriteCycle) {
    // A failed lock does not skip the set, and a failed set skips neither the save nor the
    // release, so the form is not left locked.
    const CycleFault cases[] = {
        {"AOM_lock", {"AOM_lock", "AOM_set_value_string", "AOM_save", "AOM_refresh"}},
        {"AOM_set_value_string", {"AOM_set_value_string", "AOM_save", "AOM_refresh"}},
    };
    for (const CycleFault &c : cases) {
        SCOPED_TRACE(c.function);
        tcs::clear_trace();
        tcs::arm_fault(c.function, 1, INJECTED);
        expect_clean_end(run(review, {"-SignUserName=审核=sig1"}));
        std::vector<std::string> calls;
        // Recording starts at the entry that carries the injected status, so the failed call comes
        // first in the list.
        for (const tcs::TraceEntry &e : tcs::trace())
            if (!calls.empty() || e.injected_status) calls.push_back(e.function);
        // Drops calls outside the AOM family, such as those that fetch the error text, since they
        // are no part of the write cycle.
        calls.erase(
            std::remove_if(calls.begin(), calls.end(), [](const std::string &f) { return f.rfind("AOM_", 0) != 0; }),
            calls.end());
        // Cuts off what comes after the cycle. The minimum keeps resize from padding a short list
        // with empty names, so a missing call shows up as a shorter list.
        calls.resize(std::min(calls.size(), c.calls_after.size()));
        EXPECT_EQ(calls, c.calls_after);
        // In both cases the value was not stored, even though the rest of the cycle ran.
        EXPECT_EQ(text_of(form, "sig1"), "");
    }
}

TEST_F(SignoffForm, AFailedTypeQueryWritesTheDateAsText) {
    // With the type unknown the handler takes the text path. For rq1, a date property, the
    // platform refuses that with 515004, and the old date stays.
    tcs::arm_fault("AOM_ask_value_type", 1, INJECTED);
    expect_clean_end(run(review, MAPPED));
    EXPECT_NE(console.find(" AOM_set_value_string( master_form, timeinfo_s[j].propertyname, flownode_s[k].timeinfo)\n"
                           "  returns [515004]\n"),
              std::string::npos);
    EXPECT_TRUE(same_date(date_of(form, "rq1"), date("2020-01-01 00:00:00")));
}

TEST_F(SignoffForm, AFailureThatEndsOneTasksHistoryLeavesTheNextTaskToBeWritten) {
    // Hits the first review, because preparation is passed over before its owner is asked for. 审核
    // then has no records, while 批准 is collected and written as usual.
    tcs::arm_fault("AOM_ask_owner", 1, INJECTED);
    expect_clean_end(run(review, MAPPED));
    EXPECT_EQ(text_of(form, "sig1"), "");
    EXPECT_EQ(text_of(form, "sig2"), "赵六");
    EXPECT_NE(console.find("Function: AOM_ask_owner( cur_perform_task, &owner) FILE: epm_sign_rev"), std::string::npos);
}

TEST_F(SignoffForm, ASecondRunInTheSameProcessStartsWithEmptyTables) {
    // The tables live as long as the process. If the first run left them filled, the second would
    // count 6 names, 4 dates and 8 nodes instead of 3, 2 and 4.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        expect_clean_end(run(review, MAPPED));
        EXPECT_NE(console.find("参数1个数：3\n参数2个数：2\n"), std::string::npos);
        EXPECT_NE(console.find("the node number is 4"), std::string::npos);
    }
}

TEST_F(SignoffForm, WithoutATaskTheTargetsAreNotVisited) {
    // The arguments are valid, so the missing task alone keeps the handler from the targets.
    expect_clean_end(run(NULLTAG, MAPPED));
    EXPECT_EQ(tcs::trace_count("EPM_ask_attachments"), 0u);
    // That line belongs to the target stage, so its absence shows that the stage was skipped as a
    // whole; the clean end still holds.
    EXPECT_EQ(console.find("close bypass..."), std::string::npos);
    EXPECT_EQ(text_of(form, "sig1"), "");
}

}  // namespace
