// test_drawing_refusals.cpp - what the drawing stand-in refuses, and the
// limits it keeps: formats it cannot edit, a bad command line or sign data,
// drawings and values past the limits, too little memory. The drawing must
// come out exactly as it went in, with a message and a non-zero exit.
#include "limits.hpp"
#include "standin_runs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// A drawing of one text. A version from AC1021 (AutoCAD 2007) on makes its
// texts UTF-8, as this file's literals are; without one they are ANSI_1252.
std::string one_text(const std::string &text, const std::string &version = "") {
    std::string header;
    if (!version.empty()) header = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n" + version + "\n  0\nENDSEC\n";
    return header + "  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\n" + text + "\n  0\nENDSEC\n  0\nEOF\n";
}

TEST_F(StampTest, FormatsThatTheDrawingProgramCannotEditAreLeftUnchanged) {
    // The start of a Word document: a zip archive's first local header.
    const std::string docx = bytes(
        "PK\x03\x04\x14\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x11\0\0\0"
        "word/document.xml{{审核}}");
    struct Case {
        const char *what;
        std::string content;
    } cases[] = {
        {"DWG", bytes("AC1032\0\0\0\0\0\x01{{审核}}")},
        {"binary DXF", bytes("AutoCAD Binary DXF\r\n\x1a\0{{审核}}")},
        {"docx", docx},
        {"plain text", "{{审核}}"},
    };
    for (const Case &c : cases) {
        std::string path = file("document");
        write_file(path, c.content);
        ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data});
        EXPECT_EQ(r.exit_code, 2) << c.what;
        EXPECT_NE(r.error_output.find(path), std::string::npos) << c.what << ": " << r.error_output;
        EXPECT_EQ(read_file(path), c.content) << c.what;
    }
}

TEST_F(StampTest, BadCommandLineOrSignDataLeavesTheDrawingUnchanged) {
    std::string drawing = file("frame.dxf");
    write_file(drawing, one_text("{{审核}}"));
    std::string before = read_file(drawing);
    std::string not_gbk = file("bad.dat");
    write_file(not_gbk, "审核=\x81");
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {"no argument", {}, 1},
        {"one argument", {drawing}, 1},
        {"three arguments", {drawing, sign_data, sign_data}, 1},
        {"missing sign data file", {drawing, file("missing.dat")}, 3},
        {"sign data not GBK", {drawing, not_gbk}, 3},
        {"sign data file that is a folder", {drawing, dir}, 3},
        {"missing drawing", {file("missing.dxf"), sign_data}, 4},
    };
    for (const Case &c : cases) {
        ProgramRun r = run_program(STAMP_DRAWING, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_NE(r.error_output, "") << c.what;
        EXPECT_EQ(read_file(drawing), before) << c.what;
    }
}

TEST_F(StampTest, ValuesThatWouldGrowADrawingPastTheLimitAreRefused) {
    // A value of a million bytes in a hundred placeholders would add 100 MB.
    write_file(sign_data, "long=" + std::string(1000000, 'x') + "|");
    std::string path = file("frame.dxf");
    write_file(path,
               "  0\nSECTION\n  2\nENTITIES\n" + repeat("  0\nTEXT\n  1\n{{long}}\n", 100) + "  0\nENDSEC\n  0\nEOF\n");
    std::string before = read_file(path);
    ProgramRun r = run_program(STAMP_DRAWING, {path, sign_data}, STANDIN_ADDRESS_SPACE);
    EXPECT_EQ(r.exit_code, 4);
    std::string reason = "the values would add more than " + describe_size(MAX_INSERTED_BYTES) + " to the drawing";
    EXPECT_NE(r.error_output.find(reason), std::string::npos) << r.error_output;
    EXPECT_EQ(read_file(path), before);
}

TEST_F(StampTest, DrawingOrSignDataPastTheLimitIsRefusedUnchanged) {
    std::string huge = file("huge.dxf");
    write_file(huge, "  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\n{{审核}}\n");
    // Sparse: a file past the limit without writing a quarter of a gigabyte.
    std::filesystem::resize_file(huge, MAX_DRAWING_BYTES + 1);
    std::string drawing = file("frame.dxf");
    write_file(drawing, one_text("{{审核}}"));
    std::string huge_sign_data = file("huge.dat");
    write_file(huge_sign_data, "审核=" + std::string(MAX_SIGN_DATA_BYTES, 'a') + "|");
    struct Case {
        std::string document;
        std::string sign_data;
        int exit_code;
        std::string reason;
    } cases[] = {
        {huge, sign_data, 4, "the drawing is larger than " + describe_size(MAX_DRAWING_BYTES)},
        {drawing, huge_sign_data, 3,
         "the sign data file " + huge_sign_data + " is larger than " + describe_size(MAX_SIGN_DATA_BYTES)},
    };
    for (const Case &c : cases) {
        FileIdentity before = identity(c.document);
        ProgramRun r = run_program(STAMP_DRAWING, {c.document, c.sign_data}, STANDIN_ADDRESS_SPACE);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.reason;
        EXPECT_NE(r.error_output.find(c.reason), std::string::npos) << r.error_output;
        EXPECT_TRUE(identity(c.document) == before) << c.reason;
    }
}

// Only where the program's address space can be limited (tests/stampers/CMakeLists.txt).
TEST_F(StampTest, RunningOutOfMemoryOnADrawingIsARefusalNotAnAbort) {
    if (!address_space_can_be_limited())
        GTEST_SKIP() << "a program built with AddressSanitizer cannot run under an address space limit";
    // The stamping of a 40 MiB text needs the text at least twice over.
    std::string drawing = file("frame.dxf");
    write_file(drawing, one_text(std::string(40 * MIB, ' ') + "{{审核}}"));
    std::string before = read_file(drawing);
    ProgramRun r = run_program(STAMP_DRAWING, {drawing, sign_data}, 64 * MIB);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.error_output.find(drawing + ": there is not enough memory to stamp it"), std::string::npos)
        << r.error_output;
    EXPECT_EQ(read_file(drawing), before);
}

#if defined(_WIN32)

DWORD attributes(const std::string &path) {
    return GetFileAttributesW(std::filesystem::u8path(path).c_str());
}

// Windows keeps no mode but attributes; it renames nothing over a read-only
// file, so a read-only drawing is refused rather than made writable.
TEST_F(StampTest, TheStampedDrawingKeepsItsAttributesAndAReadOnlyOneIsRefused) {
    std::string hidden = file("hidden.dxf");
    write_file(hidden, one_text("{{审核}}", "AC1021"));
    ASSERT_TRUE(SetFileAttributesW(std::filesystem::u8path(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ProgramRun r = run_program(STAMP_DRAWING, {hidden, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(read_file(hidden), one_text("张三", "AC1021"));
    EXPECT_EQ(attributes(hidden) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});

    std::string read_only = file("read-only.dxf");
    write_file(read_only, one_text("{{审核}}", "AC1021"));
    ASSERT_TRUE(SetFileAttributesW(std::filesystem::u8path(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    FileIdentity before = identity(read_only);
    r = run_program(STAMP_DRAWING, {read_only, sign_data});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.error_output.find(read_only + ": cannot write the stamped drawing"), std::string::npos)
        << r.error_output;
    EXPECT_TRUE(identity(read_only) == before);
    SetFileAttributesW(std::filesystem::u8path(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

#else

TEST_F(StampTest, TheStampedDrawingKeepsItsPermissions) {
    std::string drawing = file("frame.dxf");
    write_file(drawing, one_text("{{审核}}", "AC1021"));
    ASSERT_EQ(chmod(drawing.c_str(), 0640), 0);
    ProgramRun r = run_program(STAMP_DRAWING, {drawing, sign_data});
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
    EXPECT_EQ(read_file(drawing), one_text("张三", "AC1021"));
    struct stat st {};
    ASSERT_EQ(stat(drawing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

#endif

}  // namespace
