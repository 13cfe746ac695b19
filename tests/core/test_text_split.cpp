// The splitting rule: blanks-only gives nothing, a trailing separator no
// empty piece, inner and leading separators empty pieces; GBK stays whole.
#include <gtest/gtest.h>

#include "text_split.h"

namespace {

using Pieces = std::vector<std::string>;

struct Case {
    const char *text;
    char separator;
    Pieces pieces;
};

class SplitText : public testing::TestWithParam<Case> {};

TEST_P(SplitText, FollowsTheRule) {
    const Case &c = GetParam();
    EXPECT_EQ(split_text(c.text, c.separator), c.pieces) << "text: [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SplitText,
    testing::Values(Case{"", ';', {}}, Case{"   ", ';', {}}, Case{"a;b;", ';', {"a", "b"}}, Case{";a", ';', {"", "a"}},
                    Case{"a;;b", ';', {"a", "", "b"}}, Case{" a ; b", ';', {" a ", " b"}},
                    Case{"p1=A=X", '=', {"p1", "A", "X"}}, Case{"p1=", '=', {"p1"}}, Case{";", ';', {""}},
                    // 亅 is 0x81 0x7C in GBK and 丂 is 0x81 0x40: their second bytes are "|" and "@".
                    Case{"亅|x", '|', {"亅", "x"}}, Case{"丂@0101", '@', {"丂", "0101"}},
                    Case{"审核=签字|", '|', {"审核=签字"}}));

}  // namespace
