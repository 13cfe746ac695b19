// The tooling lists copied into the master form: numbered slots cleared then
// filled, the list property, slots past the form's last one reported, each
// write locked and saved, the form released, and the two lists apart.
#include "dn_site.hpp"

namespace {

// Every slot and both lists start as "old", which tells a cleared slot, an empty text, from one
// never written. The form has 8 slots for one list and 12 for the other.
class ToolingLists : public dntest::DnSite {
protected:
    void SetUp() override {
        DnSite::SetUp();
        process = revision_of(item("PQ3_GYT", "GYT001", "stamping"));
        form = tcs::create_object("ItemRevision Master", "GYT001/A-master");
        for (int i = 1; i <= 8; ++i) tcs::put_property(form, "pq3_mjt" + std::to_string(i), tcs::text_value("old"));
        for (int i = 1; i <= 12; ++i) tcs::put_property(form, "pq3_jjt" + std::to_string(i), tcs::text_value("old"));
        tcs::put_property(form, "pq3_mjt", tcs::text_list_value({"old"}));
        tcs::put_property(form, "pq3_jjt", tcs::text_list_value({"old"}));
        // This relation ties the form to the revision; the last test leaves it out and no write
        // takes place.
        tcs::add_relation(process, "IMAN_master_form", form);
        // Ten tools are more than the 8 slots of the first list and fewer than the 12 of the
        // second, so one set covers both overflow and leftover slots.
        for (int i = 1; i <= 10; ++i) tools.push_back(tcs::create_item("PQ3_MJ", "MJ" + std::to_string(i), "die"));
    }

    // Items made here have a single revision, so the first is the one wanted.
    tag_t revision_of(tag_t made) { return tcs::revisions_of(made)[0]; }

    // Sets the first count tools on the revision as a client does, so that the post action runs.
    // The count must not exceed the ten tools made in SetUp.
    int set(const char *property, std::size_t count) {
        std::vector<tag_t> values(tools.begin(), tools.begin() + static_cast<long>(count));
        int status = -1;
        console =
            console_of([&] { status = tcs::set_property_as_client(process, property, tcs::tag_list_value(values)); });
        return status;
    }

    // The marker stands for a property that is missing or holds no value, to keep it apart from a
    // slot cleared to an empty text.
    std::string slot(const std::string &name) {
        auto value = tcs::stored_property(form, name);
        return value && !value->items.empty() ? std::get<std::string>(value->items[0]) : "<none>";
    }
    // Reads the value without testing for it, so it suits only a property the form has; SetUp
    // stores both lists.
    std::vector<std::string> list(const std::string &name) {
        std::vector<std::string> texts;
        std::optional<tcs::Value> value = tcs::stored_property(form, name);
        for (const tcs::Scalar &item : value->items) texts.push_back(std::get<std::string>(item));
        return texts;
    }
    // The display strings expected of the first tools, id and name joined: "MJ1-die" and so on.
    std::vector<std::string> names(std::size_t count) {
        std::vector<std::string> texts;
        for (std::size_t i = 1; i <= count; ++i) texts.push_back("MJ" + std::to_string(i) + "-die");
        return texts;
    }

    tag_t process = NULLTAG, form = NULLTAG;
    std::vector<tag_t> tools;
    std::string console;
};

// With no tools only the clearing is left. A slot ends as an empty text, the list as a list
// without entries.
TEST_F(ToolingLists, AnEmptyListClearsEverySlotAndTheList) {
    EXPECT_EQ(set("PQ3_MUJT", 0), ITK_ok);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(slot("pq3_mjt" + std::to_string(i)), "") << i;
    EXPECT_TRUE(list("pq3_mjt").empty());
    EXPECT_EQ(console, "set prop \n");
}

// Slots 4 to 8 held "old" before, so their empty text comes from the clearing that precedes the
// filling.
TEST_F(ToolingLists, ThreeToolsFillThreeSlotsInOrderAndTheList) {
    tcs::set_tracing(true);
    EXPECT_EQ(set("PQ3_MUJT", 3), ITK_ok);
    EXPECT_EQ(slot("pq3_mjt1"), "MJ1-die");
    EXPECT_EQ(slot("pq3_mjt3"), "MJ3-die");
    for (int i = 4; i <= 8; ++i) EXPECT_EQ(slot("pq3_mjt" + std::to_string(i)), "") << i;
    EXPECT_EQ(list("pq3_mjt"), names(3));
    // Locked and saved once per write: eight clears, three fills, the list.
    EXPECT_EQ(tcs::trace_count("AOM_set_value_string"), 11u);
    EXPECT_EQ(tcs::trace_count("AOM_lock"), 12u);
    EXPECT_EQ(tcs::trace_count("AOM_save"), 12u);
    // One refresh serves the whole run, unlike the lock and the save, and the form must not stay
    // locked.
    EXPECT_EQ(tcs::trace_count("AOM_refresh"), 1u);
    EXPECT_FALSE(tcs::is_locked(form));
}

// The form has no pq3_mjt9 or pq3_mjt10, so those two writes fail with 515002 and are reported.
// The clearing stops at slot 8 and adds no failure. The list property has no such limit and takes
// all ten names.
TEST_F(ToolingLists, SlotsPastTheFormsLastAreReportedAndTheListTakesAll) {
    EXPECT_EQ(set("PQ3_MUJT", 10), ITK_ok);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(slot("pq3_mjt" + std::to_string(i)), "MJ" + std::to_string(i) + "-die");
    std::string failed = " ifail = AOM_set_value_string(form, prop_name, value)\n  returns [515002]\n";
    std::size_t first = console.find(failed);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(console.find(failed, first + 1), std::string::npos);
    EXPECT_EQ(console.find(failed, console.find(failed, first + 1) + 1), std::string::npos) << "exactly two";
    EXPECT_TRUE(
        dntest::reports(console, " ifail = AOM_set_value_string(form, prop_name, value)\n", 515002, "pq_custom"));
    EXPECT_EQ(list("pq3_mjt"), names(10));
}

// Slots 11 and 12 go from "old" to empty, so the clearing covers all twelve. With room for every
// tool no call fails.
TEST_F(ToolingLists, TenFixturesFillTenOfTwelveSlots) {
    EXPECT_EQ(set("PQ3_JIANJT", 10), ITK_ok);
    EXPECT_EQ(slot("pq3_jjt10"), "MJ10-die");
    EXPECT_EQ(slot("pq3_jjt11"), "");
    EXPECT_EQ(slot("pq3_jjt12"), "");
    EXPECT_EQ(list("pq3_jjt"), names(10));
    EXPECT_EQ(console.find("returns ["), std::string::npos);
}

// Checked in both directions: the first list leaves all twelve fixture slots at "old", and the
// second leaves the names the first has written.
TEST_F(ToolingLists, EachListLeavesTheOthersPropertiesAlone) {
    EXPECT_EQ(set("PQ3_MUJT", 2), ITK_ok);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(slot("pq3_jjt" + std::to_string(i)), "old");
    EXPECT_EQ(list("pq3_jjt"), std::vector<std::string>{"old"});
    EXPECT_EQ(set("PQ3_JIANJT", 1), ITK_ok);
    EXPECT_EQ(slot("pq3_mjt2"), "MJ2-die");
    EXPECT_EQ(list("pq3_mjt"), names(2));
}

TEST_F(ToolingLists, AFailedWriteIsReportedAndTheRestGoesOn) {
    // The clears come first, so the second save is the one that clears slot 2. The later writes
    // still go through, and the form is unlocked in spite of the failure.
    tcs::arm_fault("AOM_save", 2, 515009);
    EXPECT_EQ(set("PQ3_MUJT", 3), ITK_ok);
    EXPECT_TRUE(dntest::reports(console, " ifail = AOM_save(form)\n", 515009, "pq_custom"));
    EXPECT_EQ(slot("pq3_mjt3"), "MJ3-die");
    EXPECT_EQ(list("pq3_mjt"), names(3));
    EXPECT_FALSE(tcs::is_locked(form));
}

// The second read is that of MJ2. Its place is kept as an empty text, so MJ3 stays third in the
// list and does not move up.
TEST_F(ToolingLists, AnUnreadableDisplayStringLeavesItsSlotEmpty) {
    tcs::arm_fault("AOM_ask_value_string", 2, 515009);
    EXPECT_EQ(set("PQ3_MUJT", 3), ITK_ok);
    EXPECT_EQ(slot("pq3_mjt2"), "");
    EXPECT_EQ(list("pq3_mjt"), (std::vector<std::string>{"MJ1-die", "", "MJ3-die"}));
}

// GYT002 has no form related to it, so the action prints its opening line and writes nothing. The
// missing form is not reported as an error.
TEST_F(ToolingLists, ARevisionWithoutAMasterFormIsLeftAlone) {
    process = revision_of(item("PQ3_GYT", "GYT002", "no form"));
    tcs::set_tracing(true);
    EXPECT_EQ(set("PQ3_MUJT", 3), ITK_ok);
    EXPECT_EQ(tcs::trace_count("AOM_set_value_string"), 0u);
    EXPECT_EQ(console, "set prop \n");
}

}  // namespace
