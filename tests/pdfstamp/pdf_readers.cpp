// Test support: running the readers and reading what they print.
#include "pdf_readers.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pdftest {

// A file that cannot be opened reads as an empty string, so callers such as run and
// red_on_first_page see a missing file and an empty one alike.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Forks, runs argv[0] with its output going to two files in folder, waits, then reads both files
// back. Files rather than pipes mean a program that prints much on both streams never blocks on a
// full pipe. argv must not be empty, and argv[0] must be a path, since execv does not search PATH.
Ran run(const std::vector<std::string> &argv, const std::string &folder) {
    static int runs = 0;
    std::string stem = folder + "/.ran-" + std::to_string(++runs);
    std::string out_path = stem + ".out", err_path = stem + ".err";
    std::vector<char *> args;
    // These pointers borrow the strings in argv, which outlive the call; execv needs the closing
    // null to find the end of the list.
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    Ran ran;
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves the forked child without running the test program's exit handlers or
        // flushing its copied stdio buffers a second time.
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork or a program ended by a signal leaves exit_code at its initial value.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.exit_code = WEXITSTATUS(status);
    ran.out = read_file(out_path);
    ran.err = read_file(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return ran;
}

// The JVM's performance data would go to /tmp, which the suite keeps clean,
// and so would the program's file while it writes.
Ran insert_pdf(const std::vector<std::string> &arguments, const std::string &folder, const std::string &temporary) {
    std::vector<std::string> argv = {JAVA_PATH, "-XX:-UsePerfData",
                                     "-Djava.io.tmpdir=" + (temporary.empty() ? folder : temporary), "-jar",
                                     INSERT_PDF_JAR};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, folder);
}

// Object i of the list gets number i + 1, and the trailer names object 1 as the root, so the
// catalog must come first.
std::string assemble_pdf(const std::vector<std::string> &objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object's header is added: the first object stands at 9,
        // the length of the "%PDF-1.4" line with its newline.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Each entry must be exactly 20 bytes, hence the padding and the blank before the newline:
        // offset 9 becomes "0000000009 00000 n ".
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void make_drawing(const std::string &pdf, const std::string &folder, int rotation) {
    run({JAVA_PATH, "-XX:-UsePerfData", "-cp", PDF_MAKERS_JAR, "MakeDrawing", pdf, std::to_string(rotation)}, folder);
}

PageImages images_on_page(const std::string &pdf, int page, const std::string &folder) {
    PageImages found;
    std::istringstream lines(run({PDFIMAGES_PATH, "-list", pdf}, folder).out);
    std::string line;
    std::getline(lines, line);  // the heading
    std::getline(lines, line);  // and its rule
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int on_page = 0, number = 0;
        std::string type;
        if (!(fields >> on_page >> number >> type) || on_page != page) continue;
        if (type == "image") ++found.images;
        if (type == "smask") ++found.smasks;
    }
    return found;
}

// Gives -1 when qpdf fails; stoi stops at the newline after the number.
int page_count(const std::string &pdf, const std::string &folder) {
    Ran ran = run({QPDF_PATH, "--show-npages", pdf}, folder);
    return ran.exit_code == 0 ? std::stoi(ran.out) : -1;
}

// qpdf also exits non-zero for mere warnings, so those fail the check too.
bool passes_qpdf_check(const std::string &pdf, const std::string &folder) {
    return run({QPDF_PATH, "--check", pdf}, folder).exit_code == 0;
}

std::string page_text(const std::string &pdf, int page, const std::string &folder) {
    std::string n = std::to_string(page);
    return run({PDFTOTEXT_PATH, "-f", n, "-l", n, pdf, "-"}, folder).out;
}

// A binary PPM (P6) with 8-bit samples, as pdftoppm writes it.
RedArea red_on_first_page(const std::string &pdf, const std::string &folder) {
    std::string stem = folder + "/.page";
    // With -singlefile the picture is named stem.ppm, without a page number.
    run({PDFTOPPM_PATH, "-r", "24", "-f", "1", "-l", "1", "-singlefile", pdf, stem}, folder);
    std::string ppm = read_file(stem + ".ppm");
    ::unlink((stem + ".ppm").c_str());
    RedArea area;
    std::istringstream header(ppm);
    std::string magic;
    int max = 0;
    if (!(header >> magic >> area.width >> area.height >> max) || magic != "P6" || max != 255) return {};
    // A single whitespace byte parts the header from the samples: after "P6", "200 100" and "255"
    // on three lines, tellg gives 14 and the samples start at 15.
    std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    if (ppm.size() < start + 3u * area.width * area.height) return {};
    // Starting at the far edges lets the first red pixel set both minima; without one, count stays
    // as it began and left and top keep the page's size.
    area.left = area.width;
    area.top = area.height;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const unsigned char *p =
                reinterpret_cast<const unsigned char *>(ppm.data()) + start + 3u * (y * area.width + x);
            // White paper has a high red sample too, so green and blue must be low: 200, 100, 100
            // counts, 255, 255, 255 does not.
            if (p[0] < 150 || p[1] > 110 || p[2] > 110) continue;
            ++area.count;
            area.left = std::min(area.left, x);
            area.right = std::max(area.right, x);
            area.top = std::min(area.top, y);
            area.bottom = std::max(area.bottom, y);
        }
    return area;
}

}  // namespace pdftest
