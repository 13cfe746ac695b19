// The project dashboard service, started through the process layer with
// the site's dashboard login and read back from the stand-in it started;
// the small bodies that only mark their call.
#include "dn_site.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include <ict/ict_userservice.h>
#include <proc/events.hpp>

#include "environment.hpp"
#include "platform_paths.h"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

const char PASSWORD[] = "s3cr3t!Pw";
const std::string RULE = "========================================================\n";

class Dashboard : public dntest::DnSite {
protected:
    void SetUp() override {
        DnSite::SetUp();
        ASSERT_TRUE(scratch.made());
        fs::create_directories(scratch.file("tc_root/bin"));
        fs::create_directories(scratch.file("temp"));
        fs::copy_file(DASHBOARD_STANDIN, scratch.file("tc_root/bin/PQ_ProjectDashboard.exe"));
        testsupport::set_env("tc_root", scratch.file("tc_root"));
        testsupport::set_env("TEMP", scratch.file("temp"));
        tcs::define_preference(DASHBOARD_LOGIN_PREFERENCE, tcs::Scope::site, {"dashboard", PASSWORD});
        // The listener holds a pointer to this fixture, so it must be taken off again before the
        // fixture goes away; TearDown does that first.
        proc::set_event_listener([this](const proc::StartEvent &e) { starts.push_back(e); });
    }
    // The environment belongs to the whole test process, so both variables are removed here lest
    // later tests see them. The base class comes last, with its memory checks and the server
    // reset.
    void TearDown() override {
        proc::set_event_listener({});
        testsupport::unset_env("tc_root");
        testsupport::unset_env("TEMP");
        DnSite::TearDown();
    }

    // The service is expected to return ITK_ok on every call, also when it starts nothing; the
    // reason is then on the console only.
    std::string call() {
        return console_of([] { EXPECT_EQ(get_proj_msg_service(nullptr), ITK_ok); });
    }

    // The notes the started dashboards leave, once `count` are complete.
    std::vector<std::string> notes(std::size_t count) {
        std::vector<std::string> texts;
        // The service does not wait for the program, so the notes are polled for up to 500 times
        // 20 ms, ten seconds. The list is rebuilt on each try so that no note counts twice. After
        // the last try it returns what it has, so a caller must check the size.
        for (int tries = 0; tries < 500 && texts.size() < count; ++tries) {
            texts.clear();
            for (const auto &entry : fs::directory_iterator(scratch.file("temp"))) {
                std::string text = testsupport::read_file(entry.path().string());
                // The password length is the last line of a note, so a note still being written is
                // not counted.
                if (text.find("password length") != std::string::npos) texts.push_back(text);
            }
            if (texts.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return texts;
    }

    testsupport::ScratchDir scratch{"dn-dashboard"};
    std::vector<proc::StartEvent> starts;
};

// The console shows the command with the password masked, while the start event carries the real
// one. The login must arrive as two separate arguments, and the start must not be a waiting one.
TEST_F(Dashboard, StartsTheProgramUnderTcRootWithTheLoginAsTwoArgumentsAndDoesNotWait) {
    // The installation's bin folder, with the platform's own separator.
    std::string program = scratch.file("tc_root") + PATH_SEPARATOR + "bin" + PATH_SEPARATOR + "PQ_ProjectDashboard.exe";
    std::string console = call();
    EXPECT_EQ(console, "*!Error!*: Log File Not Exist\n\n\"" + program + "\" \"-u=dashboard\" \"-p=******\"\n");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, program);
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"-u=dashboard", std::string("-p=") + PASSWORD}));
    EXPECT_FALSE(starts[0].waited);
    std::vector<std::string> read_back = notes(1);
    ASSERT_EQ(read_back.size(), 1u);
    // The program's own account of its path and arguments, which shows that the password arrived
    // with its full nine characters.
    EXPECT_EQ(read_back[0], "started " + program + "\narguments 2\nuser dashboard\npassword length 9\n");
}

// A second call neither reuses the running dashboard nor is turned away: two events and two notes.
TEST_F(Dashboard, TwoCallsStartTwoDashboards) {
    call();
    call();
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_EQ(notes(2).size(), 2u);
}

// One character and 32 characters both show as six stars, so the console does not give the length
// away.
TEST_F(Dashboard, TheMaskIsTheSameWhateverThePasswordsLength) {
    for (const char *password : {"x", "a much longer dashboard password"}) {
        tcs::define_preference(DASHBOARD_LOGIN_PREFERENCE, tcs::Scope::site, {"dashboard", password});
        std::string console = call();
        EXPECT_NE(console.find("\"-p=******\""), std::string::npos);
        EXPECT_EQ(console.find(std::string("-p=") + password), std::string::npos);
    }
    // Waits for the notes of both started programs before the teardown begins; the result is not
    // needed.
    notes(2);
}

// An unset and an empty tc_root are treated alike, and the variable is tested before the
// preference: its message comes without the log-file line. The preference must hold exactly two
// values, so one and three are both refused.
TEST_F(Dashboard, WithoutTcRootOrTheLoginNothingStarts) {
    testsupport::unset_env("tc_root");
    EXPECT_EQ(call(), "PQ_GetProjMsg: tc_root is not set; the project dashboard is not started\n");
    testsupport::set_env("tc_root", "");
    EXPECT_EQ(call(), "PQ_GetProjMsg: tc_root is not set; the project dashboard is not started\n");
    testsupport::set_env("tc_root", scratch.file("tc_root"));
    for (const std::vector<std::string> &values :
         {std::vector<std::string>{"dashboard"}, std::vector<std::string>{"dashboard", PASSWORD, "extra"}}) {
        tcs::define_preference(DASHBOARD_LOGIN_PREFERENCE, tcs::Scope::site, values);
        EXPECT_EQ(call(),
                  "*!Error!*: Log File Not Exist\n"
                  "PQ_GetProjMsg: the site preference PQ3_Dashboard_Login_Info must hold two values, the "
                  "dashboard user and its password; the project dashboard is not started\n");
    }
    EXPECT_TRUE(starts.empty());
}

// The argument is read once per call, with or without one passed, which makes two reads. No
// dashboard is started.
TEST_F(Dashboard, SendItemReadsItsTagAndReturns) {
    tag_t item = tcs::create_item("Item", "X1", "x");
    ASSERT_EQ(USERSERVICE_register_method("SendItem", send_item_service, 0, nullptr, 0), ITK_ok);
    tcs::set_tracing(true);
    EXPECT_EQ(tcs::call_service("SendItem", {item}), ITK_ok);
    EXPECT_EQ(tcs::call_service("SendItem", {}), ITK_ok) << "also without its argument";
    EXPECT_EQ(tcs::trace_count("USERARG_get_tag_argument"), 2u);
    EXPECT_TRUE(starts.empty());
}

// These bodies start no process, so the plain site is enough.
class SmallBodies : public dntest::DnSite {};

// The body runs as a post action, so the date is already set when it prints. The stored value is
// read back to show that it leaves the date as it was given.
TEST_F(SmallBodies, SettingTheModificationDatePrintsItsSixLinesAndSucceeds) {
    item("PQ3_ZPT", "FD001", "drawing");
    tag_t drawing = revision("FD001");
    date_t date{};
    tcs::parse_date("2026-03-05 10:00:00", date);
    int status = -1;
    std::string console =
        console_of([&] { status = tcs::set_property_as_client(drawing, "last_mod_date", tcs::date_value(date)); });
    EXPECT_EQ(status, ITK_ok);
    EXPECT_EQ(console, RULE + "进入PQ3_mod_date保存后操作\n" + RULE + RULE + "结束PQ3_mod_date保存后操作\n" + RULE);
    EXPECT_EQ(tcs::format_date(std::get<date_t>(tcs::stored_property(drawing, "last_mod_date")->items[0])),
              "2026-03-05 10:00:00");
}

// The value is filled beforehand, so finding it empty proves that the call cleared it and did not
// merely leave it alone.
TEST_F(SmallBodies, TheRuntimePropertyMarksItsCallAndGivesNoValue) {
    tag_t program = tcs::create_object("MVR6_ProgramInfo", "PROGRAM-1");
    std::optional<std::string> value = "untouched";
    int status = -1;
    std::string console = console_of([&] { status = tcs::ask_property_as_client(program, "object_desc", value); });
    EXPECT_EQ(status, ITK_ok);
    EXPECT_FALSE(value);
    EXPECT_EQ(console, RULE + "进入Runtime属性\n" + RULE);
}

}  // namespace
