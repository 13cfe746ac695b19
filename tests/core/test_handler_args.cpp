// Handlers read their arguments in configured order, each split by the
// platform; a split that fails is reported under the caller's unit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "captured_output.hpp"
#include "handler_args.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds the platform's message around the given arguments, runs read_handler_arguments over it
// and collects what the callback is handed. The arguments are taken by value because the list
// needs writable char pointers, which stay valid as long as this vector is neither changed nor
// destroyed.
Pairs read_all(std::vector<std::string> arguments, std::string *console = nullptr) {
    std::vector<char *> pointers;
    // Bound by reference: a copy would die at the end of each turn and leave its pointer dangling.
    for (auto &a : arguments) pointers.push_back(a.data());
    TC_argument_list_t list{static_cast<int>(pointers.size()), pointers.data(), 0};
    EPM_action_message_t message{NULLTAG, EPM_complete_action, 0, NULLTAG, &list, nullptr};
    Pairs seen;
    testsupport::CapturedStdout out;
    read_handler_arguments(message, " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n",
                           "epm_sign_rev", 42,
                           [&](const char *name, const char *value) { seen.emplace_back(name, value); });
    std::string text = out.take();
    if (console) *console = text;
    return seen;
}

TEST(HandlerArguments, NoneConfiguredMeansNoSplit) {
    tcs::reset();
    tcs::set_tracing(true);
    EXPECT_TRUE(read_all({}).empty());
    EXPECT_EQ(tcs::trace_count("ITK_ask_argument_named_value"), 0u);

    // A message may carry no list at all, which must count as 0 just like an empty list.
    EPM_action_message_t without_list{NULLTAG, EPM_complete_action, 0, NULLTAG, nullptr, nullptr};
    EXPECT_EQ(handler_argument_count(without_list), 0);
}

TEST(HandlerArguments, InConfiguredOrderWithEveryPieceReleased) {
    tcs::reset();
    // The name ends at the first equals sign, so the value keeps its own: 审核=sig1;批准=sig2. An
    // argument without one, -setboth, comes through with an empty value, and the leading dash is
    // dropped.
    Pairs seen = read_all({"-SignUserName=审核=sig1;批准=sig2", "-setboth", "-SignDate=审核=rq1"});
    EXPECT_EQ(seen, (Pairs{{"SignUserName", "审核=sig1;批准=sig2"}, {"setboth", ""}, {"SignDate", "审核=rq1"}}));
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST(HandlerArguments, AFailedSplitIsReportedAndPassedOver) {
    tcs::reset();
    // Only the first split fails: -a=1 is reported and skipped, and -b=2 is still delivered.
    tcs::arm_fault("ITK_ask_argument_named_value", 1, 515001);
    std::string console;
    Pairs seen = read_all({"-a=1", "-b=2"}, &console);
    EXPECT_EQ(seen, (Pairs{{"b", "2"}}));
    // The report starts with the caller's text as given and ends with the unit and line passed in
    // read_all, not the place where the split was made.
    EXPECT_EQ(console,
              " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n"
              "  returns [515001]\n  Teamcenter ERROR: [The object tag is not valid.]\n"
              "  in file [epm_sign_rev], line [42]\n\n");
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

TEST(HandlerArguments, NamesCompareRegardlessOfCase) {
    EXPECT_TRUE(same_name_ignoring_case("SIGNDATE", "SignDate"));
    EXPECT_TRUE(same_name_ignoring_case("signdateformat", "SignDateFormat"));
    // One letter short and one letter long: a common beginning is not enough in either direction.
    EXPECT_FALSE(same_name_ignoring_case("SignDat", "SignDate"));
    EXPECT_FALSE(same_name_ignoring_case("SignDates", "SignDate"));
}

}  // namespace
