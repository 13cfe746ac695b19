// The class-code map: values split at "@" by the splitting rule, the first
// pair of a code kept, every well-formed value echoed, and the lookup by the
// id's first seven, then first four characters.
#include <gtest/gtest.h>

#include <tcserver/host.hpp>

#include "captured_output.hpp"
#include "class_code_map.h"

namespace {

class ClassCodeMap : public ::testing::Test {
protected:
    void SetUp() override { testsupport::fresh_server_with_syslog("class_code_map"); }

    class_code_map load(const std::vector<std::string> &values) {
        tcs::define_preference("Cust_ERP_PLM_Class_Code_Mapping", tcs::Scope::site, values);
        class_code_map map;
        testsupport::CapturedStdout captured;
        load_class_code_map(map);
        console = captured.take();
        return map;
    }

    std::string lookup(const class_code_map &map, const std::string &item_id) {
        testsupport::CapturedStdout captured;
        std::string code = lookup_class_code(map, item_id);
        console = captured.take();
        return code;
    }

    std::string console;
};

const char reader_line[] = "*!Error!*: Log File Not Exist\n";

TEST_F(ClassCodeMap, LoadKeepsTheFirstPairOfACodeAndEchoesEveryWellFormedValue) {
    class_code_map map = load({"X@E1", "X@E2", "A@B@C", "A@", "   ", "A@@B", "@E0", " LEAD@E3", "粉末@E4"});
    EXPECT_EQ(map, (class_code_map{{"X", "E1"}, {"", "E0"}, {" LEAD", "E3"}, {"粉末", "E4"}}));
    EXPECT_EQ(console, std::string(reader_line) +
                           "CLASS_CODE PLM = X , ERP = E1 \n"
                           "CLASS_CODE PLM = X , ERP = E2 \n"
                           "CLASS_CODE PLM =  , ERP = E0 \n"
                           "CLASS_CODE PLM =  LEAD , ERP = E3 \n"
                           "CLASS_CODE PLM = 粉末 , ERP = E4 \n");
}

TEST_F(ClassCodeMap, LookupTriesSevenCharactersThenFourThenKeepsTheId) {
    class_code_map map = load({"ABCDEFG@E1", "ABCD@E2", " LEAD@E3", "粉末涂料原材料@E5", "粉末涂料@E6"});
    const struct {
        const char *item_id;
        const char *code;
    } cases[] = {
        {"ABCDXYZ9", "E2"},           // the 7-character prefix is unknown, the 4-character one is not
        {"ABCDEFG1", "E1"},           // the 7-character prefix wins
        {"ABCDEFG", "E1"},            // a prefix as long as the id is the id
        {"ABC", "ABC"},               // both prefixes are the id itself, not in the map
        {"LEAD1234", "LEAD1234"},     // a code with a leading blank never matches an id without it
        {"粉末涂料原材料粉A", "E5"},  // characters, not bytes: seven Chinese characters
        {"粉末涂料X", "E6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item_id);
        EXPECT_EQ(lookup(map, c.item_id), c.code);
        EXPECT_EQ(console,
                  c.code == std::string(c.item_id) ? std::string() : std::string("\n====找到分群码") + c.code + "\n");
    }
}

TEST_F(ClassCodeMap, WithoutThePreferenceTheMapIsEmptyAndEveryIdIsItsOwnCode) {
    class_code_map map;
    testsupport::CapturedStdout captured;
    load_class_code_map(map);
    captured.take();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(lookup(map, "ABCDEFG1"), "ABCDEFG1");
}

}  // namespace
