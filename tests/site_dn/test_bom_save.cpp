// The classification report after a BOM window is saved: the sort-mapping
// values it accepts, the tests of the top (type, id, classification), and
// the lines it reports, deep down and never the top.
#include "dn_site.hpp"

#include "text_split.h"

namespace {

// The banner line printed above and below both messages. The expected consoles are compared whole,
// so its length has to match the report's to the character.
const std::string RULE = "========================================================\n";
// What every save prints first, whatever the top is. The leading blank line and the log-file line
// are part of it.
const std::string OPENING = "\n" + RULE + "进入保存后操作\n" + RULE + "*!Error!*: Log File Not Exist\n";
// Expected only when the top has passed all its tests. The cases below that stop early end with
// their own message and no closing banner.
const std::string CLOSING = RULE + "结束保存后操作\n" + RULE;

// The three lines one type test prints when the type is found. A failed lookup prints another line
// in place of the second and third, so this helper does not fit that case.
std::string type_test(const std::string &type, bool yes) {
    return "判断是否是" + type + "及其子类\n找到" + type + "类\n" + (yes ? "是" : "不是") + type + "类及其子类\n";
}

// A delimiter at the end adds no empty part, while one at the start or a doubled one does: "a/b/"
// gives two parts, "/a" gives an empty one and "a". A text of blanks alone gives nothing, yet
// blanks around a part are kept.
TEST(SortMappingSplit, TheRuleOfTheSplittingRoutine) {
    const struct {
        std::string text;
        char delimiter;
        std::vector<std::string> parts;
    } cases[] = {
        {"", '/', {}},
        {"   ", '/', {}},
        {"a/b", '/', {"a", "b"}},
        {"a/b/", '/', {"a", "b"}},
        {"/a", '/', {"", "a"}},
        {"a//b", '/', {"a", "", "b"}},
        {" a & b ", '&', {" a ", " b "}},
        {"FD&A&B/", '/', {"FD&A&B"}},
        {"FD&A&B/r:A:B:x/", '/', {"FD&A&B", "r:A:B:x"}},
    };
    for (const auto &c : cases) EXPECT_EQ(split_text(c.text, c.delimiter), c.parts) << "\"" << c.text << "\"";
}

TEST(SortMapping, ValuesOfTheRightShapeBecomeEntries) {
    // The first value splits at the slash into head and rules, the head at & into prefix, class
    // name and class id, and the rules at | and then at the colon into four fields each. The
    // second value has a head of two fields and the fourth has no rules part, so neither becomes
    // an entry; three of the five remain.
    std::vector<sort_mapping_entry> entries = parse_sort_mapping({
        "FD&Bracket&C100/a:Bolt:C200:b|c:Nut:C300:d",
        "FD&Bracket/x:y:z:w",
        "FD&Bracket&C100/a:Bolt:C200",
        "FD&A&B/",
        "FD&A&B/r:A:B:x/",
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].prefix, "FD");
    EXPECT_EQ(entries[0].top_class_name, "Bracket");
    EXPECT_EQ(entries[0].top_class_id, "C100");
    ASSERT_EQ(entries[0].rules.size(), 2u);
    EXPECT_EQ(entries[0].rules[0].class_name, "Bolt");
    EXPECT_EQ(entries[0].rules[0].class_id, "C200");
    EXPECT_EQ(entries[0].rules[1].class_name, "Nut");
    EXPECT_EQ(entries[0].rules[1].class_id, "C300");
    EXPECT_TRUE(entries[1].rules.empty()) << "a rule of three fields is left out, the entry kept";
    EXPECT_EQ(entries[2].top_class_id, "B");
    ASSERT_EQ(entries[2].rules.size(), 1u);
    EXPECT_EQ(entries[2].rules[0].fourth_field, "x");
}

class BomSave : public dntest::DnSite {
protected:
    void SetUp() override {
        DnSite::SetUp();
        // The two values share prefix and top class and differ in their rules, so both must be
        // applied to report C200 and C300 parts alike. The first also has a rule for C100, the
        // top's own class: a report that looked at the top would show its 材料 attribute.
        tcs::define_preference("PQsortmapping", tcs::Scope::site,
                               {"FD&支架&C100/x:支架:C100:y|a:螺栓:C200:b", "FD&支架&C100/c:螺母:C300:d"});
        // A type below PQ3_ZPT, used to show that the type test accepts subtypes.
        tcs::define_type("PQ3_ZPTSub", "PQ3_ZPT", "");
        tcs::define_type("PQ3_ZPTSubRevision", "PQ3_ZPTRevision", "");
        tcs::define_classification_class("C100", "支架");
        tcs::define_classification_class("C200", "螺栓");
        tcs::define_classification_class("C300", "螺母");
        // LJ002 stays unclassified on purpose, so one line of the structure has nothing to report.
        structure("FD001", "PQ3_ZPT", {"LJ001", "LJ002"});
        tcs::classify(revision("FD001"), "C100", {{"材料", "Q235"}});
        tcs::classify(revision("LJ001"), "C200", {{"规格", "M8"}, {"长度", "40"}});
        tcs::classify(revision("LJ003"), "C300", {{"规格", "M6"}});
    }

    // FD001 holds LJ001 and LJ002; LJ001 holds LJ003.
    void structure(const std::string &top_id, const std::string &top_type, const std::vector<std::string> &children) {
        // The parts are shared by every top a test builds, so they are made only on the first
        // call. The top itself is made each time and needs an id not used before.
        for (const char *id : {"LJ001", "LJ002", "LJ003"})
            if (!tcs::find_object(id)) item("PQ3_LJT", id, "part");
        // LJ001 gets its child only once; a repeated call finds the view by its name and skips
        // this.
        if (!tcs::find_object("LJ001-view")) add_structure("LJ001", {"LJ003"});
        item(top_type, top_id, "assembly");
        add_structure(top_id, children);
    }

    // The view hangs on the item and its view revision on revision A, so both must exist before
    // this is called. The lines are added to the view revision and name the child items, not their
    // revisions.
    void add_structure(const std::string &id, const std::vector<std::string> &children) {
        tag_t view = tcs::create_bom_view(tcs::find_object(id), "PSBOMView", id + "-view");
        tag_t bvr = tcs::create_bom_view_revision(view, revision(id), "PSBOMViewRevision", id + "/A-bom");
        for (const std::string &child : children) tcs::add_bom_line(bvr, {tcs::find_object(child), "1", "10", ""});
    }

    // The status starts at -1 so that a save that never ran cannot pass for ITK_ok. Each call
    // replaces the console of the one before.
    int save(const std::string &top_id) {
        int status = -1;
        console = console_of([&] { status = tcs::save_bom_window_as_client(revision(top_id)); });
        return status;
    }

    std::string console;
};

// LJ001 gives two attributes, LJ002 none, and LJ003, one level further down, gives M6. The
// attribute index starts again at 0 for each part.
TEST_F(BomSave, TheClassifiedLinesBelowTheTopAreReportedDeepDownAndTheTopNever) {
    EXPECT_EQ(save("FD001"), ITK_ok);
    EXPECT_EQ(console, OPENING + type_test("PQ3_ZPTRevision", true) +
                           "BOM TOP LINE CLASS ID = C100 | NAME = 支架 \n"
                           "attr[0] name = 规格 | value =M8 \n"
                           "attr[1] name = 长度 | value =40 \n"
                           "attr[0] name = 规格 | value =M6 \n" +
                           CLOSING);
}

// Tracing is switched on after the structure is built, so the counts cover the save alone. The
// zero count shows that the report ends before any classification is looked up.
TEST_F(BomSave, ATopOfAnotherTypeStopsAfterTheTypeTests) {
    structure("GY001", "PQ3_GYT", {"LJ001"});
    tcs::set_tracing(true);
    EXPECT_EQ(save("GY001"), ITK_ok);
    EXPECT_EQ(console, OPENING + type_test("PQ3_ZPTRevision", false) + type_test("PQ3_LJTRevision", false) +
                           "类型不匹配 ：PQ3_ZPTRevision ，PQ3_LJTRevision\n ");
    EXPECT_EQ(tcs::trace_count("PREF_ask_char_values"), 1u) << "the preference is read on every save";
    EXPECT_EQ(tcs::trace_count("ICS_ask_classification_object"), 0u);
}

// FD002 is of PQ3_LJT itself, so the first type test fails and the second passes. It was never
// classified, which is where the report then ends.
TEST_F(BomSave, ASubtypeOfTheSecondTypePasses) {
    structure("FD002", "PQ3_LJT", {"LJ002"});
    EXPECT_EQ(save("FD002"), ITK_ok);
    EXPECT_EQ(console, OPENING + type_test("PQ3_ZPTRevision", false) + type_test("PQ3_LJTRevision", true) +
                           "顶层对象没有发送到分类\n");
}

// The comparison is case-sensitive and needs both letters: "FC" alone passes, "F" and "fd001" do
// not. None of these tops is classified, so a passing id shows by reaching the classification
// message.
TEST_F(BomSave, TheTopsIdMustBeginWithFDOrFC) {
    const struct {
        const char *id;
        bool passes;
    } cases[] = {{"FX001", false}, {"FC", true}, {"F", false}, {"fd001", false}, {"FD9", true}};
    for (const auto &c : cases) {
        structure(c.id, "PQ3_ZPTSub", {"LJ002"});
        EXPECT_EQ(save(c.id), ITK_ok);
        // Cuts the console after the answer of the type test, leaving only what the id test led
        // to. The question line above does not match, as it lacks the 类 before 及其子类.
        std::string after_type = console.substr(console.find("是PQ3_ZPTRevision类及其子类\n") +
                                                std::string("是PQ3_ZPTRevision类及其子类\n").size());
        EXPECT_EQ(after_type, c.passes ? "顶层对象没有发送到分类\n" : "ID 不匹配 ：FD ，FC \n ") << c.id;
    }
}

// The only entry is for FC, so nothing matches the top FD001. The four calls are one each for
// FD001, LJ001, LJ002 and LJ003: the expansion does not depend on a match.
TEST_F(BomSave, TheWholeStructureIsExpandedOnceTheTopPassesAlsoWithoutAMatchingEntry) {
    tcs::define_preference("PQsortmapping", tcs::Scope::site, {"FC&支架&C100/a:螺栓:C200:b"});
    tcs::set_tracing(true);
    EXPECT_EQ(save("FD001"), ITK_ok);
    EXPECT_EQ(tcs::trace_count("BOM_line_ask_all_child_lines"), 4u);
    EXPECT_EQ(console.find("attr["), std::string::npos);
    EXPECT_NE(console.find(CLOSING), std::string::npos);
}

TEST_F(BomSave, FailedCallsAreReportedUnderTheirUnitsAndTheReportGoesOn) {
    // The first lookup is the top's, so the second fails for LJ001. Its M8 is lost, but its child
    // LJ003 is still reported.
    tcs::arm_fault("ICS_ask_classification_object", 2, 515009);  // LJ001, the first line below the top
    EXPECT_EQ(save("FD001"), ITK_ok);
    EXPECT_TRUE(
        dntest::reports(console, " ifail = ICS_ask_classification_object(revisions[i], &ico)\n", 515009, "pq_custom"));
    EXPECT_EQ(console.find("value =M8"), std::string::npos);
    EXPECT_NE(console.find("attr[0] name = 规格 | value =M6 \n"), std::string::npos);

    // The count runs from the arming, so this hits the first type test of the second save. The
    // failed lookup counts as no match and the second type is tried, which FD001 is not.
    tcs::arm_fault("TCTYPE_find_type", 1, 515009);
    EXPECT_EQ(save("FD001"), ITK_ok);
    EXPECT_TRUE(
        dntest::reports(console, " ifail = TCTYPE_find_type(type_name, \"\", &named_type)\n", 515009, "talvik_util"));
    EXPECT_NE(console.find("没有找到PQ3_ZPTRevision类\n"), std::string::npos);
    EXPECT_NE(console.find(type_test("PQ3_LJTRevision", false)), std::string::npos);
}

}  // namespace
