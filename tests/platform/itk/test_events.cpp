// The host hears of every change as it is made: a property written (with
// the value before and after), its save or its drop, locks, errors stored,
// system-log lines and the API calls themselves.
#include <gtest/gtest.h>

#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tcserver/host.hpp>

namespace {

using Kind = tcs::Event::Kind;

// Checks which events reach the host when locks, writes, saves, refreshes, errors and log lines
// happen. SetUp installs a listener that sorts events as they arrive: API calls go to calls by
// function name, the rest go to events whole. The tests then make ITK calls and compare the two
// lists, through kinds() where the order matters. The listener captures the fixture, so TearDown
// replaces it with an empty one before the fixture dies.
class Events : public testing::Test {
protected:
    void SetUp() override {
        tcs::reset();
        form = tcs::create_object("Form", "F1");
        tcs::put_property(form, "sig1", tcs::text_value("old"));
        // The form and its first value are made before this, so neither is in the lists.
        tcs::set_event_listener([this](const tcs::Event &e) {
            if (e.kind != Kind::call)
                events.push_back(e);
            else
                calls.push_back(e.function + (e.code ? "!" : ""));
        });
    }
    void TearDown() override { tcs::set_event_listener({}); }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const tcs::Event &e : events) out.push_back(e.kind);
        return out;
    }
    tag_t form = NULLTAG;
    std::vector<tcs::Event> events;
    std::vector<std::string> calls;
};

TEST_F(Events, AWriteIsHeardWithItsValuesThenItsSaveOrItsDrop) {
    ASSERT_EQ(AOM_lock(form), ITK_ok);
    ASSERT_EQ(AOM_set_value_string(form, "sig1", "first"), ITK_ok);
    ASSERT_EQ(AOM_set_value_string(form, "sig1", "second"), ITK_ok);
    ASSERT_EQ(AOM_save(form), ITK_ok);
    ASSERT_EQ(AOM_set_value_string(form, "sig1", "dropped"), ITK_ok);
    ASSERT_EQ(AOM_refresh(form, false), ITK_ok);
    // The two writes stay two events. The save keeps the lock, so the third write needs no new
    // AOM_lock, and the refresh reports the drop before the release.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::lock_taken, Kind::property_set, Kind::property_set, Kind::object_saved,
                                          Kind::property_set, Kind::changes_dropped, Kind::lock_released}));
    EXPECT_EQ(std::get<std::string>(events[1].before->items[0]), "old");
    EXPECT_EQ(std::get<std::string>(events[1].after->items[0]), "first");
    EXPECT_EQ(std::get<std::string>(events[2].before->items[0]), "first") << "the unsaved value is what readers saw";
    EXPECT_EQ(events[1].object, form);
    EXPECT_EQ(events[1].name, "sig1");
    EXPECT_EQ(calls, (std::vector<std::string>{"AOM_lock", "AOM_set_value_string", "AOM_set_value_string", "AOM_save",
                                               "AOM_set_value_string", "AOM_refresh"}));
}

TEST_F(Events, ARefusedWriteIsHeardAsItsErrorOnly) {
    EXPECT_EQ(AOM_set_value_string(form, "sig1", "new"), tcs::err::not_locked);
    tcs::arm_fault("AOM_lock", 1, 515001);
    EXPECT_EQ(AOM_lock(form), 515001);
    // A refused call leaves one error_stored and neither property_set nor lock_taken.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::error_stored, Kind::error_stored}));
    EXPECT_EQ(events[0].code, tcs::err::not_locked);
    EXPECT_EQ(calls.back(), "AOM_lock!") << "an injected failure is marked on its call";
}

TEST_F(Events, ErrorsAndSystemLogLinesAreHeardWithTheirTexts) {
    tcs::define_error_text(919001, "无法连接 %1$");
    EMH_store_error_s1(EMH_severity_error, 919001, "ERPDB");
    TC_write_syslog("line %d of %s\n", 2, "the log");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 919001);
    // The listener gets the finished text, with %1$ already replaced by "ERPDB".
    EXPECT_EQ(events[0].text, "无法连接 ERPDB");
    EXPECT_EQ(events[1].kind, Kind::syslog_line);
    EXPECT_EQ(events[1].text, "line 2 of the log\n");
}

}  // namespace
