// A part's events spilled to a file of the run read back as they were
// added, across the blocks' boundaries, and the file never holds a secret:
// an event that carried one goes in masked, and is read as it was only
// until the list lets go of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packed_events.hpp"
#include "scratch_dir.hpp"

namespace {

tcs::Event call(const std::string &function, const std::string &text) {
    tcs::Event e(tcs::Event::Kind::call);
    e.function = function;
    e.text = text;
    return e;
}

std::string bytes_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Case {
    const char *name;
    std::vector<std::size_t> text_sizes;  // one event each
};

// Blocks hold 1 MiB: lists that end just inside one, fill several, and hold
// events larger than a block (a block of their own) between small ones.
const Case CASES[] = {
    {"one small event", {10}},
    {"events that fill two blocks and start a third", std::vector<std::size_t>(2100, 1000)},
    {"an event larger than a block between small ones", {10, (1u << 20) + 5, 10, (2u << 20), 10}},
    {"events that end exactly at a block's end", std::vector<std::size_t>(1024, 1024 - 8)},
};

TEST(PackedEvents, ASpilledListReadsAsItsEventsWereAdded) {
    testsupport::ScratchDir dir("packed-events");
    ASSERT_TRUE(dir.made());
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<tcs::Event> added;
        {
            tcsim::PackedEvents<tcs::Event> list;
            ASSERT_TRUE(list.spill_to(dir.file("events")));
            for (std::size_t i = 0; i < c.text_sizes.size(); ++i) {
                added.push_back(call("F" + std::to_string(i % 7), std::string(c.text_sizes[i], 'a' + i % 26)));
                list.push_back(added.back());
            }
            ASSERT_EQ(list.size(), added.size());
            // Forwards, then backwards: every read of a block other than the last one read goes to the file.
            for (std::size_t i = 0; i < added.size(); ++i) {
                EXPECT_EQ(list[i].function, added[i].function) << i;
                EXPECT_EQ(list[i].text, added[i].text) << i;
            }
            for (std::size_t i = added.size(); i-- > 0;) EXPECT_EQ(list[i].text, added[i].text) << i;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("events"))) << "the list removes its file";
    }
}

TEST(PackedEvents, AnEventThatCarriedASecretIsSpilledMaskedOnly) {
    testsupport::ScratchDir dir("packed-events");
    ASSERT_TRUE(dir.made());
    const std::string secret = "s3cr3t-pw", mask = "********";
    tcsim::PackedEvents<tcs::Event> list;
    ASSERT_TRUE(list.spill_to(dir.file("events")));
    // The secret's event first, then enough others to send its block to the file.
    list.push_back_masked(call("POM_login", "user " + mask), call("POM_login", "user " + secret));
    for (int i = 0; i < 3000; ++i) list.push_back(call("AOM_ask_value_string", std::string(1000, 'x')));
    EXPECT_EQ(list[0].text, "user " + secret) << "read as it was while the part lasts";
    EXPECT_EQ(bytes_of(dir.file("events")).find(secret), std::string::npos);
    list.let_go_of_originals();
    EXPECT_EQ(list[0].text, "user " + mask);
    EXPECT_EQ(list[2999].text, std::string(1000, 'x'));
}

}  // namespace
