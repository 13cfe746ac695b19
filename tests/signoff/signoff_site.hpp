// The site the sign-off tests run on: a group of four people, part
// revisions with their master forms, and a release workflow whose review
// tasks were signed off, with both deployments' form handlers registered.
// Each test starts from a fresh server.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <epm/epm.h>
#include <tcserver/host.hpp>

#include "sign_history.h"

namespace signoff_test {

// A deployment's sign-off form handler, under the name its deliverable
// registers, the history lines of its profile, and the text those lines
// put around a formatted date.
struct Deployment {
    const char *deliverable;
    const char *handler_name;
    EPM_action_handler_t handler;
    const sign_history_lines *lines;
    const char *decision_before, *decision_after;
    const char *preparer_before, *preparer_after;

    std::string decision_line(const std::string &date) const { return decision_before + date + decision_after; }
    std::string preparer_line(const std::string &date) const { return preparer_before + date + preparer_after; }
};

// bqxe_itk's and libwv's.
extern const Deployment DEPLOYMENTS[2];
void PrintTo(const Deployment &deployment, std::ostream *out);
std::string deployment_name(const testing::TestParamInfo<Deployment> &info);

// "2026-03-04 14:30:00" as a date; fails the test when it reads as none.
date_t date(const char *text);

class SignoffSite : public ::testing::Test {
protected:
    void SetUp() override;

    // 张三 prepares and is logged in; 李四 and 王五 own the sign-off tasks;
    // 王五 and 赵六 sign.
    tag_t group = NULLTAG;
    tag_t zhangsan = NULLTAG, lisi = NULLTAG, wangwu = NULLTAG, zhaoliu = NULLTAG;

    // A revision ITEM/A whose master form has the text properties sig1, sig2,
    // sqr, bzr, rq2 and the date properties rq1 (2020-01-01) and rq3.
    tag_t add_revision(const std::string &item_id);
    tag_t form_of(tag_t revision) const;
    std::string text_of(tag_t object, const char *property) const;
    date_t date_of(tag_t object, const char *property) const;

    tag_t root = NULLTAG;  // of the job "job1"
    tag_t add_task(tag_t parent, const char *type, const char *name);
    // A review task under the root with its "perform-signoffs" task, whose
    // owner and creation date are given; returns the "perform-signoffs" task.
    tag_t add_review(const char *name, tag_t owner, const char *created);
    tag_t add_signoff(tag_t perform_task, tag_t user, const char *decided, int member_type = SIGNOFF_GROUPMEMBER);

    // 编制 (last modified 2026-03-02 09:00:00), 审核 (李四's, created
    // 2026-03-03 10:00:00, signed by 王五 2026-03-04 14:30:00) and 批准 (王五's,
    // created 2026-03-05 08:00:00, signed by 赵六 2026-03-06 16:45:10),
    // with P1/A as the one target.
    void build_release_workflow();
    tag_t preparation = NULLTAG, review = NULLTAG, approval = NULLTAG;
    tag_t review_signoffs = NULLTAG, approval_signoffs = NULLTAG;
    tag_t part = NULLTAG;  // P1/A

    // Runs the handler in `task`, bqxe_itk's unless another is named; its
    // console is left in `console`.
    int run(tag_t task, const std::vector<std::string> &arguments, const char *handler_name = "bq-signoff-form");
    std::string console;
    std::string syslog_path;
};

}  // namespace signoff_test
