// test_office.cpp - the Word and Excel stand-ins on documents built here,
// read back with libzip and pugixml.
#include "stamp_support.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace {

const std::string W = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const std::string S = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

std::string run(const std::string &text) {
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Each string becomes one paragraph, so runs that are to share a placeholder have to be joined in
// the same string.
std::string word_part(const std::string &root, const std::vector<std::string> &paragraphs) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n<w:" +
                      root + " " + W + "><w:body>";
    for (const std::string &p : paragraphs) xml += "<w:p>" + p + "</w:p>";
    return xml + "</w:body></w:" + root + ">";
}

// The text of every paragraph, as a reader that knows nothing of placeholders sees it.
std::vector<std::string> paragraph_texts(const std::string &xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    std::vector<std::string> texts;
    // Nested paragraphs are found as well, and the text of an inner one also counts for the
    // paragraph around it. The text box test therefore reads the w:t elements itself.
    for (pugi::xpath_node p : doc.select_nodes("//w:p")) {
        std::string text;
        for (pugi::xpath_node t : p.node().select_nodes(".//w:t")) text += t.node().text().get();
        texts.push_back(text);
    }
    return texts;
}

// The items argument is an XPath expression that selects the string items. Matching by
// local-name() works under any namespace prefix, where pugixml would take x:t and t for different
// names. Text comes from t and r/t directly below the item, so phonetic text in rPh is left out.
std::vector<std::string> string_item_texts(const std::string &xml, const char *items) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    std::vector<std::string> texts;
    for (pugi::xpath_node item : doc.select_nodes(items)) {
        std::string text;
        for (pugi::xpath_node t :
             item.node().select_nodes("./*[local-name()='t'] | ./*[local-name()='r']/*[local-name()='t']"))
            text += t.node().text().get();
        texts.push_back(text);
    }
    return texts;
}

// The body cuts placeholders inside a label, between runs of different formatting and around a
// proofErr element. The rels, core and image entries carry a placeholder too, to show that they
// are not stamped. The image holds a NUL byte, so its length is given: 8 bytes of signature, the
// NUL, 10 bytes of {{审核}} and the final 0xFF make 20.
ZipEntries word_document() {
    return {
        {"[Content_Types].xml", {"<Types/>"}},
        {"word/document.xml",
         {word_part("document",
                    {run("审核：{{审") + "<w:r><w:rPr><w:b/></w:rPr><w:t>核}}</w:t></w:r>", run("日期：{{审核日期}}"),
                     run("{{") + run("审核日") + "<w:proofErr w:type=\"spellStart\"/>" + run("期}} 止"),
                     run("{{未知}} 与 {{审核}}"), run("值：{{特殊}}"), run("无占位符")})}},
        {"word/header1.xml", {word_part("hdr", {run("页眉 {{审核}}")})}},
        {"word/footer2.xml", {word_part("ftr", {run("页脚 {{审核日期}}")})}},
        {"word/footnotes.xml", {word_part("footnotes", {run("脚注 {{审核}}")})}},
        {"word/_rels/header1.xml.rels", {"<Relationships>{{审核}}</Relationships>"}},
        {"docProps/core.xml", {"<cp:coreProperties>{{审核}}</cp:coreProperties>"}},
        {"word/media/image1.png", {std::string("\x89PNG\r\n\x1a\n\0{{审核}}\xff", 20), true}},
    };
}

TEST_F(StampTest, WordPlaceholdersAreReplacedInBodyHeadersFootersAndFootnotes) {
    // The value of 特殊 has blanks at both ends, characters that XML reserves, a further "=", and 亅,
    // whose GBK form ends in the byte of "|"; all of it has to come through as text.
    write_file(sign_data, utf8_to_gbk("审核=张三|审核日期=2026-03-05|特殊= <a&b>\"'=亅 |"));
    std::string docx = file("plan.docx");
    ZipEntries original = word_document();
    write_zip(docx, original);
    // The mode is set explicitly so that a rewrite which creates the file anew with other
    // permissions shows up below.
    chmod(docx.c_str(), 0640);

    ProgramRun r = run_program(STAMP_WORD, {docx, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(r.error_output, "");

    std::map<std::string, std::string> stamped = read_zip(docx);
    EXPECT_EQ(paragraph_texts(stamped["word/document.xml"]),
              (std::vector<std::string>{"审核：张三", "日期：2026-03-05", "2026-03-05 止", "{{未知}} 与 张三",
                                        "值： <a&b>\"'=亅 ", "无占位符"}));
    EXPECT_EQ(paragraph_texts(stamped["word/header1.xml"]), std::vector<std::string>{"页眉 张三"});
    EXPECT_EQ(paragraph_texts(stamped["word/footer2.xml"]), std::vector<std::string>{"页脚 2026-03-05"});
    EXPECT_EQ(paragraph_texts(stamped["word/footnotes.xml"]), std::vector<std::string>{"脚注 张三"});

    ASSERT_EQ(stamped.size(), original.size());
    for (const char *name :
         {"[Content_Types].xml", "word/_rels/header1.xml.rels", "docProps/core.xml", "word/media/image1.png"})
        EXPECT_EQ(stamped[name], original[name].data) << name;

    struct stat st;
    ASSERT_EQ(stat(docx.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    size_t files = 0;
    // The tally beside the document is left out of the count, which leaves the document and the
    // sign data file.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        files += entry.is_regular_file() && entry.path().extension() != ".placeholders";
    EXPECT_EQ(files, 2u) << "a temporary archive is left beside the document";
    std::string tally = read_file(docx + ".placeholders");
    EXPECT_NE(tally.find("replaced\t审核\t"), std::string::npos) << tally;
    EXPECT_NE(tally.find("left\t未知\t1\n"), std::string::npos) << "the unknown label stays: " << tally;
}

TEST_F(StampTest, ParagraphsInsideTextBoxesAreStampedOnTheirOwn) {
    std::string box = "<w:r><w:txbxContent><w:p>" + run("框 {{审核}}") + "</w:p></w:txbxContent></w:r>";
    std::string docx = file("box.docx");
    write_zip(docx, {{"word/document.xml", {word_part("document", {run("外 {{审") + box + run("核}}")})}}});

    ProgramRun r = run_program(STAMP_WORD, {docx, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    // The outer paragraph's own runs join to "外 张三", the box keeps its own.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(read_zip(docx)["word/document.xml"].c_str()));
    std::vector<std::string> texts;
    for (pugi::xpath_node t : doc.select_nodes("//w:t")) texts.push_back(t.node().text().get());
    // In document order the box's text lies between the two outer ones. The value goes into the
    // text where the placeholder opened, and the w:t that held "核}}" stays as an empty element.
    EXPECT_EQ(texts, (std::vector<std::string>{"外 张三", "框 张三", ""}));
}

TEST_F(StampTest, ExcelSharedAndInlineStringsAreStamped) {
    std::string xlsx = file("list.xlsx");
    // The second item cuts the label 审核日期 right behind 审核, which is a known label too; the result
    // has to be the date and not 张三.
    std::string shared = "<sst " + S +
                         ">"
                         "<si><t>{{审核}}</t></si>"
                         "<si><r><t>签 {{审核</t></r><r><rPr><b/></rPr><t>日期}}</t></r></si>"
                         "<si><t>{{未知}}</t></si>"
                         "<si><t>读音</t><rPh sb=\"0\" eb=\"1\"><t>{{审核}}</t></rPh></si></sst>";
    std::string sheet = "<worksheet " + S +
                        "><sheetData><row r=\"1\">"
                        "<c r=\"A1\" t=\"s\"><v>0</v></c>"
                        "<c r=\"B1\" t=\"inlineStr\"><is><t>批准 {{审核}}</t></is></c>"
                        "</row></sheetData></worksheet>";
    std::string prefixed = R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                           "<x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>{{审核日期}}</x:t></x:is></x:c>"
                           "</x:row></x:sheetData></x:worksheet>";
    ZipEntries original = {
        {"xl/workbook.xml", {"<workbook " + S + "/>"}},
        {"xl/sharedStrings.xml", {shared}},
        {"xl/worksheets/sheet1.xml", {sheet}},
        {"xl/worksheets/sheet2.xml", {prefixed}},
        {"xl/worksheets/_rels/sheet1.xml.rels", {"<Relationships>{{审核}}</Relationships>"}},
    };
    write_zip(xlsx, original);

    ProgramRun r = run_program(STAMP_EXCEL, {xlsx, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    std::map<std::string, std::string> stamped = read_zip(xlsx);
    EXPECT_EQ(string_item_texts(stamped["xl/sharedStrings.xml"], "//*[local-name()='si']"),
              (std::vector<std::string>{"张三", "签 2026-03-05", "{{未知}}", "读音"}));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(stamped["xl/sharedStrings.xml"].c_str()));
    // Phonetic text keeps its placeholder; the item texts above leave rPh out, so it needs a look
    // of its own.
    EXPECT_STREQ(doc.select_node("//*[local-name()='rPh']/*[local-name()='t']").node().text().get(), "{{审核}}");
    EXPECT_EQ(string_item_texts(stamped["xl/worksheets/sheet1.xml"], "//*[local-name()='is']"),
              std::vector<std::string>{"批准 张三"});
    EXPECT_EQ(string_item_texts(stamped["xl/worksheets/sheet2.xml"], "//*[local-name()='is']"),
              std::vector<std::string>{"2026-03-05"});
    EXPECT_EQ(stamped["xl/workbook.xml"], original["xl/workbook.xml"].data);
    EXPECT_EQ(stamped["xl/worksheets/_rels/sheet1.xml.rels"], original["xl/worksheets/_rels/sheet1.xml.rels"].data);
}

TEST_F(StampTest, DocumentWithoutKnownPlaceholdersIsNotRewritten) {
    std::string docx = file("plain.docx");
    write_zip(docx, {{"word/document.xml", {word_part("document", {run("{{未知}} 文本")})}}});
    // The archive's raw bytes are compared, since packing the same entries again could give a
    // different file even with equal contents.
    std::string before = read_file(docx);
    ProgramRun r = run_program(STAMP_WORD, {docx, sign_data});
    EXPECT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(read_file(docx), before);
}

}  // namespace
