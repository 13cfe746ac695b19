// test_refusals.cpp - what the Office stand-ins refuse: formats they cannot
// edit, damaged documents, a bad command line or sign data. The document must
// come out exactly as it went in, with a message and a non-zero exit. The
// drawing stand-in's are in test_drawing_refusals.cpp.
#include "stamp_support.hpp"

#include <gtest/gtest.h>

namespace {

const std::string OLE_HEADER = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::string zip_with(const std::string &dir, const std::string &entry, const std::string &data) {
    std::string path = dir + "/fixture.zip";
    write_zip(path, {{entry, {data}}});
    std::string bytes = read_file(path);
    // The zip is wanted only as bytes, which each case later writes under its own path.
    std::remove(path.c_str());
    return bytes;
}

TEST_F(StampTest, FormatsThatAProgramCannotEditAreLeftUnchanged) {
    const std::string docx = zip_with(dir, "word/document.xml", "<w:document/>");
    const std::string xlsx = zip_with(dir, "xl/workbook.xml", "<workbook/>");
    // The zip itself is whole; only the XML inside lacks its closing tag.
    const std::string broken_docx = zip_with(dir, "word/document.xml", "<w:document>{{审核}}");
    // A plain literal would end at the NUL when made into a string, leaving only a tag without its
    // ">" to test.
    const std::string nul_in_docx =
        zip_with(dir, "word/document.xml", bytes("<w:document>{{审核}}</w:document\0\x0e>"));
    // In the binary cases 8 header bytes and 504 zeros put the {{审核}} text at offset 512. Half of
    // a zip lacks the central directory, which stands at its end.
    struct Case {
        const char *what;
        std::string program;
        std::string content;
        int exit_code;
    } cases[] = {
        {"binary .doc", STAMP_WORD, OLE_HEADER + std::string(504, '\0') + "{{审核}}", 2},
        {"binary .xls", STAMP_EXCEL, OLE_HEADER + std::string(504, '\0') + "{{审核}}", 2},
        {"xlsx to the Word program", STAMP_WORD, xlsx, 2},
        {"docx to the Excel program", STAMP_EXCEL, docx, 2},
        {"DXF to the Word program", STAMP_WORD, "  0\nSECTION\n  0\nEOF\n", 2},
        {"plain text", STAMP_WORD, "{{审核}}", 2},
        {"truncated zip", STAMP_WORD, docx.substr(0, docx.size() / 2), 4},
        {"malformed XML part", STAMP_WORD, broken_docx, 4},
        {"XML part with a NUL in it", STAMP_WORD, nul_in_docx, 4},
    };
    for (const Case &c : cases) {
        // The name has no extension, so it gives the program no hint of the format.
        std::string path = file("document");
        write_file(path, c.content);
        ProgramRun r = run_program(c.program, {path, sign_data});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_NE(r.error_output.find(path), std::string::npos) << c.what << ": " << r.error_output;
        EXPECT_EQ(read_file(path), c.content) << c.what;
    }
}

TEST_F(StampTest, BadCommandLineOrSignDataLeavesTheDocumentUnchanged) {
    std::string docx = file("a.docx");
    write_zip(docx, {{"word/document.xml", {"<w:document>{{审核}}</w:document>"}}});
    std::string before = read_file(docx);
    std::string not_gbk = file("bad.dat");
    // In GBK 0x81 opens a two-byte character, and here the file ends before the second byte.
    write_file(not_gbk, "审核=\x81");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {"one argument", {docx}, 1},
        {"three arguments", {docx, sign_data, sign_data}, 1},
        {"missing sign data file", {docx, file("missing.dat")}, 3},
        {"sign data not GBK", {docx, not_gbk}, 3},
        {"missing document", {file("missing.docx"), sign_data}, 4},
    };
    for (const Case &c : cases) {
        ProgramRun r = run_program(STAMP_WORD, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        // Some of these faults lie in no file, so any message will do, not one naming a path.
        EXPECT_NE(r.error_output, "") << c.what;
        // The docx is written once for all cases, so damage done by one would also show in those
        // after it.
        EXPECT_EQ(read_file(docx), before) << c.what;
    }
}

}  // namespace
