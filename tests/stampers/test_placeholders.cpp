// test_placeholders.cpp - the sign data format and the placeholder rule that
// all three stand-ins share.
#include "placeholder.hpp"
#include "sign_data.hpp"
#include "standin_runs.hpp"

#include <gtest/gtest.h>

namespace {

// Calls the sign data parser and the placeholder substitution directly, without starting a
// program. Tables of cases pair an input with its exact result: first how text becomes labels and
// values, then how those values replace {{label}} in a list of text pieces edited in place, with
// and without a bound on the bytes inserted. Of a repeated label the first value wins, and blanks
// around labels and values are kept.
TEST(SignData, PairsEndAtBarAndLabelsEndAtTheFirstEquals) {
    struct Case {
        std::string content;
        SignData expected;
    } cases[] = {
        {"审核=张三|审核日期=2026-03-05|", {{"审核", "张三"}, {"审核日期", "2026-03-05"}}},
        {"公式=a=b|", {{"公式", "a=b"}}},
        {"空=|", {{"空", ""}}},
        {"无等号|b=1|", {{"b", "1"}}},
        {"=v|", {}},
        {"a=1|a=2|", {{"a", "1"}}},
        {"a=1", {{"a", "1"}}},
        {"", {}},
        {" a = 1 |", {{" a ", " 1 "}}},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_sign_data(c.content), c.expected) << c.content;
}

TEST_F(StampTest, SignDataFileIsReadAsGbk) {
    // 亅 is 0x81 0x7C in GBK: its second byte is the byte of "|".
    write_file(sign_data, utf8_to_gbk("审核=亅三|日期=1|"));
    SignData data;
    std::string error;
    ASSERT_TRUE(read_sign_data(sign_data, data, error)) << error;
    EXPECT_EQ(data, (SignData{{"审核", "亅三"}, {"日期", "1"}}));

    // 0x81 opens a two-byte GBK character whose second byte is absent, so the text cannot be
    // decoded.
    write_file(sign_data, "a=\x81");
    EXPECT_FALSE(read_sign_data(sign_data, data, error));
    EXPECT_FALSE(read_sign_data(file("missing.dat"), data, error));
}

TEST(Placeholders, AreFoundAcrossPiecesAndOnlyKnownLabelsAreReplaced) {
    // The value of loop looks like a placeholder itself; it comes out as {{a}}, because inserted
    // text is not searched again.
    const SignData data = {{"a", "X"}, {"loop", "{{a}}"}};
    // A value lands in the piece where its placeholder opens, and the later pieces lose their
    // share but keep their places: "{{", "a", "}}" gives "X", "", "". The nearest opening counts,
    // so "{{b {{a}}" becomes "{{b X".
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> expected;
        int replaced;
    } cases[] = {
        {{"{{a}}"}, {"X"}, 1},
        {{"x{{a", "}}y"}, {"xX", "y"}, 1},
        {{"{{", "a", "}}"}, {"X", "", ""}, 1},
        {{"", "{", "{a}", "}!", ""}, {"", "X", "", "!", ""}, 1},
        {{"{{a}}{{a}}"}, {"XX"}, 2},
        {{"{{b}} {{a}}"}, {"{{b}} X"}, 1},
        {{"{{{{a}}"}, {"{{X"}, 1},
        {{"{{b {{a}}"}, {"{{b X"}, 1},
        {{"{{{a}}}"}, {"{X}"}, 1},
        {{"{{}}{{a}}"}, {"{{}}X"}, 1},
        {{"{{a}", "{{a}}"}, {"{{a}", "X"}, 1},
        {{"{{loop}}"}, {"{{a}}"}, 1},
        {{"{{a"}, {"{{a"}, 0},
        {{"{a}"}, {"{a}"}, 0},
    };
    for (Case &c : cases) {
        std::vector<std::string> pieces = c.pieces;
        EXPECT_EQ(substitute_placeholders(pieces, data), c.replaced) << c.pieces[0];
        EXPECT_EQ(pieces, c.expected) << c.pieces[0];
    }
}

TEST(Placeholders, ValuesPastTheRoomLeaveThePiecesAsTheyWere) {
    const SignData data = {{"a", "XYZ"}, {"empty", ""}};
    // The room is charged for inserted bytes in full, with nothing credited for the placeholders
    // removed: two values of 3 bytes need exactly 6. With 5 the first value would fit, yet nothing
    // is replaced, the result is -1 and the room stays 5.
    struct Case {
        std::vector<std::string> pieces;
        size_t room;
        std::vector<std::string> expected;
        int replaced;
        size_t room_left;
    } cases[] = {
        {{"{{a}} {{a}}"}, 6, {"XYZ XYZ"}, 2, 0},
        {{"{{a}} {{a}}"}, 7, {"XYZ XYZ"}, 2, 1},
        {{"{{a}} {{a}}"}, 5, {"{{a}} {{a}}"}, -1, 5},
        {{"{{a", "}}"}, 2, {"{{a", "}}"}, -1, 2},
        {{"{{empty}}"}, 0, {""}, 1, 0},
        {{"{{b}}"}, 0, {"{{b}}"}, 0, 0},
    };
    for (Case &c : cases) {
        std::vector<std::string> pieces = c.pieces;
        size_t room = c.room;
        EXPECT_EQ(substitute_placeholders(pieces, data, room), c.replaced) << c.pieces[0] << " in " << c.room;
        EXPECT_EQ(pieces, c.expected) << c.pieces[0] << " in " << c.room;
        EXPECT_EQ(room, c.room_left) << c.pieces[0] << " in " << c.room;
    }
}

}  // namespace
