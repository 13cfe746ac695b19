// test_drawing.cpp - the drawing stand-in on DXF text drawings built here.
#include "standin_runs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A DXF from pairs of group code and value, each line ended by eol.
std::string dxf(const std::vector<std::pair<std::string, std::string>> &pairs, const std::string &eol) {
    // Codes are written exactly as given, padding included, so a result can be compared byte for
    // byte: {"  0", "TEXT"} with "\n" gives "  0\nTEXT\n".
    std::string text;
    for (const auto &[code, value] : pairs) text += code + eol + value + eol;
    return text;
}

// Leaves the ENTITIES section open; drawing() adds the entities and then the closing ENDSEC and
// EOF.
std::vector<std::pair<std::string, std::string>> header(const std::string &version, const std::string &page) {
    return {{"  0", "SECTION"}, {"  2", "HEADER"}, {"  9", "$ACADVER"}, {"  1", version},   {"  9", "$DWGCODEPAGE"},
            {"  3", page},      {"  0", "ENDSEC"}, {"  0", "SECTION"},  {"  2", "ENTITIES"}};
}

std::vector<std::pair<std::string, std::string>> drawing(
    const std::string &version, const std::string &page,
    const std::vector<std::pair<std::string, std::string>> &entities) {
    auto pairs = header(version, page);
    pairs.insert(pairs.end(), entities.begin(), entities.end());
    pairs.push_back({"  0", "ENDSEC"});
    pairs.push_back({"  0", "EOF"});
    return pairs;
}

TEST_F(StampTest, TextEntitiesOfAUtf8DrawingAreStampedAndNothingElseChanges) {
    // Builds both the input and the expected output, so the two differ only in the four arguments.
    // The fixed strings must survive: the placeholder in a TEXT's group 8, the one in a LINE, and
    // {{未知}}, for which the sign data has no value.
    auto entities = [](const std::string &signer, const std::string &date, const std::string &chunk1,
                       const std::string &chunk2) {
        return std::vector<std::pair<std::string, std::string>>{
            {"  0", "TEXT"},    {"  8", "{{审核}}"}, {"  1", "审核：" + signer},
            {"  0", "MTEXT"},   {"  3", chunk1},     {"  1", chunk2},
            {"  0", "ATTRIB"},  {"  2", "DATE"},     {"  1", date},
            {"  0", "ATTDEF"},  {"  3", signer},     {"  2", "TAG"},
            {"  0", "TEXT"},    {"  1", "{{未知}}"}, {"  0", "LINE"},
            {"  1", "{{审核}}"}};
    };
    std::string path = file("frame.dxf");
    write_file(path,
               dxf(drawing("AC1021", "ANSI_936", entities("{{审核}}", "{{审核日期}}", "图 {{审", "核}} 完")), "\r\n"));

    ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    // The value lands in the chunk where the placeholder begins: "图 {{审" and "核}} 完" become "图 张三"
    // and " 完". The chunks are not merged, and the \r\n line ends stay.
    EXPECT_EQ(read_file(path),
              dxf(drawing("AC1021", "ANSI_936", entities("张三", "2026-03-05", "图 张三", " 完")), "\r\n"));
}

TEST_F(StampTest, OlderDrawingsKeepTheirAnsiCodePage) {
    auto text = [](const std::string &value) {
        // The literals in this source are UTF-8, so the text is converted to GBK, the encoding
        // that ANSI_936 stands for, both in the input and in the expected result.
        return drawing("AC1015", "ANSI_936", {{"  0", "TEXT"}, {"  1", utf8_to_gbk(value)}});
    };
    std::string path = file("old.dxf");
    write_file(path, dxf(text("审核：{{审核}}"), "\n"));
    ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(read_file(path), dxf(text("审核：张三"), "\n"));
}

TEST_F(StampTest, ValueThatTheDrawingsCodePageCannotHoldLeavesTheDrawingUnchanged) {
    // Overwrites the sign data from SetUp. The label is ASCII so that the placeholder itself can
    // be written in an ANSI_1252 drawing; only the value 张三 has no form there.
    write_file(sign_data, utf8_to_gbk("checker=张三|"));
    std::string path = file("western.dxf");
    std::string before = dxf(drawing("AC1015", "ANSI_1252", {{"  0", "TEXT"}, {"  1", "Checked: {{checker}}"}}), "\n");
    write_file(path, before);
    ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data});
    EXPECT_EQ(r.exit_code, 4);
    // The message must name the character set by its iconv name, CP1252, not by the drawing's own
    // ANSI_1252.
    EXPECT_NE(r.error_output.find("CP1252"), std::string::npos) << r.error_output;
    EXPECT_EQ(read_file(path), before);
}

// The handler hands over paths in the server's code page, which the process
// layer passes on Windows as Unicode: every character of a path must arrive,
// blanks and Chinese ones included. The tally beside the drawing has "\n"
// line ends on every platform.
TEST_F(StampTest, ADrawingWhosePathHoldsBlanksAndChineseCharactersIsStamped) {
    std::string folder = file("图纸 草稿");
    // u8path reads the name as UTF-8 on Windows too, where a plain narrow string would be taken in
    // the system's code page.
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    std::string path = folder + "/总装 图.dxf";
    std::string data = folder + "/签 名.dat";
    // The sign data is copied under a name with a blank and Chinese characters, so that both
    // arguments put the passing of paths to the test.
    write_file(data, read_file(sign_data));
    auto text = [](const std::string &value) {
        return dxf(drawing("AC1021", "ANSI_936", {{"  0", "TEXT"}, {"  1", value}}), "\r\n");
    };
    write_file(path, text("审核：{{审核}} {{未知}}"));
    ProgramRun r = run_program(STAMP_DRAWING, {path, data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(read_file(path), text("审核：张三 {{未知}}"));
    // One line per label with tabs between state, label and count; {{未知}} is reported as left
    // because no value was given for it.
    EXPECT_EQ(read_file(path + ".placeholders"), "replaced\t审核\t1\nleft\t未知\t1\n");
}

// Large enough that work quadratic in the number of chunks would take seconds;
// under an address space limit, so that memory per line would show.
TEST_F(StampTest, DrawingsOfManyTextsOrChunksAreStampedInFull) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // 100,000 chunks, the given ones over and over.
    auto mtext = [](const std::vector<std::string> &chunks) {
        Pairs pairs{{"  0", "MTEXT"}};
        // The chunks alternate by index: with two of them, even positions hold "{{审" and odd ones
        // "核}} ", which makes 50,000 placeholders, each across a chunk border.
        for (size_t i = 0; i < 100000; ++i) pairs.push_back({"  3", chunks[i % chunks.size()]});
        // Group 1 holds the last piece of an MTEXT, so it closes the run of group 3 chunks.
        pairs.push_back({"  1", "完"});
        return pairs;
    };
    auto texts = [](const std::string &text) {
        Pairs pairs;
        for (int i = 0; i < 100000; ++i) {
            pairs.push_back({"  0", "TEXT"});
            pairs.push_back({"  1", text});
        }
        return pairs;
    };
    struct Case {
        const char *what;
        Pairs before;
        Pairs after;
    } cases[] = {
        {"an MTEXT of 100,000 chunks", mtext({"{{审核}}"}), mtext({"张三"})},
        {"an MTEXT of placeholders cut into 100,000 chunks", mtext({"{{审", "核}} "}), mtext({"张三", " "})},
        {"100,000 texts", texts("审核：{{审核}}"), texts("审核：张三")},
    };
    for (const Case &c : cases) {
        // The cases share one path; write_file truncates it, so none sees the result of the case
        // before.
        std::string path = file("frame.dxf");
        write_file(path, dxf(drawing("AC1021", "ANSI_936", c.before), "\r\n"));
        // Where the build cannot limit address space, run_program ignores this argument and only
        // the output is checked.
        ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data}, STANDIN_ADDRESS_SPACE);
        ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.error_output;
        EXPECT_EQ(read_file(path), dxf(drawing("AC1021", "ANSI_936", c.after), "\r\n")) << c.what;
    }
}

}  // namespace
