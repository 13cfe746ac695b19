// test_limits.cpp - documents built to cost the Office stand-ins: archives
// whose headers lie about sizes, parts and files past the limits, and XML that
// is deep or repetitive enough that recursion would overflow the stack and
// quadratic work would take tens of seconds. The programs run under an address
// space limit, so that an allocation by a claimed size fails the test. The
// drawing stand-in's limits are in test_drawing_refusals.cpp.
#include "limits.hpp"
#include "stamp_support.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

const std::string W = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const std::string S = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// Counts matches that do not overlap, since the search resumes behind the last match: "{{{{" holds
// two "{{", not three. The searched text must not be empty, or the position would never advance
// and the loop would not end.
size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The text goes in unescaped, so a caller must not pass "&" or "<".
std::string run(const std::string &text) {
    return "<w:r><w:t>" + text + "</w:t></w:r>";
}

std::string word_part(const std::string &root, const std::string &body) {
    return "<w:" + root + " " + W + "><w:body>" + body + "</w:body></w:" + root + ">";
}

std::string word_document(const std::string &body) {
    return word_part("document", body);
}

std::string shared_strings(const std::string &items) {
    return "<sst " + S + ">" + items + "</sst>";
}

const std::string WORKBOOK = "<workbook " + S + "/>";

std::string part_limit_reason(const std::string &entry) {
    return "the entry " + entry + " unpacks to more than " + describe_size(MAX_XML_PART_BYTES);
}

TEST_F(StampTest, ArchivesPastALimitAreRefusedUnchanged) {
    const std::string small = word_document("<w:p>" + run("{{审核}}") + "</w:p>");
    // Blanks deflate to almost nothing: a part of 64 MiB takes 64 KiB in the archive.
    const std::string past_part_limit = word_document(std::string(MAX_XML_PART_BYTES, ' '));
    // At 60 MiB of blanks a header stays below the 64 MiB limit of one part, so only the sum can
    // be refused. Four headers make 240 MiB and five make 300 MiB; the expected message names
    // word/header5.xml, so the total limit has to lie between the two.
    const std::string header = word_part("hdr", std::string(60 * MIB, ' '));
    std::vector<LyingEntry> past_total_limit = {{"word/document.xml", small, small.size()}};
    for (int i = 1; i <= 5; ++i)
        past_total_limit.push_back({"word/header" + std::to_string(i) + ".xml", header, header.size()});
    // The document plus MAX_ARCHIVE_ENTRIES images is one entry over the limit, the smallest count
    // that has to be refused.
    ZipEntries many = {{"word/document.xml", {small}}};
    for (long long i = 0; i < MAX_ARCHIVE_ENTRIES; ++i)
        many["word/media/image" + std::to_string(i) + ".png"] = {"", true};
    write_zip(file("many.zip"), many);
    const std::string shared = shared_strings("<si><t>{{审核}}</t></si>");

    // A LyingEntry takes a name, the real content and the size to declare. 4000000000 still fits
    // an unsigned 32-bit number and 2^62 does not, so both widths are tried. The 1024 case lies
    // the other way: the excess shows only in the bytes that really come out.
    struct Case {
        const char *what;
        std::string program;
        std::string content;
        std::string reason;
    } cases[] = {
        {"a part that declares 4 GB", STAMP_WORD, lying_zip({{"word/document.xml", small, 4000000000ull}}),
         part_limit_reason("word/document.xml")},
        {"a part that declares 2^62 bytes", STAMP_WORD, lying_zip({{"word/document.xml", small, 1ull << 62}}),
         part_limit_reason("word/document.xml")},
        {"a part past the limit that declares 1 KB", STAMP_WORD,
         lying_zip({{"word/document.xml", past_part_limit, 1024}}), part_limit_reason("word/document.xml")},
        {"a part past the limit, truly declared", STAMP_WORD,
         lying_zip({{"word/document.xml", past_part_limit, past_part_limit.size()}}),
         part_limit_reason("word/document.xml")},
        {"parts past the limit together", STAMP_WORD, lying_zip(past_total_limit),
         "the text parts up to the entry word/header5.xml unpack to more than " + describe_size(MAX_XML_TOTAL_BYTES)},
        {"too many entries", STAMP_WORD, read_file(file("many.zip")),
         "the archive has " + std::to_string(MAX_ARCHIVE_ENTRIES + 1) + " entries"},
        {"a workbook part that declares 2^62 bytes", STAMP_EXCEL,
         lying_zip({{"xl/workbook.xml", WORKBOOK, WORKBOOK.size()}, {"xl/sharedStrings.xml", shared, 1ull << 62}}),
         part_limit_reason("xl/sharedStrings.xml")},
    };
    for (const Case &c : cases) {
        std::string path = file("document");
        write_file(path, c.content);
        ProgramRun r = run_program(c.program, {path, sign_data}, STANDIN_ADDRESS_SPACE);
        EXPECT_EQ(r.exit_code, 4) << c.what;
        // The reason is searched for, not compared whole, so the message may go on after it, but
        // it has to follow the document's path directly.
        EXPECT_NE(r.error_output.find(path + ": " + c.reason), std::string::npos) << c.what << ": " << r.error_output;
        EXPECT_EQ(read_file(path), c.content) << c.what;
    }
}

TEST_F(StampTest, ValuesThatWouldGrowADocumentPastTheLimitAreRefused) {
    // A value of a million bytes in a hundred placeholders would add 100 MB.
    write_file(sign_data, "long=" + std::string(1000000, 'x') + "|");
    // The placeholders sit in separate paragraphs or string items, so the added bytes have to be
    // summed across them: one value is 1,000,000 bytes, all together 100,000,000. The refusal can
    // be expected only while MAX_INSERTED_BYTES is below that sum.
    const size_t placeholders = 100;
    ZipEntries docx = {
        {"word/document.xml", {word_document(repeat("<w:p>" + run("{{long}}") + "</w:p>", placeholders))}}};
    ZipEntries xlsx = {{"xl/workbook.xml", {WORKBOOK}},
                       {"xl/sharedStrings.xml", {shared_strings(repeat("<si><t>{{long}}</t></si>", placeholders))}}};
    write_zip(file("plan.docx"), docx);
    write_zip(file("list.xlsx"), xlsx);
    struct Case {
        std::string program;
        std::string path;
        const char *what;  // as the message names it
    } cases[] = {
        {STAMP_WORD, file("plan.docx"), "document"},
        {STAMP_EXCEL, file("list.xlsx"), "document"},
    };
    for (const Case &c : cases) {
        std::string before = read_file(c.path);
        ProgramRun r = run_program(c.program, {c.path, sign_data}, STANDIN_ADDRESS_SPACE);
        EXPECT_EQ(r.exit_code, 4) << c.path;
        std::string reason =
            "the values would add more than " + describe_size(MAX_INSERTED_BYTES) + " to the " + c.what;
        EXPECT_NE(r.error_output.find(reason), std::string::npos) << r.error_output;
        EXPECT_EQ(read_file(c.path), before) << c.path;
    }
}

TEST_F(StampTest, SignDataPastTheLimitIsRefusedUnchanged) {
    std::string docx = file("plan.docx");
    write_zip(docx, {{"word/document.xml", {word_document("<w:p>" + run("{{审核}}") + "</w:p>")}}});
    std::string huge_sign_data = file("huge.dat");
    // The label takes 6 bytes in UTF-8 and "=" and "|" one each, so the file is 8 bytes past the
    // limit.
    write_file(huge_sign_data, "审核=" + std::string(MAX_SIGN_DATA_BYTES, 'a') + "|");
    FileIdentity before = identity(docx);
    ProgramRun r = run_program(STAMP_WORD, {docx, huge_sign_data}, STANDIN_ADDRESS_SPACE);
    // Trouble with the sign data ends in exit code 3, where a refused document gives 4.
    EXPECT_EQ(r.exit_code, 3);
    std::string reason =
        "the sign data file " + huge_sign_data + " is larger than " + describe_size(MAX_SIGN_DATA_BYTES);
    EXPECT_NE(r.error_output.find(reason), std::string::npos) << r.error_output;
    EXPECT_TRUE(identity(docx) == before);
}

// Large enough that recursion would overflow the stack and work quadratic in
// the depth, the number of runs or the number of openings would take seconds
// to minutes.
TEST_F(StampTest, DeepOrRepetitiveXmlIsStampedInFull) {
    const size_t many = 100000;
    // The fixture's sign data gives 审核 the value 张三, which is what stamped counts. Where "{{"
    // stands 100,000 times before "{{审核}}", the closing braces pair with the last opening: one
    // value appears and 100,000 openings stay. The cut placeholders take 5 runs each, so 20,000 of
    // them make 100,000 runs.
    struct Case {
        const char *what;
        std::string program;
        ZipEntries entries;
        std::string part;  // where the placeholders are
        size_t stamped;    // values found in the part afterwards
        size_t openings;   // "{{" left in it
    } cases[] = {
        {"100,000 nested runs",
         STAMP_WORD,
         {{"word/document.xml",
           {word_document("<w:p>" + repeat("<w:r>", many) + "<w:t>{{审核}}</w:t>" + repeat("</w:r>", many) +
                          "</w:p>")}}},
         "word/document.xml",
         1,
         0},
        {"30,000 nested paragraphs",
         STAMP_WORD,
         {{"word/document.xml", {word_document(repeat("<w:p>" + run("{{审核}}"), 30000) + repeat("</w:p>", 30000))}}},
         "word/document.xml",
         30000,
         0},
        {"\"{{\" 100,000 times before a placeholder",
         STAMP_WORD,
         {{"word/document.xml", {word_document("<w:p>" + run(repeat("{{", many) + "{{审核}}") + "</w:p>")}}},
         "word/document.xml",
         1,
         many},
        {"100,000 runs, a placeholder in each",
         STAMP_WORD,
         {{"word/document.xml", {word_document("<w:p>" + repeat(run("{{审核}}"), many) + "</w:p>")}}},
         "word/document.xml",
         many,
         0},
        {"placeholders cut into 100,000 runs",
         STAMP_WORD,
         {{"word/document.xml",
           {word_document("<w:p>" + repeat(run("{") + run("{") + run("审核") + run("}") + run("}"), 20000) +
                          "</w:p>")}}},
         "word/document.xml",
         20000,
         0},
        {"a shared string of 100,000 runs",
         STAMP_EXCEL,
         {{"xl/workbook.xml", {WORKBOOK}},
          {"xl/sharedStrings.xml", {shared_strings("<si>" + repeat("<r><t>{{审核}}</t></r>", many) + "</si>")}}},
         "xl/sharedStrings.xml",
         many,
         0},
        {"an inline string 100,000 elements deep",
         STAMP_EXCEL,
         {{"xl/workbook.xml", {WORKBOOK}},
          {"xl/worksheets/sheet1.xml",
           {"<worksheet " + S + "><sheetData>" + repeat("<x>", many) +
            "<c t=\"inlineStr\"><is><t>{{审核}}</t></is></c>" + repeat("</x>", many) + "</sheetData></worksheet>"}}},
         "xl/worksheets/sheet1.xml",
         1,
         0},
    };
    for (const Case &c : cases) {
        std::string path = file("document");
        write_zip(path, c.entries);
        ProgramRun r = run_program(c.program, {path, sign_data}, STANDIN_ADDRESS_SPACE);
        // ASSERT leaves the whole test at the first failed run, because the counts below mean
        // nothing for a document that was not stamped.
        ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.error_output;
        EXPECT_EQ(r.error_output, "") << c.what;
        std::string part = read_zip(path)[c.part];
        pugi::xml_document doc;
        // Shows that the part is still well-formed after the rewrite; the counts below search the
        // raw XML and would not notice broken markup.
        EXPECT_TRUE(doc.load_string(part.c_str())) << c.what;
        EXPECT_EQ(occurrences(part, "张三"), c.stamped) << c.what;
        EXPECT_EQ(occurrences(part, "{{"), c.openings) << c.what;
        EXPECT_EQ(occurrences(part, "审核"), 0u) << c.what;
    }
}

TEST_F(StampTest, RunningOutOfMemoryIsARefusalNotAnAbort) {
    if (!address_space_can_be_limited())
        GTEST_SKIP() << "a program built with AddressSanitizer cannot run under an address space limit";
    // The stamping of a 40 MiB text needs the text at least twice over.
    const std::string text = std::string(40 * MIB, ' ') + "{{审核}}";
    std::string docx = file("plan.docx");
    write_zip(docx, {{"word/document.xml", {word_document("<w:p>" + run(text) + "</w:p>")}}});
    std::string before = read_file(docx);
    ProgramRun r = run_program(STAMP_WORD, {docx, sign_data}, 64 * MIB);
    // A C++ allocation failure that nothing catches ends in abort, which would not give the
    // ordinary exit code of a refusal.
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.error_output.find(docx + ": there is not enough memory to stamp it"), std::string::npos)
        << r.error_output;
    EXPECT_EQ(read_file(docx), before);
}

}  // namespace
