// Objects of the substitute behave as on a server: a change needs the lock,
// becomes stored only when saved, and a refresh without lock drops it.
#include <gtest/gtest.h>

#include <tccore/aom.h>
#include <sa/sa.h>
#include <tccore/tctype.h>
#include <tcserver/host.hpp>

namespace {

// Checks how property changes, locks, types and fixed-size names behave through the ITK calls. The
// fixture makes a form with a text and a date, and its tests take the form through lock, set, save
// and refresh, reading values back with read(). The type and name tests use no fixture, so they
// reset the host themselves.
class Objects : public testing::Test {
protected:
    void SetUp() override {
        tcs::reset();
        form = tcs::create_object("Form", "F1");
        tcs::put_property(form, "sig1", tcs::text_value("old"));
        tcs::put_property(form, "rq1", tcs::date_value(date_t{2026, 2, 5, 8, 4, 9}));
    }
    std::string read(const char *prop) {
        char *value = nullptr;
        EXPECT_EQ(AOM_ask_value_string(form, prop, &value), ITK_ok);
        // A null value becomes an empty text, so callers cannot tell the two apart.
        std::string out = value ? value : "";
        MEM_free(value);
        return out;
    }
    tag_t form = NULLTAG;
};

TEST_F(Objects, SettingNeedsTheLock) {
    EXPECT_EQ(AOM_set_value_string(form, "sig1", "new"), tcs::err::not_locked);
    EXPECT_EQ(read("sig1"), "old");
    EXPECT_EQ(AOM_save(form), tcs::err::not_locked);
}

TEST_F(Objects, SavedChangeStaysAfterRelease) {
    ASSERT_EQ(AOM_lock(form), ITK_ok);
    ASSERT_EQ(AOM_set_value_string(form, "sig1", "new"), ITK_ok);
    ASSERT_EQ(AOM_save(form), ITK_ok);
    // The save alone keeps the lock; this refresh releases it, and the saved value has to survive
    // that.
    ASSERT_EQ(AOM_refresh(form, false), ITK_ok);
    EXPECT_EQ(read("sig1"), "new");
    EXPECT_FALSE(tcs::is_locked(form));
    EXPECT_FALSE(tcs::unsaved_property(form, "sig1"));
}

TEST_F(Objects, RefreshWithoutLockDropsUnsavedChange) {
    ASSERT_EQ(AOM_lock(form), ITK_ok);
    ASSERT_EQ(AOM_set_value_string(form, "sig1", "new"), ITK_ok);
    EXPECT_EQ(read("sig1"), "new") << "the session sees its own change";
    ASSERT_TRUE(tcs::unsaved_property(form, "sig1"));
    ASSERT_EQ(AOM_refresh(form, false), ITK_ok);
    EXPECT_EQ(read("sig1"), "old");
    EXPECT_FALSE(tcs::is_locked(form));
}

TEST_F(Objects, ValuesKeepTheirKind) {
    // With the lock held, the refusals below can only come from the value type or the missing
    // property.
    ASSERT_EQ(AOM_lock(form), ITK_ok);
    EXPECT_EQ(AOM_set_value_string(form, "rq1", "2026-03-05"), tcs::err::wrong_value_type);
    EXPECT_EQ(AOM_set_value_string(form, "missing", "x"), tcs::err::no_such_property);
    date_t d{};
    EXPECT_EQ(AOM_ask_value_date(form, "sig1", &d), tcs::err::wrong_value_type);
    PROP_value_type_t type;
    char *type_name = nullptr;
    ASSERT_EQ(AOM_ask_value_type(form, "rq1", &type, &type_name), ITK_ok);
    EXPECT_EQ(type, PROP_date);
    MEM_free(type_name);
    // type_name still holds the old address after the free, so the null below shows that a failing
    // call clears its output.
    EXPECT_EQ(AOM_ask_value_string(NULLTAG, "sig1", &type_name), tcs::err::invalid_tag);
    EXPECT_EQ(type_name, nullptr);
}

TEST(Types, ClassNamesComeFromTheTypeOrItsParent) {
    tcs::reset();
    tcs::define_type("BQ2_powderRevision", "ItemRevision", "BQ2_powderRevision");
    // The empty class name makes this type take the class of its parent. Its ancestry reaches
    // ItemRevision over two steps, which the is_type_of check below follows.
    tcs::define_type("BQ2_special", "BQ2_powderRevision", "");
    tag_t rev = tcs::create_object("BQ2_special", "P1/A");
    tag_t type = NULLTAG;
    ASSERT_EQ(TCTYPE_ask_object_type(rev, &type), ITK_ok);
    char class_name[TCTYPE_class_name_size_c + 1];
    ASSERT_EQ(TCTYPE_ask_class_name(type, class_name), ITK_ok);
    EXPECT_STREQ(class_name, "BQ2_powderRevision");
    logical is_revision = false;
    ASSERT_EQ(TCTYPE_is_type_of(type, tcs::find_type("ItemRevision"), &is_revision), ITK_ok);
    EXPECT_TRUE(is_revision);
    tag_t master = NULLTAG;
    ASSERT_EQ(TCTYPE_find_type("ItemRevision Master", nullptr, &master), ITK_ok);
    ASSERT_EQ(TCTYPE_ask_class_name(master, class_name), ITK_ok);
    // The class name here is not the type name, so it cannot be derived from it.
    EXPECT_STREQ(class_name, "ItemVersionMaster");
}

TEST(Names, FixedBuffersNeverSplitADoubleByteCharacter) {
    tcs::reset();
    // 31 letters and one two-byte character make 33 bytes. A plain cut at 32 would keep \xD5
    // without \xC5, so the whole character must go and 31 letters remain.
    std::string long_name(31, 'a');
    long_name += "\xD5\xC5";  // one GBK character across the 32nd and 33rd byte
    tag_t user = tcs::create_user("u1", long_name, {});
    char person[SA_person_name_size_c + 1];
    ASSERT_EQ(SA_ask_user_person_name(user, person), ITK_ok);
    EXPECT_EQ(std::string(person), std::string(31, 'a'));
}

}  // namespace
