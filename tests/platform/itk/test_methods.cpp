// Methods and what the server sends them: a type's methods and those a site
// withholds, post-actions of ITEM_create, BOMWindow_save and property sets
// with their message arguments, a refused creation taken back, a runtime
// property answered by its method; saved queries and classification.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

#include <bom/bom.h>
#include <ics/ics.h>
#include <qry/qry.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/item.h>
#include <tccore/method.h>
#include <tcserver/host.hpp>

namespace {

// What the actions below saw, for the tests to read.
struct Seen {
    int calls = 0;
    std::string item_id, type_name;
    tag_t item = NULLTAG, object = NULLTAG, prop_tag = NULLTAG, owner = NULLTAG, window = NULLTAG;
    std::vector<tag_t> tags;
    date_t date{};
    int status = ITK_ok;  // what the action returns
};
// The actions are plain functions passed by pointer and cannot capture a fixture, so they report
// here. SetUp puts a fresh Seen in place, which also sets status back to ITK_ok.
Seen seen;

// Takes the arguments in message order: item id, a string not kept, type name, another string not
// kept, then a pointer to the new item's tag. The unused ones must still be read with va_arg,
// since that is what moves the list on. The tag is read through the pointer, so the item must
// exist by the time this runs.
int on_create(METHOD_message_t *message, va_list args) {
    ++seen.calls;
    seen.item_id = va_arg(args, const char *);
    va_arg(args, const char *);
    seen.type_name = va_arg(args, const char *);
    va_arg(args, const char *);
    seen.item = *va_arg(args, tag_t *);
    return seen.status;
}

// Reads the property tag, the count and the array in that order. The tags are copied, so the tests
// need not rely on the array after the call. The owner is asked from the property tag, which lets
// a test compare it with the message's object_tag.
int on_tags(METHOD_message_t *message, va_list args) {
    ++seen.calls;
    seen.object = message->object_tag;
    seen.prop_tag = va_arg(args, tag_t);
    int count = va_arg(args, int);
    const tag_t *values = va_arg(args, const tag_t *);
    seen.tags.assign(values, values + count);
    PROP_ask_owning_object(seen.prop_tag, &seen.owner);
    return seen.status;
}

int on_date(METHOD_message_t *message, va_list args) {
    ++seen.calls;
    va_arg(args, tag_t);
    // The date_t comes by value, as a whole structure, not as a pointer.
    seen.date = va_arg(args, date_t);
    return seen.status;
}

int on_save(METHOD_message_t *message, va_list args) {
    ++seen.calls;
    // Just the tag is kept. The window is closed again before the test looks, so the test compares
    // it with NULLTAG and no more.
    seen.window = va_arg(args, tag_t);
    return seen.status;
}

// Answers "speed" whatever property is asked. The value is a MEM_alloc block that passes to the
// asker, who frees it with MEM_free; its 6 bytes are five letters and the closing null.
int runtime_value(METHOD_message_t *message, va_list args) {
    ++seen.calls;
    va_arg(args, tag_t);
    char **value = va_arg(args, char **);
    *value = static_cast<char *>(MEM_alloc(6));
    std::strcpy(*value, "speed");
    return ITK_ok;
}

class Methods : public ::testing::Test {
protected:
    void SetUp() override {
        tcs::reset();
        seen = Seen();
        // Project and ProjectRevision let the tests show that a method of Item also serves a
        // subtype.
        tcs::define_type("Project", "Item", "");
        tcs::define_type("ProjectRevision", "ItemRevision", "");
        tcs::define_type("Process", "ItemRevision", "");
        // dies takes lists of tags and checked a single date, so the two are set through different
        // messages.
        tcs::declare_type_property("Process", "dies", tcs::Kind::tag, true);
        tcs::declare_type_property("Process", "checked", tcs::Kind::date, false);
    }
    void TearDown() override {
        // Counted before the reset, while the test's own blocks still stand. A test must therefore
        // free what the API handed it, or it fails here.
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        tcs::reset();
    }

    // Adds a post-action to a method of the type. A missing method is reported as ITK_ok with id
    // 0, so the status alone is not enough and the id is checked as well. The function returns
    // void because the ASSERT macros require that.
    void add(const char *type, const char *message, METHOD_function_t action) {
        METHOD_id_t method{0};
        ASSERT_EQ(METHOD_find_method(type, message, &method), ITK_ok);
        ASSERT_NE(method.id, 0);
        ASSERT_EQ(METHOD_add_action(method, METHOD_post_action_type, action, nullptr), ITK_ok);
    }
    // As add(), but for the method of a single property, so writes to other properties do not run
    // the action.
    void add_on_property(const char *type, const char *prop, const char *message, METHOD_function_t action) {
        METHOD_id_t method{0};
        ASSERT_EQ(METHOD_find_prop_method(type, prop, message, &method), ITK_ok);
        ASSERT_NE(method.id, 0);
        ASSERT_EQ(METHOD_add_action(method, METHOD_post_action_type, action, nullptr), ITK_ok);
    }
    // Makes item P1 and returns its revision A, of type Process. The id is fixed, so a test calls
    // this once; the item itself can be found again as "P1".
    tag_t process() {
        tag_t item = tcs::create_item("Item", "P1", "stamping");
        return tcs::create_revision(item, "Process", "A", "stamping");
    }
};

TEST_F(Methods, ATypeHasItsMessagesUnlessTheSiteWithholdsThem) {
    struct Case {
        const char *type, *message;
        bool withhold, found;
    } cases[] = {
        {"Item", "ITEM_create", false, true},         {"Project", "ITEM_create", false, true},
        {"Project", "ITEM_create", true, false},      {"BOMWindow", "BOMWindow_save", false, true},
        {"BOMWindow", "BOMWindow_save", true, false}, {"Dataset", "ITEM_create", false, false},
    };
    for (const Case &c : cases) {
        // The reset undoes the withholding of the case before, and takes Project with it, so the
        // type is defined again. Without it, a method withheld in one case could stay missing in
        // later ones.
        tcs::reset();
        tcs::define_type("Project", "Item", "");
        // The empty property name means a method of the type itself.
        if (c.withhold) tcs::withhold_method(c.type, "", c.message);
        // Starts at -1, so an id of 0 can only have been written by the call. Dataset, which is no
        // Item, gets that 0 together with ITK_ok.
        METHOD_id_t method{-1};
        EXPECT_EQ(METHOD_find_method(c.type, c.message, &method), ITK_ok) << c.type;
        EXPECT_EQ(method.id != 0, c.found) << c.type << " " << c.message;
    }
}

TEST_F(Methods, AnUnknownTypeIsAnErrorAndAnInjectedFaultFindsNothing) {
    METHOD_id_t method{-1};
    EXPECT_EQ(METHOD_find_method("NoSuchType", "ITEM_create", &method), tcs::err::not_found);
    EXPECT_EQ(method.id, 0);
    // The fault strikes the first call only: the same call below, made after the method is
    // withheld, returns ITK_ok. Both leave the id at 0, so the status is what tells a failure from
    // a method that is not there.
    tcs::arm_fault("METHOD_find_prop_method", 1, 515009);
    EXPECT_EQ(METHOD_find_prop_method("Process", "dies", "PROP_set_value_tags", &method), 515009);
    EXPECT_EQ(method.id, 0);
    tcs::withhold_method("Process", "dies", "PROP_set_value_tags");
    EXPECT_EQ(METHOD_find_prop_method("Process", "dies", "PROP_set_value_tags", &method), ITK_ok);
    EXPECT_EQ(method.id, 0);
}

TEST_F(Methods, ItemCreateRunsThePostActionOfItemForASubtypeWithTheMessagesArguments) {
    // The action is added to Item while the item created is a Project, so it runs only if the
    // subtype uses its parent's method.
    add("Item", "ITEM_create", on_create);
    tag_t item = NULLTAG, revision = NULLTAG;
    ASSERT_EQ(ITEM_create_item("X1", "first", "Project", "A", &item, &revision), ITK_ok);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.item_id, "X1");
    EXPECT_EQ(seen.type_name, "Project");
    EXPECT_EQ(seen.item, item);
    // The caller names only Project; the revision's type follows from it.
    EXPECT_EQ(tcs::type_name_of(revision), "ProjectRevision");
    EXPECT_EQ(tcs::find_object("X1/A"), revision);
}

TEST_F(Methods, ARefusedCreationLeavesNothingBehind) {
    add("Item", "ITEM_create", on_create);
    // The post-action runs when the item is already made, so its 48005 must both become the result
    // of the creation and cause the item and its revision to be removed.
    seen.status = 48005;
    tag_t item = NULLTAG;
    tcs::ItemCreation creation{"Project", "X2", "second", "A", {{"codes", tcs::text_list_value({"K1"})}}};
    EXPECT_EQ(tcs::create_item_as_client(creation, &item), 48005);
    EXPECT_EQ(item, NULLTAG);
    EXPECT_EQ(tcs::find_object("X2"), NULLTAG);
    EXPECT_EQ(tcs::find_object("X2/A"), NULLTAG);
    // Looks by type as well, which would catch an item left behind under some other name.
    for (tag_t object : tcs::all_objects()) EXPECT_NE(tcs::type_name_of(object), "Project");
    seen.status = ITK_ok;
    EXPECT_EQ(tcs::create_item_as_client(creation, &item), ITK_ok) << "the id is free again";
    // The same creation succeeds once and then meets its own X2, which shows that the success
    // before it was a real one.
    EXPECT_EQ(tcs::create_item_as_client(creation, &item), tcs::err::duplicate_item_id);
}

TEST_F(Methods, SettingTagsRunsThePropertysPostActionWithItsTagCountAndValues) {
    add_on_property("Process", "dies", "PROP_set_value_tags", on_tags);
    tag_t rev = process();
    tag_t die = tcs::create_item("Item", "D1", "die");
    // The same die is given twice on purpose: the action and the stored value must both keep two
    // entries, not one.
    EXPECT_EQ(tcs::set_property_as_client(rev, "dies", tcs::tag_list_value({die, die})), ITK_ok);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.object, rev);
    EXPECT_EQ(seen.owner, rev);
    EXPECT_EQ(seen.tags, (std::vector<tag_t>{die, die}));
    EXPECT_EQ(tcs::stored_property(rev, "dies")->items.size(), 2u);
    // The test takes no lock itself, and the client's set must leave none behind.
    EXPECT_FALSE(tcs::is_locked(rev));
}

TEST_F(Methods, AFailingPostActionFailsTheSetAndTheValueIsNotSaved) {
    add_on_property("Process", "dies", "PROP_set_value_tags", on_tags);
    seen.status = 515009;
    tag_t rev = process();
    EXPECT_EQ(tcs::set_property_as_client(rev, "dies", tcs::tag_list_value({rev})), 515009);
    // The property is still there with an empty list, which is why the result can be used without
    // a test for null.
    EXPECT_TRUE(tcs::stored_property(rev, "dies")->items.empty());
    // The refused value must not linger as an unsaved change either, where the session would still
    // read it.
    EXPECT_FALSE(tcs::unsaved_property(rev, "dies"));
    EXPECT_FALSE(tcs::is_locked(rev));
}

TEST_F(Methods, SettingADateRunsTheDatePostActionAndOnlyThatProperty) {
    add_on_property("Process", "checked", "PROP_set_value_date", on_date);
    tag_t rev = process();
    date_t date{};
    tcs::parse_date("2026-03-05 10:00:00", date);
    EXPECT_EQ(tcs::set_property_as_client(rev, "checked", tcs::date_value(date)), ITK_ok);
    EXPECT_EQ(tcs::format_date(seen.date), "2026-03-05 10:00:00");
    // Setting dies must not run the action of checked, so the count stays at 1. An empty list is a
    // valid value here.
    EXPECT_EQ(tcs::set_property_as_client(rev, "dies", tcs::tag_list_value({})), ITK_ok);
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(Methods, ARuntimePropertyIsAnsweredByItsMethodForEveryPropertyOfTheType) {
    METHOD_id_t method{0};
    // An empty property name registers the method for the whole type. That is why "feed" and
    // "anything", declared nowhere in the set-up, both answer "speed".
    ASSERT_EQ(METHOD_register_prop_method("Process", "", "PROP_ask_value_string", runtime_value, nullptr, &method),
              ITK_ok);
    tag_t rev = process();
    std::optional<std::string> value;
    EXPECT_EQ(tcs::ask_property_as_client(rev, "feed", value), ITK_ok);
    EXPECT_EQ(value, "speed");
    char *text = nullptr;
    EXPECT_EQ(AOM_ask_value_string(rev, "anything", &text), ITK_ok);
    EXPECT_STREQ(text, "speed");
    MEM_free(text);
    // One call came from the client's question and one from AOM_ask_value_string, so both ways
    // reach the method.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(METHOD_register_prop_method("NoSuchType", "", "PROP_ask_value_string", runtime_value, nullptr, &method),
              tcs::err::not_found);
}

TEST_F(Methods, SavingAWindowRunsTheSavePostActionWithTheWindowAndClosesIt) {
    add("BOMWindow", "BOMWindow_save", on_save);
    tag_t rev = process();
    // The view belongs to the item and the view revision to the item's revision. The save is asked
    // for the revision; asked for the item P1, it fails with bad_call.
    tag_t view = tcs::create_bom_view(tcs::find_object("P1"), "PSBOMView", "P1-view");
    tcs::create_bom_view_revision(view, rev, "PSBOMViewRevision", "P1/A-bom");
    EXPECT_EQ(tcs::save_bom_window_as_client(rev), ITK_ok);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_NE(seen.window, NULLTAG);
    // The client opens the window for the save and must close it afterwards.
    EXPECT_TRUE(tcs::open_bom_windows().empty());
    EXPECT_EQ(tcs::save_bom_window_as_client(tcs::find_object("P1")), tcs::err::bad_call) << "no structure";
}

class Queries : public ::testing::Test {
protected:
    void SetUp() override {
        tcs::reset();
        tcs::define_type("Project", "Item", "");
        // The entry "code" searches the property codes of Project objects.
        tcs::define_query("by code", "code", "codes", "Project");
        a = tcs::create_item("Project", "A", "a");
        tcs::put_property(a, "codes", tcs::text_list_value({"K1", "K2"}));
        b = tcs::create_item("Project", "B", "b");
        // B holds a single text where A holds a list, so the search must handle both forms.
        tcs::put_property(b, "codes", tcs::text_value("K2"));
        // C holds K2 too but is a plain Item, so it must not be among the hits.
        tag_t other = tcs::create_item("Item", "C", "c");
        tcs::put_property(other, "codes", tcs::text_list_value({"K2"}));
    }
    void TearDown() override {
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        tcs::reset();
    }
    // Runs the query with one entry and returns the status, with the result in hits. The hits are
    // copied before the status is looked at, so a failed QRY_execute must still set the count to
    // 0.
    int run(const char *entry, const char *value, std::vector<tag_t> &hits) {
        tag_t query = NULLTAG;
        EXPECT_EQ(QRY_find("by code", &query), ITK_ok);
        // QRY_execute takes char pointers that are not const, so it gets writable copies.
        std::string e = entry, v = value;
        char *entries[] = {&e[0]};
        char *values[] = {&v[0]};
        int count = -1;
        tag_t *found = nullptr;
        int status = QRY_execute(query, 1, entries, values, &count, &found);
        hits.assign(found, found + count);
        MEM_free(found);
        return status;
    }
    tag_t a = NULLTAG, b = NULLTAG;
};

TEST_F(Queries, FindsTheObjectsOfItsTypeHoldingTheValueInMadeOrder) {
    std::vector<tag_t> hits;
    EXPECT_EQ(run("code", "K2", hits), ITK_ok);
    EXPECT_EQ(hits, (std::vector<tag_t>{a, b}));
    EXPECT_EQ(run("code", "K1", hits), ITK_ok);
    EXPECT_EQ(hits, (std::vector<tag_t>{a}));
    EXPECT_EQ(run("code", "K", hits), ITK_ok);
    EXPECT_TRUE(hits.empty()) << "a value matches whole";
}

TEST_F(Queries, AnUnknownQueryIsNoneAndAnEntryNotItsOwnFails) {
    // Starts at 1, so NULLTAG must have been written by the call. An unknown query is no error.
    tag_t query = 1;
    EXPECT_EQ(QRY_find("no such query", &query), ITK_ok);
    EXPECT_EQ(query, NULLTAG);
    std::vector<tag_t> hits;
    // The query's one entry is "code", so "name" fails although K2 is a stored value.
    EXPECT_EQ(run("name", "K2", hits), tcs::err::not_found);
    EXPECT_TRUE(hits.empty());
}

TEST(Classification, AnObjectsClassAndAttributesInOrderAndNoneForAnUnclassifiedOne) {
    tcs::reset();
    tag_t item = tcs::create_item("Item", "FD1", "bracket");
    tag_t other = tcs::create_item("Item", "FD2", "plain");
    tcs::define_classification_class("C100", "Bracket");
    tcs::classify(item, "C100", {{"length", "10"}, {"material", "Q235"}});

    tag_t ico = NULLTAG, cls = NULLTAG;
    // The way goes from the item to its classification object, and from that to the class and to
    // the attributes.
    ASSERT_EQ(ICS_ask_classification_object(item, &ico), ITK_ok);
    ASSERT_EQ(ICS_ask_class_of_classification_obj(ico, &cls), ITK_ok);
    char *id = nullptr, *name = nullptr;
    ASSERT_EQ(ICS_ask_id_name(cls, &id, &name), ITK_ok);
    EXPECT_STREQ(id, "C100");
    EXPECT_STREQ(name, "Bracket");
    int count = 0;
    char **names = nullptr, **values = nullptr;
    ASSERT_EQ(ICS_ask_attributes_of_classification_obj(ico, &count, &names, &values), ITK_ok);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "material");
    EXPECT_STREQ(values[0], "10");
    // The two string arrays are freed with one MEM_free each and not string by string. The count
    // of 0 at the end shows that this gives everything back.
    for (void *block :
         {static_cast<void *>(id), static_cast<void *>(name), static_cast<void *>(names), static_cast<void *>(values)})
        MEM_free(block);

    ico = 1;
    EXPECT_EQ(ICS_ask_classification_object(other, &ico), ITK_ok);
    EXPECT_EQ(ico, NULLTAG);
    // The item's own tag is passed where a classification object is expected, which is an error,
    // unlike asking for the classification of an unclassified item.
    EXPECT_EQ(ICS_ask_class_of_classification_obj(other, &cls), tcs::err::invalid_tag);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    tcs::reset();
}

}  // namespace
