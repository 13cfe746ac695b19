// The session: who is logged in, the bypass switches, and preferences looked
// up by scope.
#include <gtest/gtest.h>

#include <pom/pom/pom.h>
#include <sa/am.h>
#include <tc/preferences.h>
#include <tc/tc.h>
#include <tcserver/host.hpp>

namespace {

// Checks the state a session carries: the logged-in user, two separate bypass switches and the
// search scope for preferences. Each test resets the host first, as that state is shared by the
// whole process. The scope lookups run as one test body over a table of Lookup rows, followed by a
// check of the scope that holds after a reset.
TEST(Login, OnlyIntoAGroupOfTheUser) {
    tcs::reset();
    tag_t dba = tcs::create_group("dba");
    tag_t eng = tcs::create_group("eng");
    tag_t user = tcs::create_user("zs", "Zhang", {eng});
    EXPECT_FALSE(tcs::login(user, dba));
    ASSERT_TRUE(tcs::login(user, eng));
    char *name = nullptr;
    tag_t who = NULLTAG;
    ASSERT_EQ(POM_get_user(&name, &who), ITK_ok);
    EXPECT_STREQ(name, "zs");
    EXPECT_EQ(who, user);
    MEM_free(name);
}

TEST(Bypass, BothApplicationCallsSetOneSwitchApartFromTheItkBypass) {
    tcs::reset();
    POM_AM__set_application_bypass(true);
    EXPECT_TRUE(tcs::application_bypass());
    // Clears through one call what the other set, which works only if both use the same switch.
    AM__set_application_bypass(false);
    EXPECT_FALSE(tcs::application_bypass());
    ITK_set_bypass(true);
    EXPECT_TRUE(tcs::itk_bypass());
    EXPECT_FALSE(tcs::application_bypass());
}

// One row of the table. A null first_value means that the lookup must fail with no values; a what
// that begins with "G:" asks for preference G, any other for P.
struct Lookup {
    const char *what;
    TC_preference_search_scope_t scope;
    int status;
    const char *first_value;
};

class PreferenceScope : public testing::TestWithParam<Lookup> {};

TEST_P(PreferenceScope, AnswersFromTheScopeInForce) {
    tcs::reset();
    // P exists in two scopes, so its value tells which one answered. G exists for the group alone.
    tcs::define_preference("P", tcs::Scope::site, {"site value"});
    tcs::define_preference("P", tcs::Scope::user, {"user value"});
    tcs::define_preference("G", tcs::Scope::group, {"group value"});
    const Lookup &l = GetParam();
    ASSERT_EQ(PREF_set_search_scope(l.scope), ITK_ok);
    int count = -1;
    char **values = nullptr;
    const char *name = std::string(l.what).rfind("G:", 0) == 0 ? "G" : "P";
    EXPECT_EQ(PREF_ask_char_values(name, &count, &values), l.status) << l.what;
    if (l.first_value) {
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(values[0], l.first_value);
    } else {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(values, nullptr);
    }
    MEM_free(values);
}

// Under all, the user's value of P wins over the site's. G is found under all but not under site,
// so a narrow scope does not fall back to others.
INSTANTIATE_TEST_SUITE_P(Scopes, PreferenceScope,
                         testing::Values(Lookup{"all: most specific", TC_preference_all, 0, "user value"},
                                         Lookup{"site only", TC_preference_site, 0, "site value"},
                                         Lookup{"user only", TC_preference_user, 0, "user value"},
                                         Lookup{"G: group only at site", TC_preference_site,
                                                tcs::err::preference_not_found, nullptr},
                                         Lookup{"G: group under all", TC_preference_all, 0, "group value"}));

TEST(PreferenceScope, StartsAsAll) {
    tcs::reset();
    // Starts at another scope, so the answer must come from the call.
    TC_preference_search_scope_t scope = TC_preference_site;
    ASSERT_EQ(PREF_ask_search_scope(&scope), ITK_ok);
    EXPECT_EQ(scope, TC_preference_all);
}

}  // namespace
