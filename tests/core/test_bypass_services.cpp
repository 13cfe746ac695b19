// Switching the application bypass on is for administrators only; switching
// it off is for everyone. Neither service reads what the client passes.
#include <gtest/gtest.h>

#include <ict/ict_userservice.h>

#include "bypass_services.h"
#include "captured_output.hpp"

namespace {

// Each test gets a new server with three users and both services registered. A test logs in with
// as, calls a service through call, and then looks at the returned status, the console text, the
// stored errors and the bypass flag.
class BypassServices : public testing::Test {
protected:
    void SetUp() override {
        testsupport::fresh_server_with_syslog("bypass");
        tag_t dba = tcs::create_group("dba");
        tag_t eng = tcs::create_group("工程部");
        tag_t plm = tcs::create_group("PLM管理");
        // The administrator is a member of dba but logs in under 工程部, the same group as zhangsan.
        // The group of the session therefore cannot explain why one is let through and the other
        // refused.
        admin = tcs::create_user("admin", "管理员", {eng, dba});
        engineer = tcs::create_user("zhangsan", "张三", {eng});
        keeper = tcs::create_user("lisi", "李四", {plm});
        groups = {{"admin", eng}, {"zhangsan", eng}, {"lisi", plm}};
        // The %1$ place takes the user's id, as the refusal test checks with zhangsan.
        tcs::define_error_text(BYPASS_REFUSED_ERROR, "用户 %1$ 无权打开应用旁路");
        // Both services are registered with one string argument; the calls below deliberately pass
        // none, other types or more.
        int types[1] = {USERARG_STRING_TYPE};
        USERSERVICE_register_method("ZEPHRA_set_bypass", set_bypass_service, 1, types, USERARG_VOID_TYPE);
        USERSERVICE_register_method("ZEPHRA_close_bypass", close_bypass_service, 1, types, USERARG_VOID_TYPE);
    }
    // The id must be one of the three keys set above: operator[] would add an unknown one with a
    // null group.
    void as(tag_t user, const std::string &id) { tcs::login(user, groups[id]); }
    int call(const char *service, const std::vector<tcs::ServiceArgument> &arguments = {}) {
        // Errors of an earlier call are cleared first, so stored_errors afterwards speaks of this
        // call alone.
        tcs::clear_stored_errors();
        testsupport::CapturedStdout out;
        // The result is dereferenced at once, so the service has to be one that SetUp registered.
        int status = *tcs::call_service(service, arguments);
        console = out.take();
        return status;
    }
    tag_t admin = NULLTAG, engineer = NULLTAG, keeper = NULLTAG;
    // The group each user logs in under, by user id.
    std::map<std::string, tag_t> groups;
    // What the latest call printed; the next call replaces it.
    std::string console;
};

// The bypass is a flag, not a count: two sets are undone by one close, and a further close is no
// error.
TEST_F(BypassServices, SetTwiceCloseOnceLeavesItOff) {
    as(admin, "admin");
    EXPECT_EQ(call("ZEPHRA_set_bypass"), ITK_ok);
    EXPECT_TRUE(tcs::application_bypass());
    EXPECT_EQ(call("ZEPHRA_set_bypass"), ITK_ok);
    EXPECT_EQ(call("ZEPHRA_close_bypass"), ITK_ok);
    EXPECT_FALSE(tcs::application_bypass());
    EXPECT_EQ(call("ZEPHRA_close_bypass"), ITK_ok) << "already off";
    EXPECT_FALSE(tcs::application_bypass());
    EXPECT_TRUE(tcs::stored_errors().empty());
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST_F(BypassServices, AnyArgumentOrNoneGivesTheSameResult) {
    as(admin, "admin");
    // No argument, a string, a tag, and three of mixed types, against the one string that was
    // registered.
    const std::vector<std::vector<tcs::ServiceArgument>> arguments = {
        {}, {std::string("anything")}, {engineer}, {3, std::string("x"), admin}};
    // Tracing is on before the first call, so the zero at the end covers both services in all four
    // rounds.
    tcs::set_tracing(true);
    for (const auto &a : arguments) {
        EXPECT_EQ(call("ZEPHRA_set_bypass", a), ITK_ok);
        EXPECT_TRUE(tcs::application_bypass());
        EXPECT_EQ(call("ZEPHRA_close_bypass", a), ITK_ok);
        EXPECT_FALSE(tcs::application_bypass());
    }
    // The sum is zero only if neither getter was called, which shows that the arguments are not
    // even looked at.
    EXPECT_EQ(tcs::trace_count("USERARG_get_string_argument") + tcs::trace_count("USERARG_get_tag_argument"), 0u);
}

TEST_F(BypassServices, AnOrdinaryUserIsRefusedWithAnErrorAndALine) {
    as(engineer, "zhangsan");
    EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR);
    // The flag is checked apart from the status, since a service could report a refusal and still
    // have switched the bypass on.
    EXPECT_FALSE(tcs::application_bypass());
    ASSERT_EQ(tcs::stored_errors().size(), 1u);
    EXPECT_EQ(tcs::stored_errors()[0].code, BYPASS_REFUSED_ERROR);
    EXPECT_EQ(tcs::stored_errors()[0].text, "用户 zhangsan 无权打开应用旁路");
    EXPECT_NE(console.find("application bypass refused for user zhangsan"), std::string::npos) << console;
    // The same user who was just refused may close.
    EXPECT_EQ(call("ZEPHRA_close_bypass"), ITK_ok) << "closing is always allowed";
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST_F(BypassServices, AMemberOfAGroupTheSiteAllowsMaySwitchItOn) {
    as(keeper, "lisi");
    // Refused before the preference exists, so the success below can only come from the site's
    // list.
    EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR);
    tcs::define_preference(BYPASS_GROUPS_PREFERENCE, tcs::Scope::site, {"PLM管理"});
    EXPECT_EQ(call("ZEPHRA_set_bypass"), ITK_ok);
    EXPECT_TRUE(tcs::application_bypass());
}

TEST_F(BypassServices, AUserPreferenceCannotWidenTheAllowedGroups) {
    as(engineer, "zhangsan");
    // The list names the caller's own group, but at user scope, so it must not count.
    tcs::define_preference(BYPASS_GROUPS_PREFERENCE, tcs::Scope::user, {"工程部"});
    EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR);
    EXPECT_FALSE(tcs::application_bypass());
}

// The site list is only believed when it was read at the site scope: a failed
// scope call would otherwise let the user's own preference of that name answer.
TEST_F(BypassServices, AnyFailedCallOfTheSiteListReadRefuses) {
    struct Fault {
        const char *function;
        // Which call of the function fails, counted from 1 after the fault is armed.
        // PREF_set_search_scope is listed twice because each of its two calls in one read must
        // lead to a refusal.
        int nth;
    } faults[] = {{"PREF_ask_search_scope", 1},
                  {"PREF_set_search_scope", 1},
                  {"PREF_set_search_scope", 2},
                  {"PREF_ask_char_values", 1}};
    tcs::define_preference(BYPASS_GROUPS_PREFERENCE, tcs::Scope::site, {"PLM管理"});
    for (tcs::Scope scope : {tcs::Scope::user, tcs::Scope::role, tcs::Scope::group}) {
        // This value would let zhangsan in if the read fell through to his own scopes; the site's
        // list names only PLM管理.
        tcs::define_preference(BYPASS_GROUPS_PREFERENCE, scope, {"工程部"});
        for (const Fault &f : faults) {
            SCOPED_TRACE(std::string(f.function) + " call " + std::to_string(f.nth) + ", preference at scope " +
                         std::to_string(static_cast<int>(scope)));
            as(engineer, "zhangsan");
            tcs::arm_fault(f.function, f.nth, 515009);
            EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR);
            EXPECT_FALSE(tcs::application_bypass());
            ASSERT_EQ(tcs::stored_errors().size(), 1u);
            EXPECT_EQ(tcs::stored_errors()[0].code, BYPASS_REFUSED_ERROR);
            EXPECT_NE(console.find("application bypass refused for user zhangsan"), std::string::npos) << console;
            // No fault left pending proves that the armed call was really reached; otherwise the
            // refusal would say nothing about the fault.
            EXPECT_EQ(tcs::faults_pending(), 0u);
            EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
            tcs::clear_faults();

            as(keeper, "lisi");
            // The first fault was used up by the call for zhangsan, so it is armed again. lisi is
            // on the site's list, and a refusal here shows that a failed read lets nobody in.
            tcs::arm_fault(f.function, f.nth, 515009);
            EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR) << "a site member too, when the read failed";
            tcs::clear_faults();
        }
        // Emptied so that the next round tests its own scope and not what this one left behind.
        tcs::define_preference(BYPASS_GROUPS_PREFERENCE, scope, {});
    }
    // The counterpart to the loop: the same user and list succeed once no fault is armed, so the
    // refusals above came from the faults.
    as(keeper, "lisi");
    EXPECT_EQ(call("ZEPHRA_set_bypass"), ITK_ok) << "without a fault the site's list holds";
}

TEST_F(BypassServices, AnUnknownCallerIsRefused) {
    // The service cannot learn who is calling when this lookup fails, and an unknown caller must
    // get the same answer as an ordinary user.
    tcs::arm_fault("POM_get_user", 1, 515001);
    EXPECT_EQ(call("ZEPHRA_set_bypass"), BYPASS_REFUSED_ERROR);
    EXPECT_FALSE(tcs::application_bypass());
}

}  // namespace
