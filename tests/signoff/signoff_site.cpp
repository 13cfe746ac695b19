// Building the sign-off tests' site through the substitute's host interface.
#include "signoff_site.hpp"

#include <epm/cr.h>

#include "captured_output.hpp"
#include "signoff_form.h"
#include "signoff_handlers.h"

namespace signoff_test {

// Builds a small site on a fresh server, lets a test run a sign-off handler on it, and reads back
// what the handler left. SetUp comes first and stores the group, the users and the root task in
// the fixture; the builders for revisions, tasks and sign-offs use these, and
// build_release_workflow puts them together into one complete case. After run, a test looks at the
// form's properties and at the captured console. The table below gives each deployment's handler
// and the text around its dates, which is empty after the date for libwv.
const Deployment DEPLOYMENTS[2] = {
    {"bqxe_itk", "bq-signoff-form", bq_signoff_form_handler, &BQXE_HISTORY_LINES,
     "\n--------\ntimeinfo : ", "\n---------\n", "\n--------------\n timeinfo2=", "\n------------\n"},
    {"libwv", "wv-signoff-form", wv_signoff_form_handler, &LIBWV_HISTORY_LINES, "timeinfo : ", "", "timeinfo2=", ""},
};

void PrintTo(const Deployment &deployment, std::ostream *out) {
    *out << deployment.deliverable;
}

// Serves as a test name as it stands, because both deliverable names consist of letters and
// underscores; the handler names hold hyphens, which GoogleTest refuses.
std::string deployment_name(const testing::TestParamInfo<Deployment> &info) {
    return info.param.deliverable;
}

date_t date(const char *text) {
    date_t d{};
    // Does not stop the caller: after a failed parse the test is marked as failed and goes on with
    // whatever d holds.
    EXPECT_TRUE(tcs::parse_date(text, d)) << text;
    return d;
}

void SignoffSite::SetUp() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Has to come before everything else here, since the handlers, types, users and job are all
    // created on this server.
    syslog_path = testsupport::fresh_server_with_syslog(std::string(test->test_suite_name()) + "." + test->name());
    for (const Deployment &d : DEPLOYMENTS) EPM_register_action_handler(d.handler_name, d.handler_name, d.handler);
    tcs::define_type("BQ2_partRevision", "ItemRevision", "BQ2_partRevision");
    tcs::define_type("BQ2_partRevision Master", "ItemRevision Master", "BQ2_partRevisionMaster");
    group = tcs::create_group("工程部");
    zhangsan = tcs::create_user("zhangsan", "张三", {group});
    lisi = tcs::create_user("lisi", "李四", {group});
    wangwu = tcs::create_user("wangwu", "王五", {group});
    zhaoliu = tcs::create_user("zhaoliu", "赵六", {group});
    tcs::login(zhangsan, group);
    root = tcs::create_job("job1");
    tcs::set_tracing(true);
}

tag_t SignoffSite::add_revision(const std::string &item_id) {
    tag_t item = tcs::create_item("Item", item_id, "底座");
    tag_t revision = tcs::create_revision(item, "BQ2_partRevision", "A", "底座");
    tag_t form = tcs::create_object("BQ2_partRevision Master", item_id + "/A-master");
    for (const char *text : {"sig1", "sig2", "sqr", "bzr", "rq2"}) tcs::put_property(form, text, tcs::text_value(""));
    // A date already filled in, next to the empty rq3, so a test can tell an overwritten date from
    // one that was kept.
    tcs::put_property(form, "rq1", tcs::date_value(date("2020-01-01 00:00:00")));
    tcs::put_property(form, "rq3", tcs::date_value(date_t{}));
    tcs::add_relation(revision, "IMAN_master_form", form);
    return revision;
}

tag_t SignoffSite::form_of(tag_t revision) const {
    std::vector<tag_t> forms = tcs::secondary_objects(revision, "IMAN_master_form");
    return forms.empty() ? NULLTAG : forms[0];
}

std::string SignoffSite::text_of(tag_t object, const char *property) const {
    auto v = tcs::stored_property(object, property);
    // The kind and the count are tested before the value is taken, because std::get throws on
    // another type and an empty list has no first item.
    return v && v->kind == tcs::Kind::text && !v->items.empty() ? std::get<std::string>(v->items[0]) : "<none>";
}

// A missing property, one of another kind and a stored empty date all come back as the same zero
// date, so this cannot tell them apart.
date_t SignoffSite::date_of(tag_t object, const char *property) const {
    auto v = tcs::stored_property(object, property);
    return v && v->kind == tcs::Kind::date && !v->items.empty() ? std::get<date_t>(v->items[0]) : date_t{};
}

tag_t SignoffSite::add_task(tag_t parent, const char *type, const char *name) {
    return tcs::create_task(parent, type, name);
}

// Creates two levels, but the owner and the creation date go on the inner task, which is also the
// one that sign-offs are added to.
tag_t SignoffSite::add_review(const char *name, tag_t owner, const char *created) {
    tag_t perform = add_task(add_task(root, "EPMReviewTask", name), "EPMPerformSignoffTask", "perform-signoffs");
    tcs::set_owner(perform, owner);
    tcs::put_property(perform, "creation_date", tcs::date_value(date(created)));
    return perform;
}

tag_t SignoffSite::add_signoff(tag_t perform_task, tag_t user, const char *decided, int member_type) {
    tcs::SignoffData data;
    data.member = tcs::group_member(user, group);
    data.member_type = member_type;
    // An empty text means not yet decided and leaves the date at zero as well. A null pointer is
    // not allowed, since the first character is read.
    data.decision = decided[0] ? CR_approve_decision : CR_no_decision;
    data.decision_date = decided[0] ? date(decided) : date_t{};
    return tcs::create_signoff(perform_task, data);
}

void SignoffSite::build_release_workflow() {
    preparation = add_task(root, "EPMDoTask", "编制");
    tcs::put_property(preparation, "last_mod_date", tcs::date_value(date("2026-03-02 09:00:00")));
    review_signoffs = add_review("审核", lisi, "2026-03-03 10:00:00");
    add_signoff(review_signoffs, wangwu, "2026-03-04 14:30:00");
    approval_signoffs = add_review("批准", wangwu, "2026-03-05 08:00:00");
    add_signoff(approval_signoffs, zhaoliu, "2026-03-06 16:45:10");
    // add_review returned only the inner tasks, so the outer ones are looked up by path, which has
    // to match the job's and the tasks' names.
    review = tcs::find_object("job1/审核");
    approval = tcs::find_object("job1/批准");
    part = add_revision("P1");
    tcs::add_attachment(root, part, EPM_target_attachment);
}

int SignoffSite::run(tag_t task, const std::vector<std::string> &arguments, const char *handler_name) {
    testsupport::CapturedStdout captured;
    std::optional<int> status = tcs::run_handler(handler_name, task, arguments);
    console = captured.take();
    EXPECT_TRUE(status.has_value());
    // A handler that gave no status has already failed the test above; -1 merely gives the caller
    // a number.
    return status.value_or(-1);
}

}  // namespace signoff_test
