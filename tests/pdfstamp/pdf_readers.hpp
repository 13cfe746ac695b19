// Test support: outside programs run directly, and PDFs read back with real
// readers (poppler's pdfimages, pdftotext and pdftoppm, and qpdf), so a test
// sees a stamped file as a person's PDF reader would.
#pragma once

#include <string>
#include <vector>

namespace pdftest {

struct Ran {
    int exit_code = -1;  // -1 when the program did not run or did not end normally
    std::string out, err;
};

// Runs argv[0] (a path) with the rest as its arguments, standard output and
// error caught in files under `folder`.
Ran run(const std::vector<std::string> &argv, const std::string &folder);

// java -jar insert_pdf.jar with these arguments, its temporary folder
// (java.io.tmpdir) `temporary`, or `folder` when that is empty.
Ran insert_pdf(const std::vector<std::string> &arguments, const std::string &folder, const std::string &temporary = "");

// A PDF of these objects, numbered from 1 with the first as the root, and a
// cross-reference table that fits them.
std::string assemble_pdf(const std::vector<std::string> &objects);

// MakeDrawing: the two-sheet drawing, its first sheet turned by `rotation`.
void make_drawing(const std::string &pdf, const std::string &folder, int rotation = 0);

struct PageImages {
    int images = 0;  // what pdfimages lists as "image" on the page
    int smasks = 0;  // their transparency masks
};
PageImages images_on_page(const std::string &pdf, int page, const std::string &folder);
int page_count(const std::string &pdf, const std::string &folder);  // -1 when qpdf cannot tell
bool passes_qpdf_check(const std::string &pdf, const std::string &folder);
std::string page_text(const std::string &pdf, int page, const std::string &folder);

// The first page as pdftoppm shows it, and where its stamp-red pixels lie.
struct RedArea {
    int width = 0, height = 0;                     // of the rendered page
    int count = 0;                                 // red pixels
    int left = 0, top = 0, right = 0, bottom = 0;  // their bounding box
};
RedArea red_on_first_page(const std::string &pdf, const std::string &folder);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);

}  // namespace pdftest
