// insert_pdf.jar on its own: the stamped drawing read back with real PDF
// readers, the stamp's place on the page as a reader shows it, and the
// refusals that must leave the output as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "pdf_readers.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Every file and folder under `folder`.
std::set<std::string> entries(const std::string &folder) {
    // The paths go into a set, so two snapshots compare equal whatever order the folder was walked
    // in. Only names are compared: a file whose content changed under the same name goes unnoticed
    // here, and the tests read such files separately.
    std::set<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) found.insert(entry.path().string());
    return found;
}

// The base of every drawing test below. Each test gets a fixture object of its own, hence its own
// folder and a freshly made drawing, so a test may add or replace files in `dir` without touching
// another's.
class InsertPdf : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test goes on with a folder
    // that was not made or a drawing that is not there.
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        dir = scratch.path();
        drawing = dir + "/drawing.pdf";
        pdftest::make_drawing(drawing, dir);
        ASSERT_TRUE(fs::exists(drawing));
    }

    testsupport::ScratchDir scratch{"insert-pdf"};
    std::string dir, drawing;
};

TEST_F(InsertPdf, StampsTheFirstPageAndKeepsEveryPageAndItsText) {
    std::string stamped = dir + "/stamped.pdf";
    // The arguments are the input, the output and the stamp image, in that order; `dir` is passed
    // beside them and is not one of the program's own arguments.
    pdftest::Ran ran = pdftest::insert_pdf({drawing, stamped, STAMP_IMAGE}, dir);
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");

    EXPECT_TRUE(pdftest::passes_qpdf_check(stamped, dir));
    // The two counts are compared with each other and then with 2. Without the fixed number, a
    // reader that answered the same wrong count for both files would pass.
    EXPECT_EQ(pdftest::page_count(stamped, dir), pdftest::page_count(drawing, dir));
    EXPECT_EQ(pdftest::page_count(stamped, dir), 2);
    // Counts are taken before and after, so the test asks for one image more and not for a total.
    // The soft mask is counted apart because it carries the transparency of the image it belongs
    // to.
    pdftest::PageImages before = pdftest::images_on_page(drawing, 1, dir);
    pdftest::PageImages after = pdftest::images_on_page(stamped, 1, dir);
    EXPECT_EQ(after.images, before.images + 1);
    EXPECT_EQ(after.smasks, before.smasks + 1) << "the stamp keeps its transparency";
    EXPECT_EQ(pdftest::images_on_page(stamped, 2, dir).images, pdftest::images_on_page(drawing, 2, dir).images);
    for (int page : {1, 2}) EXPECT_EQ(pdftest::page_text(stamped, page, dir), pdftest::page_text(drawing, page, dir));
    // Equality alone would also hold if no text were read from either file; these two phrases
    // prove that the reader did find each page's text.
    EXPECT_NE(pdftest::page_text(stamped, 1, dir).find("GENERAL ARRANGEMENT"), std::string::npos);
    EXPECT_NE(pdftest::page_text(stamped, 2, dir).find("DETAIL A"), std::string::npos);
}

TEST_F(InsertPdf, ReplacesAnExistingOutputAsTheHandlerHandsItOver) {
    std::string output = dir + "/export.pdf";
    // OUTPUT starts as a copy of the input, so an image found on its first page afterwards can
    // only come from the stamping, not from what lay there before.
    fs::copy_file(drawing, output);
    pdftest::Ran ran = pdftest::insert_pdf({drawing, output, STAMP_IMAGE}, dir);
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(pdftest::images_on_page(output, 1, dir).images, 1);
    // Counts the direct entries of the folder: drawing.pdf and export.pdf. A working file left
    // behind would make it 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nothing left beside it";
}

// Where the stamp lands as the first page is shown: in the top right corner,
// whatever the page's rotation.
class StampPlace : public InsertPdf, public testing::WithParamInterface<int> {};

TEST_P(StampPlace, IsTheTopRightCornerOfThePageAsShown) {
    std::string turned = dir + "/turned.pdf", stamped = dir + "/stamped.pdf";
    pdftest::make_drawing(turned, dir, GetParam());
    ASSERT_EQ(pdftest::insert_pdf({turned, stamped, STAMP_IMAGE}, dir).exit_code, 0);
    // The page without a stamp shows no red at all, so every red pixel found in the stamped one
    // belongs to the stamp and its extent can be measured by colour.
    EXPECT_EQ(pdftest::red_on_first_page(turned, dir).count, 0);
    pdftest::RedArea red = pdftest::red_on_first_page(stamped, dir);
    ASSERT_GT(red.count, 0);
    // Pixels are counted from the top left corner. The stamp's left edge must lie beyond the
    // middle column and its bottom edge above the middle row, which puts the whole of it in the
    // top right quarter.
    EXPECT_GT(red.left, red.width / 2) << "rotation " << GetParam();
    EXPECT_LT(red.bottom, red.height / 2) << "rotation " << GetParam();
    // A quarter turn swaps width and height as shown, while the shorter side stays the same, so
    // one set of limits serves all four rotations.
    int shorter = std::min(red.width, red.height);
    // Both edges are inclusive, hence the + 1. With a shorter side of 200 pixels a fifth is 40,
    // and the limit of 200 / 4 = 50 leaves room for rounding by the renderer.
    EXPECT_LE(red.right - red.left + 1, shorter / 4) << "a fifth of the shorter side, give or take a pixel";
    // The last column is width - 1, so this is the number of columns to the right of the stamp.
    // With a shorter side of 200 it must be at least 200 / 25 = 8, and the rows above the stamp
    // likewise.
    EXPECT_GE(red.width - 1 - red.right, shorter / 25) << "a margin to the edge";
    EXPECT_GE(red.top, shorter / 25);
}

INSTANTIATE_TEST_SUITE_P(Rotations, StampPlace, testing::Values(0, 90, 180, 270));

// Every refusal: a non-zero exit, one line saying why, and no output, or the
// output that was there left exactly as it was.
struct Refusal {
    // Does double work: PrintTo shows it, and arguments() compares it to choose the command line.
    // A text changed in the table must be changed there as well.
    const char *what;
    // The codes in the table tell the causes apart: 1 for wrong usage, 2 for the input, 3 for the
    // image, 4 for the output.
    int exit_code;
    const char *reason;  // in the line on standard error
    bool output_there;   // the handler's case: OUTPUT holds an exported copy
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal; otherwise a failing case is no longer shown by its description.
void PrintTo(const Refusal &r, std::ostream *out) {
    *out << r.what << (r.output_there ? ", OUTPUT there" : "");
}

class Refuses : public InsertPdf, public testing::WithParamInterface<Refusal> {
protected:
    // Builds the command line for one case. It writes notes.txt and truncated.pdf whichever case
    // is asked for, so it must run before the folder is listed, or these files would count as
    // leftovers of the program.
    std::vector<std::string> arguments(const std::string &what, const std::string &output) {
        std::string text = dir + "/notes.txt", truncated = dir + "/truncated.pdf", locked = dir + "/locked.pdf";
        pdftest::write_file(text, "not a drawing\n");
        // Keeps at most the first 600 bytes: the header stays, while the end of a longer file,
        // where a PDF says where its cross-reference data starts, is cut off.
        pdftest::write_file(truncated, pdftest::read_file(drawing).substr(0, 600));
        if (what == "not a PDF") return {text, output, STAMP_IMAGE};
        if (what == "a missing input") return {dir + "/missing.pdf", output, STAMP_IMAGE};
        if (what == "a truncated PDF") return {truncated, output, STAMP_IMAGE};
        if (what == "an encrypted PDF") {
            // Between --encrypt and the lone -- stand the user password, the owner password and
            // the key length; the input and the output file follow.
            pdftest::run({QPDF_PATH, "--encrypt", "", "owner", "256", "--", drawing, locked}, dir);
            return {locked, output, STAMP_IMAGE};
        }
        if (what == "a missing image") return {drawing, output, dir + "/missing.tif"};
        if (what == "an image that is no image") return {drawing, output, text};
        // This case and the next but one line ignore `output` and name a place of their own, so
        // they stand in the table with output_there false.
        if (what == "an output folder that does not exist") return {drawing, dir + "/no/such/out.pdf", STAMP_IMAGE};
        if (what == "an output that is a folder") return {drawing, dir + "/folder", STAMP_IMAGE};
        if (what == "two arguments") return {drawing, output};
        // A case whose text matches no line above fails by name, instead of running the program
        // with no arguments and perhaps passing as a usage error.
        ADD_FAILURE() << "no case " << what;
        return {};
    }
};

TEST_P(Refuses, WithANonZeroExitAndNoOutput) {
    const Refusal &r = GetParam();
    std::string output = dir + "/out.pdf";
    // Made for every case, not just the one that aims at it, and before the snapshot, so it
    // belongs to both listings.
    fs::create_directories(dir + "/folder");
    if (r.output_there) pdftest::write_file(output, "the exported copy");
    std::vector<std::string> args = arguments(r.what, output);
    // Taken after all the preparation and right before the run: whatever differs afterwards is the
    // program's doing.
    std::set<std::string> before = entries(dir);

    pdftest::Ran ran = pdftest::insert_pdf(args, dir);
    EXPECT_EQ(ran.exit_code, r.exit_code) << ran.err;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(ran.err.rfind("insert_pdf: ", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(r.reason), std::string::npos) << ran.err;
    // Exactly one newline: a stack trace or a second message after the reason would add more.
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;

    EXPECT_EQ(entries(dir), before) << "no output and no part of one";
    if (r.output_there) {
        // The listing compares names only; this shows that the content was not truncated or
        // rewritten either.
        EXPECT_EQ(pdftest::read_file(output), "the exported copy");
    }
    // A file put in the folder's place would have the same path and leave the listing equal, so
    // its kind is asked too.
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refuses,
    testing::Values(Refusal{"not a PDF", 2, "not a PDF", false}, Refusal{"not a PDF", 2, "not a PDF", true},
                    Refusal{"a missing input", 2, "no such file", false},
                    Refusal{"a truncated PDF", 2, "damaged PDF", true},
                    Refusal{"an encrypted PDF", 2, "encrypted", true},
                    Refusal{"a missing image", 3, "the image cannot be read", false},
                    Refusal{"a missing image", 3, "the image cannot be read", true},
                    Refusal{"an image that is no image", 3, "not an image", true},
                    Refusal{"an output folder that does not exist", 4, "cannot be written", false},
                    Refusal{"an output that is a folder", 4, "not a file that can be replaced", false},
                    Refusal{"two arguments", 1, "usage", true}));

// PDFs broken as damaged or hostile files are: nested past any reader's
// depth, page trees that loop, count wrongly or name the wrong type, content
// that does not end where it should, streams whose /Length is not their
// length. Each ends in a refusal with one line and OUTPUT as the handler
// handed it over, or in a stamped file whose lengths are all true.
struct Hostile {
    const char *what;
    std::vector<std::string> objects;  // numbered from 1, the first the root
    int exit_code;
    const char *reason;  // in the line on standard error; none when stamped
};

void PrintTo(const Hostile &h, std::ostream *out) {
    *out << h.what;
}

// These texts refer to each other by position in a case's list: 1 is the catalog, 2 the page tree,
// 3 the first page and 4 its content. A case that adds an object puts it fifth and refers to it as
// 5 0 R.
const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string one_kid = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
// The length is true as it stands: `0 0 m S` and its newline are 8 bytes, and the next newline
// only parts the data from endstream. Two cases below replace the 8 with a false number.
const std::string content = "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream";
const std::string second_page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

// Replaces the first occurrence only and works on a copy, so the shared constants stay as they
// are. `from` must occur in the text: if it does not, find gives npos and replace throws
// std::out_of_range.
std::string with(std::string text, const std::string &from, const std::string &to) {
    return text.replace(text.find(from), from.size(), to);
}

// All openings come first and then all closings, so nested("[", "]", 3) is [[[]]].
std::string nested(const std::string &open, const std::string &close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

class HostilePdf : public InsertPdf, public testing::WithParamInterface<Hostile> {};

TEST_P(HostilePdf, IsRefusedInOneLineOrStampedWithTrueLengths) {
    const Hostile &h = GetParam();
    std::string input = dir + "/hostile.pdf", output = dir + "/export.pdf";
    pdftest::write_file(input, pdftest::assemble_pdf(h.objects));
    // OUTPUT is there in every case, so a refusal can be checked to have left its content alone
    // and a success to have replaced it.
    pdftest::write_file(output, "the exported copy");
    std::set<std::string> before = entries(dir);

    pdftest::Ran ran = pdftest::insert_pdf({input, output, STAMP_IMAGE}, dir);
    ASSERT_EQ(ran.exit_code, h.exit_code) << ran.err;
    if (h.exit_code == 0) {
        EXPECT_EQ(ran.err, "");
        EXPECT_TRUE(pdftest::passes_qpdf_check(output, dir)) << "without a warning: every length is true";
        EXPECT_EQ(pdftest::images_on_page(output, 1, dir).images, 1);
    } else {
        // Stricter than in Refuses: the line must also name the input file before it gives the
        // reason.
        EXPECT_EQ(ran.err.rfind("insert_pdf: " + input + ": ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(h.reason), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_EQ(pdftest::read_file(output), "the exported copy");
    }
    EXPECT_EQ(entries(dir), before) << "nothing beside OUTPUT, nothing left in the temporary folder";
}

// Two expected outcomes meet in this table. The broken structures end in exit code 2 with a
// reason; the two false lengths, one far too large and one too small for the 8 bytes, end in a
// stamped file, and their reason is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePdf,
    testing::Values(
        Hostile{"3,000 levels of arrays in a page",
                {catalog, one_kid, with(page, ">>", "/Deep " + nested("[", "]", 3000) + " >>"), content},
                2,
                "damaged PDF"},
        Hostile{"3,000 levels of dictionaries in a page",
                {catalog, one_kid, with(page, ">>", "/Deep " + nested("<< /A ", ">> ", 3000) + " >>"), content},
                2,
                "damaged PDF"},
        Hostile{"300 levels of arrays, past what readers read",
                {catalog, one_kid, with(page, ">>", "/Deep " + nested("[", "]", 300) + " >>"), content},
                2,
                "more than 256 levels deep"},
        Hostile{"a page tree whose kid is its own root",
                {catalog, one_kid, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"},
                2,
                "damaged PDF"},
        Hostile{"a loop of /Parent above the page tree",
                {catalog, with(one_kid, ">>", "/Parent 5 0 R >>"), page, content,
                 "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"},
                2,
                "damaged PDF"},
        Hostile{
            "a /Count of -5", {catalog, with(one_kid, "/Count 1", "/Count -5"), page, content}, 2, "counts -5 pages"},
        Hostile{"a first page of /Type /Pgae",
                {catalog, one_kid, with(page, "/Type /Page", "/Type /Pgae"), content},
                2,
                "damaged PDF"},
        Hostile{"a second page of /Type /Pgae",
                {catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", page, content,
                 with(second_page, "/Type /Page", "/Type /Pgae")},
                2,
                "not a page or pages object"},
        Hostile{"content that ends inside a string",
                {catalog, one_kid, page, "<< /Length 8 >>\nstream\n0 0 m (S\n\nendstream"},
                2,
                "ends inside a string"},
        Hostile{"a stream of /Length 99999999999",
                {catalog, one_kid, page, with(content, "/Length 8", "/Length 99999999999")},
                0,
                ""},
        Hostile{"a stream of /Length 3, short of its data",
                {catalog, one_kid, page, with(content, "/Length 8", "/Length 3")},
                0,
                ""}));

// A JVM that ends abruptly, as a crash when native memory runs out ends it
// (here it is halted just before OUTPUT is replaced), leaves nothing beside
// OUTPUT and OUTPUT as it was. The next start removes what it left in the
// temporary folder, and nothing of a program that still runs.
TEST_F(InsertPdf, AJvmEndedAbruptlyLeavesNothingBesideTheOutput) {
    // OUTPUT's folder and the temporary folder are kept apart so that each can be listed alone:
    // the first must stay clean at all times, the second may hold one leftover between the runs.
    std::string exported = dir + "/export", temporary = dir + "/temp", output = exported + "/export.pdf";
    fs::create_directories(exported);
    fs::create_directories(temporary);
    pdftest::write_file(output, "the exported copy");

    // Started by class name with both jars on the class path, so that HaltAtReplace runs in place
    // of the jar's own start. Turning off UsePerfData keeps the JVM from writing its own
    // performance data file.
    pdftest::Ran halted = pdftest::run(
        {JAVA_PATH, "-XX:-UsePerfData", "-Djava.security.manager=allow", "-Djava.io.tmpdir=" + temporary, "-cp",
         std::string(INSERT_PDF_JAR) + ":" + PDF_TEST_TOOLS_JAR, "HaltAtReplace", drawing, output, STAMP_IMAGE},
        dir);
    // The code is none of the 0 to 4 expected from insert_pdf elsewhere, so a run that finished or
    // refused by itself is not mistaken for the halt.
    ASSERT_EQ(halted.exit_code, 134) << halted.err;
    EXPECT_EQ(pdftest::read_file(output), "the exported copy");
    EXPECT_EQ(entries(exported), std::set<std::string>{output});
    EXPECT_EQ(entries(temporary).size(), 1u) << "the document it was about to put in place";

    // The name carries the process id of this test, which is surely alive while the next run looks
    // at it. That makes the file one of a program that still runs, and it has to be spared.
    std::string running = temporary + "/insert_pdf-" + std::to_string(::getpid()) + "-1.part";
    pdftest::write_file(running, "");
    // Given the same temporary folder as the halted run, for otherwise this start would not come
    // across what that one left.
    pdftest::Ran next = pdftest::insert_pdf({drawing, output, STAMP_IMAGE}, dir, temporary);
    ASSERT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(pdftest::images_on_page(output, 1, dir).images, 1);
    // One comparison shows three things: the halted run's file is gone, the running program's is
    // kept, and this run left nothing of its own.
    EXPECT_EQ(entries(temporary), std::set<std::string>{running});
    EXPECT_EQ(entries(exported), std::set<std::string>{output});
}

TEST(StampImage, IsASmallTiff) {
    std::string image = pdftest::read_file(STAMP_IMAGE);
    // The length 4 is needed because the texts hold a zero byte, at which a plain C string would
    // end. II and MM are the two byte orders a TIFF file can start with.
    EXPECT_TRUE(image.rfind(std::string("II*\0", 4), 0) == 0 || image.rfind(std::string("MM\0*", 4), 0) == 0);
    EXPECT_LT(image.size(), 64u * 1024);
}

}  // namespace
