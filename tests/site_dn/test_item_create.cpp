// The customer-code check after a project item is created: which items it
// looks at, what the stored message lists and in which order, what a
// failed query does after conflicts were found, and that a long code is
// matched whole.
#include "dn_site.hpp"

#include <tc/emh.h>

namespace {

// Runs the check through creations made as a client, beside projects put in place directly. A test
// reads the outcome from the returned status, the stored errors and whether the item can still be
// found.
class ItemCreate : public dntest::DnSite {
protected:
    void SetUp() override {
        DnSite::SetUp();
        // The check finds this query by its name and fills its one entry, 客户代号, with a code; the
        // query searches pq3_khdh on projects.
        tcs::define_query("KHDH-TO-XM", "客户代号", "pq3_khdh", "PQ3_XXM");
    }

    // An existing project holding `codes`.
    void project(const std::string &id, const std::string &name, const std::vector<std::string> &codes) {
        // The codes are put on after the item exists, so existing projects can share a code, as
        // two do with K2 below, without being refused.
        tcs::put_property(item("PQ3_XXM", id, name), "pq3_khdh", tcs::text_list_value(codes));
    }

    // The codes go in with the creation itself, so the post action already finds them on the new
    // item.
    int create(const std::string &id, const std::vector<std::string> &codes, const std::string &type = "PQ3_XXM") {
        tcs::ItemCreation creation{type, id, "new project", "A", {{"pq3_khdh", tcs::text_list_value(codes)}}};
        tag_t made = NULLTAG;
        int status = 0;
        console = console_of([&] { status = tcs::create_item_as_client(creation, &made); });
        return status;
    }

    // The one error stored, with its parameter filled in.
    std::string stored_message() {
        std::vector<tcs::StoredError> errors = tcs::stored_errors();
        EXPECT_EQ(errors.size(), 1u);
        // The expectation above does not stop the function, so this return keeps the index below
        // from reaching into an empty list.
        if (errors.size() != 1) return {};
        EXPECT_EQ(errors[0].code, 919120);
        EXPECT_EQ(errors[0].severity, EMH_severity_user_error);
        return errors[0].text;
    }

    std::string console;
};

// PQ3_XXMSub derives from the project type and is still passed over: the check wants that exact
// type. Only the opening line is printed and the query is not even looked up, although K1 is
// taken.
TEST_F(ItemCreate, OtherTypesAndSubtypesAreNotChecked) {
    project("XM001", "held", {"K1"});
    tcs::set_tracing(true);
    for (const char *type : {"Item", "PQ3_XXMSub", "PQ3_GYT"}) {
        EXPECT_EQ(create(std::string("N-") + type, {"K1"}, type), ITK_ok) << type;
        EXPECT_EQ(console, "get into post method ====================== \n") << type;
    }
    EXPECT_EQ(tcs::trace_count("QRY_find"), 0u);
    EXPECT_TRUE(tcs::stored_errors().empty());
}

// The saved query is looked up even so; with no code to ask about, it is never executed.
TEST_F(ItemCreate, AProjectWithoutCodesRunsNoQuery) {
    tcs::set_tracing(true);
    EXPECT_EQ(create("XM009", {}), ITK_ok);
    EXPECT_EQ(console, "get into post method ====================== \n找到 [KHDH-TO-XM]查询构建器！\n");
    EXPECT_EQ(tcs::trace_count("QRY_execute"), 0u);
}

// The new item is already stored with K7 when the query runs and is among its hits. The check
// leaves it out, hence the result count of 0.
TEST_F(ItemCreate, TheProjectItselfIsNoConflict) {
    EXPECT_EQ(create("XM009", {"K7"}), ITK_ok);
    EXPECT_EQ(console,
              "get into post method ====================== \n找到 [KHDH-TO-XM]查询构建器！\n"
              "执行查询[客户代号][K7]\n执行查询结果[0]\n");
    EXPECT_NE(tcs::find_object("XM009"), NULLTAG);
}

// The caller gets 48005, while the check's own code 919120 is found in the error store with the
// text. Afterwards neither the item nor its revision A exists.
TEST_F(ItemCreate, ACodeOfTwoOtherProjectsGivesTwoLinesInQueryOrderAndTheItemIsRefused) {
    project("XM001", "东风", {"K1", "K2"});
    project("XM002", "一汽", {"K2"});
    EXPECT_EQ(create("XM009", {"K2"}), 48005);
    EXPECT_EQ(stored_message(),
              "duplicate customer codes:\n"
              "项目代号[K2]已经存在于项目[XM001-东风]客户代号中\n"
              "项目代号[K2]已经存在于项目[XM002-一汽]客户代号中\n");
    EXPECT_EQ(tcs::find_object("XM009"), NULLTAG);
    EXPECT_EQ(tcs::find_object("XM009/A"), NULLTAG);
}

// K1 belongs to XM002 and K2 to XM001, so an order by project would turn the two lines round. K5
// is free and adds no line.
TEST_F(ItemCreate, EveryConflictIsListedInCodeOrder) {
    project("XM001", "东风", {"K2"});
    project("XM002", "一汽", {"K1"});
    EXPECT_EQ(create("XM009", {"K1", "K5", "K2"}), 48005);
    EXPECT_EQ(stored_message(),
              "duplicate customer codes:\n"
              "项目代号[K1]已经存在于项目[XM002-一汽]客户代号中\n"
              "项目代号[K2]已经存在于项目[XM001-东风]客户代号中\n");
}

// A query that fails after a conflict was found must not let the duplicate in.
TEST_F(ItemCreate, AQueryFailingAfterAConflictRefusesWithTheConflictsFound) {
    project("XM001", "东风", {"K1"});
    tcs::define_error_text(515009, "query service unavailable");
    // K1 is queried first and yields a conflict, the query for K2 fails, and K3 is not tried. The
    // conflict already found decides the outcome.
    tcs::arm_fault("QRY_execute", 2, 515009);
    EXPECT_EQ(create("XM009", {"K1", "K2", "K3"}), 48005);
    EXPECT_NE(console.find("查询异常 : \"515009\",\"query service unavailable\"\n"), std::string::npos);
    EXPECT_EQ(console.find("执行查询[客户代号][K3]"), std::string::npos) << "no query after the failed one";
    std::vector<tcs::StoredError> errors = tcs::stored_errors();
    ASSERT_EQ(errors.size(), 2u);  // the injected failure, then the refusal
    EXPECT_EQ(errors[1].code, 919120);
    EXPECT_EQ(errors[1].text, "duplicate customer codes:\n项目代号[K1]已经存在于项目[XM001-东风]客户代号中\n");
    EXPECT_EQ(tcs::find_object("XM009"), NULLTAG);
}

// Here the query for K1 fails with nothing found yet. The loop ends there, so K2 is not asked
// about and the item is accepted even though XM001 holds it.
TEST_F(ItemCreate, AQueryFailingBeforeAnyConflictAcceptsTheItem) {
    project("XM001", "东风", {"K2"});
    tcs::arm_fault("QRY_execute", 1, 515009);
    EXPECT_EQ(create("XM009", {"K1", "K2"}), ITK_ok);
    EXPECT_TRUE(dntest::reports(console, " ifail = QRY_execute(query, 1, entries, values, &hit_count, &hits)\n", 515009,
                                "pq_custom"));
    EXPECT_EQ(console.find("执行查询[客户代号][K2]"), std::string::npos);
    EXPECT_NE(tcs::find_object("XM009"), NULLTAG);
}

// The second project holds the first 47 of the 60 letters. A code shortened to that length on its
// way into the query would name "cut" instead of "whole".
TEST_F(ItemCreate, ALongCodeIsMatchedWhole) {
    std::string code(60, 'K');
    project("XM001", "whole", {code});
    project("XM002", "cut", {code.substr(0, 47)});
    EXPECT_EQ(create("XM009", {code}), 48005);
    EXPECT_EQ(stored_message(),
              "duplicate customer codes:\n项目代号[" + code + "]已经存在于项目[XM001-whole]客户代号中\n");
}

// K1 is taken, but a failure to read the new item's codes is only reported and does not refuse the
// item.
TEST_F(ItemCreate, UnreadableCodesAcceptTheItem) {
    project("XM001", "东风", {"K1"});
    tcs::arm_fault("AOM_ask_value_strings", 1, 515009);
    EXPECT_EQ(create("XM009", {"K1"}), ITK_ok);
    EXPECT_TRUE(dntest::reports(
        console, " ifail = AOM_ask_value_strings(new_item, \"pq3_khdh\", &code_count, &codes)\n", 515009, "pq_custom"));
}

// A hit whose id cannot be read counts as another project; one whose display
// string cannot be read is named by its id.
TEST_F(ItemCreate, UnreadableHitsStillCountAsConflicts) {
    project("XM001", "东风", {"K1"});
    // The first hit, XM001, gives its id but no display string, so the id alone names it. The
    // second hit cannot be recognised as the new item without its id, so it is listed as a
    // conflict with itself.
    tcs::arm_fault("ITEM_ask_id", 2, 515009);  // the new item itself, found second
    tcs::arm_fault("AOM_ask_value_string", 1, 515009);
    EXPECT_EQ(create("XM009", {"K1"}), 48005);
    std::vector<tcs::StoredError> errors = tcs::stored_errors();
    ASSERT_FALSE(errors.empty());
    // The refusal is stored last; entries of the injected failures may stand before it.
    EXPECT_EQ(errors.back().text,
              "duplicate customer codes:\n"
              "项目代号[K1]已经存在于项目[XM001]客户代号中\n"
              "项目代号[K1]已经存在于项目[XM009-new project]客户代号中\n");
}

// Built on DnSite directly, because the ItemCreate fixture would define the saved query that has
// to be absent here.
class NoQuery : public dntest::DnSite {};

TEST_F(NoQuery, WithoutTheSavedQueryTheItemIsAccepted) {
    tcs::ItemCreation creation{"PQ3_XXM", "XM009", "p", "A", {{"pq3_khdh", tcs::text_list_value({"K1"})}}};
    tag_t made = NULLTAG;
    // Starts at -1 so that ITK_ok can only come from the creation.
    int status = -1;
    std::string console = console_of([&] { status = tcs::create_item_as_client(creation, &made); });
    EXPECT_EQ(status, ITK_ok);
    EXPECT_EQ(console, "get into post method ====================== \n没找到 [KHDH-TO-XM]查询构建器！\n");
}

}  // namespace
