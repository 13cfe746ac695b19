// Calling the substitute: fault injection, the call trace, platform memory,
// handler arguments and user-service arguments, and when the system log's
// lines reach its file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <epm/epm.h>

#include <ict/ict_userservice.h>
#include <tc/emh.h>
#include <tc/preferences.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tcserver/host.hpp>

#include "scratch_dir.hpp"

namespace {

TEST(Faults, TheNthCallFromNowFailsOnceWithItsErrorStoredAndOutputsCleared) {
    tcs::reset();
    tcs::define_error_text(515111, "injected");
    tag_t form = tcs::create_object("Form", "F1");
    tcs::put_property(form, "p", tcs::text_value("v"));
    // Switched on only now, so the trace starts with the calls below and can be read by index.
    tcs::set_tracing(true);
    // The count starts here: the first call passes, the second returns 515111, and the third
    // passes again because a fault strikes once.
    tcs::arm_fault("AOM_ask_value_string", 2, 515111);

    char *value = nullptr;
    EXPECT_EQ(AOM_ask_value_string(form, "p", &value), ITK_ok);
    MEM_free(value);
    // A bad, non-null address, so the null found afterwards must have been written by the failing
    // call. It must not be freed or read.
    value = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(AOM_ask_value_string(form, "p", &value), 515111);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(AOM_ask_value_string(form, "p", &value), ITK_ok);
    MEM_free(value);

    ASSERT_EQ(tcs::stored_errors().size(), 1u);
    EXPECT_EQ(tcs::stored_errors()[0].code, 515111);
    EXPECT_EQ(tcs::stored_errors()[0].text, "injected");
    // Three entries for the three questions, the failed one included, at index 1. The MEM_free
    // calls between them are not in the trace.
    ASSERT_EQ(tcs::trace().size(), 3u);
    EXPECT_EQ(tcs::trace()[1].injected_status, 515111);
    EXPECT_EQ(tcs::faults_pending(), 0u);
}

// Each place that calls is a site of its own, told as the module that
// called and an offset in it; a place called in a loop is one site with its
// first and last nth call of the function. The nth counts every call of the
// function from the start of the counting, as arm_fault does.
TEST(CallSites, EachPlaceThatCallsIsOneSiteWithItsFirstAndLastCall) {
    tcs::reset();
    tag_t form = tcs::create_object("Form", "F1");
    // The counting starts here, so the nth numbers below count from this point.
    tcs::count_call_sites(true);
    EXPECT_EQ(AOM_load(form), ITK_ok);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AOM_lock(form), ITK_ok);
    EXPECT_EQ(AOM_load(form), ITK_ok);
    // A call that is refused for its argument is a call all the same and gets a site.
    EXPECT_EQ(AOM_load(NULLTAG), tcs::err::invalid_tag);  // fails inside, past the entry

    std::vector<tcs::CallSite> sites = tcs::call_sites();
    ASSERT_EQ(sites.size(), 4u);
    struct Expected {
        const char *function;
        int first, last;
        std::size_t calls;
    };
    // Sites stand in the order of their first call, and each function has its own count. The three
    // places that call AOM_load are its calls 1, 2 and 3; the loop is one place that makes calls 1
    // to 3 of AOM_lock.
    const Expected expected[] = {
        {"AOM_load", 1, 1, 1}, {"AOM_lock", 1, 3, 3}, {"AOM_load", 2, 2, 1}, {"AOM_load", 3, 3, 1}};
    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sites[i].function, expected[i].function);
        EXPECT_EQ(sites[i].first_nth, expected[i].first);
        EXPECT_EQ(sites[i].last_nth, expected[i].last);
        EXPECT_EQ(sites[i].calls, expected[i].calls);
        EXPECT_NE(sites[i].module.find("server_substitute_tests"), std::string::npos) << sites[i].module;
        EXPECT_EQ(sites[i].module.find_first_of("/\\"), std::string::npos) << "the file's name, not its path";
    }
    // These sites share function and module, so only the offset can keep them apart.
    EXPECT_NE(sites[0].offset, sites[2].offset) << "two places of one function";
    EXPECT_NE(sites[2].offset, sites[3].offset);

    // Switching off also drops what was collected: the list is empty, and the call to AOM_load
    // made after it adds nothing.
    tcs::count_call_sites(false);
    EXPECT_EQ(AOM_load(form), ITK_ok);
    EXPECT_TRUE(tcs::call_sites().empty());
}

TEST(Faults, SeveralFaultsOfOneFunctionCountTheSameCalls) {
    tcs::reset();
    // Both are armed before the first call and count from there. The first fault striking does not
    // restart the count for the second, so calls 1 and 3 fail while 2 and 4 pass.
    tcs::arm_fault("AOM_lock", 1, 515101);
    tcs::arm_fault("AOM_lock", 3, 515103);
    tag_t form = tcs::create_object("Form", "F1");
    EXPECT_EQ(AOM_lock(form), 515101);
    EXPECT_EQ(AOM_lock(form), ITK_ok);
    EXPECT_EQ(AOM_lock(form), 515103);
    EXPECT_EQ(AOM_lock(form), ITK_ok);
}

TEST(Faults, OtherFunctionsAreNotTouched) {
    tcs::reset();
    tcs::arm_fault("AOM_save", 1, 515101);
    tag_t form = tcs::create_object("Form", "F1");
    EXPECT_EQ(AOM_lock(form), ITK_ok);
    // Locking does not use up a fault armed for AOM_save; it stays pending.
    EXPECT_EQ(tcs::faults_pending(), 1u);
}

TEST(Memory, EverythingHandedOutIsCountedUntilFreed) {
    tcs::reset();
    tcs::define_preference("P", tcs::Scope::site, {"a", "b", "c"});
    int count = 0;
    char **values = nullptr;
    ASSERT_EQ(PREF_ask_char_values("P", &count, &values), ITK_ok);
    // The three texts lie in the same block as their array, so one MEM_free releases everything
    // and the texts must not be freed one by one.
    EXPECT_EQ(tcs::memory_outstanding().blocks, 1u) << "a value array is one block";
    MEM_free(values);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    // The address of a local variable was never handed out; freeing it is counted and leaves the
    // process running.
    int local = 0;
    MEM_free(&local);
    EXPECT_EQ(tcs::memory_outstanding().bad_frees, 1u);
}

// Thousands of blocks, freed in another order than handed out, some grown,
// some freed twice: the report counts what is still out, its bytes, and each
// free of a block not handed out (or freed already), however full the
// record has been.
TEST(Memory, ManyBlocksAreCountedWhateverTheOrderOfTheirFrees) {
    tcs::reset();
    std::vector<void *> blocks;
    // Sizes run from 1 to 7 bytes and start again, so the sum of bytes depends on which blocks are
    // left and not just on how many.
    for (int i = 0; i < 5000; ++i) blocks.push_back(MEM_alloc(1 + i % 7));
    for (std::size_t i = 0; i < blocks.size(); i += 2) MEM_free(blocks[i]);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 2500u);
    // Grows every second one of the 2500 blocks left, at indexes 1, 5, 9 and so on. The result is
    // stored back because the block may have moved.
    for (std::size_t i = 1; i < blocks.size(); i += 4) blocks[i] = MEM_realloc(blocks[i], 100);
    std::size_t bytes = 0;
    // Works out the expected bytes for the odd indexes: 100 where the block was grown, else its
    // first size. Index 3 counts 1 + 3 = 4 bytes and index 5 counts 100.
    for (std::size_t i = 1; i < blocks.size(); i += 2) bytes += i % 4 == 1 ? 100 : 1 + i % 7;
    EXPECT_EQ(tcs::memory_outstanding().bytes, bytes);
    // 9000 short-lived blocks come and go while the 2500 stay out, to wear the record before the
    // wrong frees are tried.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3000; ++i) MEM_free(MEM_alloc(8));
    void *twice = MEM_alloc(8);
    // The first free is right and the second is bad. Together with the MEM_realloc of a local
    // variable, which is refused with null, that makes 2.
    MEM_free(twice);
    MEM_free(twice);
    int local = 0;
    EXPECT_EQ(MEM_realloc(&local, 10), nullptr);
    EXPECT_EQ(tcs::memory_outstanding().bad_frees, 2u);
    // Frees the grown blocks by their new addresses. That bad_frees stays at 2 shows that the
    // record followed each of them.
    for (std::size_t i = 1; i < blocks.size(); i += 2) MEM_free(blocks[i]);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    EXPECT_EQ(tcs::memory_outstanding().bytes, 0u);
    EXPECT_EQ(tcs::memory_outstanding().bad_frees, 2u);
}

struct Split {
    const char *argument;
    int status;
    // Null where the argument is refused: EXPECT_STREQ takes null as equal only to null, so a
    // refusal must leave both outputs null.
    const char *name;
    const char *value;
};

class ArgumentSplit : public testing::TestWithParam<Split> {};

TEST_P(ArgumentSplit, NameRunsToTheFirstEquals) {
    tcs::reset();
    const Split &s = GetParam();
    char *name = nullptr;
    char *value = nullptr;
    EXPECT_EQ(ITK_ask_argument_named_value(s.argument, &name, &value), s.status);
    EXPECT_STREQ(name, s.name);
    EXPECT_STREQ(value, s.value);
    MEM_free(name);
    MEM_free(value);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The first argument holds three equals signs: the name ends at the first, and the other two stay
// in the value a=rq1;b=rq2. Refused are an argument without the leading dash and one with no name
// after it.
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentSplit,
                         testing::Values(Split{"-SignDate=a=rq1;b=rq2", 0, "SignDate", "a=rq1;b=rq2"},
                                         Split{"-setboth", 0, "setboth", ""}, Split{"-bypass=", 0, "bypass", ""},
                                         Split{"SignDate=x", tcs::err::bad_argument, nullptr, nullptr},
                                         Split{"-", tcs::err::bad_argument, nullptr, nullptr},
                                         Split{"-=x", tcs::err::bad_argument, nullptr, nullptr}));

// A service is registered as a plain function pointer, so what it saw is carried to the test in
// these globals; each call overwrites them.
int service_seen_status = 0;
tag_t service_seen_tag = NULLTAG;
std::string service_seen_text;

// Fetches a tag and then a string, and the string only if the tag was there, so
// service_seen_status keeps the first failure. The 7 is a value of its own by which the test knows
// that the return value came through.
int reading_service(void *) {
    char *text = nullptr;
    service_seen_status = USERARG_get_tag_argument(&service_seen_tag);
    if (service_seen_status == ITK_ok) service_seen_status = USERARG_get_string_argument(&text);
    service_seen_text = text ? text : "";
    MEM_free(text);
    return 7;
}

TEST(Services, ArgumentsAreFetchedInOrderAndByKind) {
    tcs::reset();
    // Declared in the same order in which reading_service fetches them.
    int types[2] = {USERARG_TAG_TYPE, USERARG_STRING_TYPE};
    ASSERT_EQ(USERSERVICE_register_method("S", reading_service, 2, types, USERARG_VOID_TYPE), ITK_ok);
    tag_t user = tcs::create_user("u", "U", {});
    EXPECT_EQ(tcs::call_service("S", {user, std::string("text")}), 7);
    EXPECT_EQ(service_seen_status, ITK_ok);
    EXPECT_EQ(service_seen_tag, user);
    EXPECT_EQ(service_seen_text, "text");
    // Now the tag that the service asks for first is left out. The service still runs, and the
    // fetching ends in no_more_arguments.
    tcs::call_service("S", {std::string("text")});
    EXPECT_EQ(service_seen_status, tcs::err::no_more_arguments);
    // A name nobody registered gives a result that tests false, unlike the 7 of a service that
    // ran.
    EXPECT_FALSE(tcs::call_service("unknown", {}));
}

// ---- the system log ----------------------------------------------------------------

std::string file_text(const std::string &path) {
    // Opened in binary so that the bytes are counted as written. A file that cannot be opened
    // reads as an empty text, so a log not yet created and an empty one look the same to the
    // tests.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string log_path;         // where the log of the test goes
std::string log_seen_inside;  // the file as the handler found it before it returned

int writes_three_lines(EPM_action_message_t) {
    for (int i = 1; i <= 3; ++i) TC_write_syslog("line %d\n", i);
    // Read while the handler is still running, to catch lines that reach the file before the
    // return.
    log_seen_inside = file_text(log_path);
    return ITK_ok;
}

// Also sets the global log_path, through which the handler above finds the file; a test must call
// this before it writes a line.
void fresh_log(const testsupport::ScratchDir &scratch) {
    tcs::reset();
    log_path = scratch.file("syslog.gbk");
    tcs::set_syslog_path(log_path);
}

TEST(SystemLog, TheLinesOfACallAreInTheFileInOrderWhenItReturnsToTheHost) {
    testsupport::ScratchDir scratch("syslog");
    fresh_log(scratch);
    EPM_register_action_handler("writes-three-lines", "", writes_three_lines);
    ASSERT_EQ(tcs::run_handler("writes-three-lines", NULLTAG, {}), ITK_ok);
    // The three lines had been written by then but were still held; they appear in the file, in
    // order, once run_handler is back.
    EXPECT_EQ(log_seen_inside, "");
    EXPECT_EQ(file_text(log_path), "line 1\nline 2\nline 3\n");
    tcs::set_syslog_path("");
}

TEST(SystemLog, AFullBufferIsWrittenOutWithoutWaitingForTheReturn) {
    testsupport::ScratchDir scratch("syslog");
    fresh_log(scratch);
    // With its newline each line takes 1001 bytes, so 70 lines make 70070, more than the 65536 of
    // 64 KiB, a mark passed within the 66th line.
    const std::string line(1000, 'x');
    for (int i = 0; i < 70; ++i) TC_write_syslog("%s\n", line.c_str());
    std::string written = file_text(log_path);
    EXPECT_GE(written.size(), 64u * 1024);
    // Less than everything: the lines after the last write are still held, and only the flush
    // below brings the file to its full size.
    EXPECT_LT(written.size(), 70u * 1001);
    tcs::flush_syslog();
    EXPECT_EQ(file_text(log_path).size(), 70u * 1001);
    tcs::set_syslog_path("");
}

// The held lines reach the file when the process exits, also when a
// library ends it.
TEST(SystemLog, WhatIsHeldIsWrittenWhenTheProcessExits) {
    testsupport::ScratchDir scratch("syslog");
    fresh_log(scratch);
    // The block runs in a child process, which ends there, while the test goes on and reads the
    // file the child wrote. std::exit runs the exit handlers and the destructors of static
    // objects, so held lines can still be written on the way out.
    EXPECT_EXIT(
        {
            TC_write_syslog("last line\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_text(log_path), "last line\n");
    tcs::set_syslog_path("");
}

}  // namespace
