#include "views/report_pictures.hpp"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <proc/events.hpp>
#include <proc/process.h>
#include <tcserver/host.hpp>

#include "charset.hpp"
#include "child.hpp"
#include "views/report_html.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tcsim {

namespace {

const char PICTURES_FOLDER[] = "report-files";
const char WORK_FOLDER[] = "report-files/work";

#ifdef _WIN32
int dup_fd(int fd) {
    return ::_dup(fd);
}
void dup2_fd(int from, int to) {
    ::_dup2(from, to);
}
void close_fd(int fd) {
    ::_close(fd);
}
int open_null() {
    return ::_open(NULL_DEVICE, _O_WRONLY);
}
#else
int dup_fd(int fd) {
    return ::dup(fd);
}
void dup2_fd(int from, int to) {
    ::dup2(from, to);
}
void close_fd(int fd) {
    ::close(fd);
}
int open_null() {
    return ::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC);
}
#endif

// While it lives, what the converters print goes nowhere: the terminal is
// the run's summary.
class OutputSilenced {
public:
    OutputSilenced() {
        std::fflush(stdout);
        std::fflush(stderr);
        int null = open_null();
        if (null < 0) return;
        saved_out_ = dup_fd(1);
        saved_err_ = dup_fd(2);
        dup2_fd(null, 1);
        dup2_fd(null, 2);
        close_fd(null);
    }
    ~OutputSilenced() {
        if (saved_out_ >= 0) dup2_fd(saved_out_, 1), close_fd(saved_out_);
        if (saved_err_ >= 0) dup2_fd(saved_err_, 2), close_fd(saved_err_);
    }
    OutputSilenced(const OutputSilenced &) = delete;
    OutputSilenced &operator=(const OutputSilenced &) = delete;

private:
    int saved_out_ = -1, saved_err_ = -1;
};

std::string found_program(const char *name) {
    char path[4096];
    return proc_find_program(name, path, sizeof path) == PROC_OK ? std::string(path) : std::string();
}

// Empty when `what` (the converter, as the report names it) ran to its end
// with exit code 0 within the limit and made `made`; else why no picture
// was made, as the report says it.
std::string conversion_problem(const std::vector<std::string> &arguments, const std::string &what,
                               const fs::path &made) {
    std::vector<const char *> argv;
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    proc::GroupEnd end;
    {
        OutputSilenced quiet;
        end = proc::run_in_own_group(argv.data(), CONVERSION_LIMIT_MS);
    }
    if (end.outlived_limit)
        return "not shown: " + what + " was ended after " + std::to_string(CONVERSION_LIMIT_MS / 1000) + " s";
    if (end.status != PROC_OK) return "not shown: " + what + " could not be started";
    if (end.exit_code != 0) return "not shown: " + what + " failed (exit code " + std::to_string(end.exit_code) + ")";
    std::error_code failed;
    if (!fs::is_regular_file(made, failed)) return "not shown: " + what + " could not convert it";
    return {};
}

std::string lower_extension(const std::string &name) {
    std::string ext = fs::path(name).extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool is_pdf(const std::string &name) {
    return lower_extension(name) == ".pdf";
}

// The LibreOffice component that opens a kind of file (by its extension)
// and its PDF export; `name` is empty for a kind no converter is known for.
// Each component lists itself in the installation's registry as `registry`
// (Debian packages them apart: libreoffice-writer-nogui, -calc-nogui and
// -draw-nogui, the last also for the DXF import).
struct Component {
    const char *name = "", *registry = "", *filter = "";
};

Component component_for(const std::string &file_name) {
    std::string ext = lower_extension(file_name);
    for (const char *writer : {".doc", ".docx", ".odt", ".rtf"})
        if (ext == writer) return {"Writer", "writer.xcd", "pdf:writer_pdf_Export"};
    for (const char *calc : {".xls", ".xlsx", ".ods"})
        if (ext == calc) return {"Calc", "calc.xcd", "pdf:calc_pdf_Export"};
    if (ext == ".dxf") return {"Draw", "draw.xcd", "pdf:draw_pdf_Export"};
    return {};
}

bool is_office(const std::string &name) {
    return *component_for(name).name != '\0';
}

// False only when `soffice` sits in an installation whose registry folder
// is there and lists no such component; a layout of its own is given the
// benefit of the doubt, and a failed conversion then says so.
bool component_installed(const std::string &soffice, const Component &component) {
    std::error_code failed;
    fs::path program = fs::canonical(soffice, failed);
    if (failed) return true;
    fs::path registry = program.parent_path().parent_path() / "share" / "registry";
    if (!fs::is_directory(registry, failed)) return true;
    return fs::exists(registry / component.registry, failed) || failed;
}

// What a file of no known kind is called in the report: its extension, or
// that it has none.
std::string kind_of(const std::string &name) {
    std::string ext = lower_extension(name);
    return ext.empty() ? "without an extension" : ext;
}

// file:///... as LibreOffice takes a folder for its profile.
std::string file_url(const fs::path &folder) {
    std::string path = fs::absolute(folder).generic_string();
    return std::string("file://") + (path.rfind('/', 0) == 0 ? "" : "/") + link_target(path);
}

struct Picture {
    std::string file;       // under DIR, when made
    std::string not_shown;  // why not, else
    long shown_width = 0;   // CSS pixels the page shows it at; 0: as wide as the style lets it
};

// Page 1 of `pdf` as DIR/report-files/NAME.png.
Picture pdf_page(const std::string &pdf, const std::string &name, const PictureOptions &options) {
    std::string pdftoppm = found_program("pdftoppm");
    if (pdftoppm.empty()) return {{}, "not shown: pdftoppm (poppler-utils) is not installed"};
    std::string relative = std::string(PICTURES_FOLDER) + "/" + name;
    fs::path prefix = fs::path(options.out_dir) / relative;
    std::string problem = conversion_problem(
        {pdftoppm, "-png", "-singlefile", "-f", "1", "-l", "1", "-scale-to", "900", pdf, prefix.string()}, "pdftoppm",
        prefix.string() + ".png");
    if (!problem.empty()) return {{}, problem};
    return {relative + ".png", {}};
}

// The part of a page that is drawn on, in points from its top left corner.
struct Region {
    long left = 0, top = 0, width = 0, height = 0;
};

const long SCAN_DPI = 72;          // a pixel of the scan is a point
const long REGION_PIXELS = 1400;   // the longer side of a region's picture
const long MOST_REGION_DPI = 600;  // a tiny region is not blown up further
const long LEAST_REGION_DPI = 10;  // nor a large one made too small to read
const long REGION_MARGIN = 8;      // points of white around it, inside the page

// A region is shown at one scale, so that the text of a small one does not
// stand larger than that of a full page; the style keeps it within the page.
const long SHOWN_PIXELS_PER_POINT = 2;
const unsigned long long MOST_SCAN_BYTES = 64ull << 20;

// The drawn-on part of a grey scan (PGM, "P5", 8 bits) of a page; empty
// when the scan cannot be read or the page is blank.
std::optional<Region> drawn_region(const std::string &pgm_path) {
    std::error_code failed;
    auto size = fs::file_size(pgm_path, failed);
    if (failed || size > MOST_SCAN_BYTES) return std::nullopt;
    std::string pgm = read_whole_file(pgm_path);
    std::istringstream header(pgm);
    std::string magic;
    long width = 0, height = 0, most = 0;
    header >> magic >> width >> height >> most;
    if (!header || magic != "P5" || most != 255 || width <= 0 || height <= 0) return std::nullopt;
    std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    if (pgm.size() < start || (pgm.size() - start) / width < static_cast<std::size_t>(height)) return std::nullopt;
    long left = width, right = -1, top = height, bottom = -1;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + y * width + x]) < 255) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    left = std::max(0L, left - REGION_MARGIN), top = std::max(0L, top - REGION_MARGIN);
    right = std::min(width - 1, right + REGION_MARGIN), bottom = std::min(height - 1, bottom + REGION_MARGIN);
    return Region{left, top, right - left + 1, bottom - top + 1};
}

// The drawn-on part of page 1 of `pdf` as DIR/report-files/NAME.png, as
// large as REGION_PIXELS allows: a drawing sits small on its page, and a
// form or a sheet often fills its top lines only. Where the page cannot be
// scanned, the whole page.
Picture pdf_drawn_region(const std::string &pdf, const std::string &name, const PictureOptions &options) {
    std::string pdftoppm = found_program("pdftoppm");
    if (pdftoppm.empty()) return {{}, "not shown: pdftoppm (poppler-utils) is not installed"};
    fs::path scan = fs::path(options.out_dir) / WORK_FOLDER / (name + "-scan");
    std::string problem = conversion_problem({pdftoppm, "-gray", "-thinlinemode", "solid", "-singlefile", "-f", "1",
                                              "-l", "1", "-r", std::to_string(SCAN_DPI), pdf, scan.string()},
                                             "pdftoppm", scan.string() + ".pgm");
    std::optional<Region> region = problem.empty() ? drawn_region(scan.string() + ".pgm") : std::nullopt;
    if (!region) return pdf_page(pdf, name, options);
    long dpi = std::min(MOST_REGION_DPI, SCAN_DPI * REGION_PIXELS / std::max(region->width, region->height));
    dpi = std::max(dpi, LEAST_REGION_DPI);
    auto at = [&](long points) { return std::to_string(points * dpi / SCAN_DPI); };
    std::string relative = std::string(PICTURES_FOLDER) + "/" + name;
    fs::path prefix = fs::path(options.out_dir) / relative;
    problem = conversion_problem({pdftoppm,
                                  "-png",
                                  "-thinlinemode",
                                  "solid",
                                  "-singlefile",
                                  "-f",
                                  "1",
                                  "-l",
                                  "1",
                                  "-r",
                                  std::to_string(dpi),
                                  "-x",
                                  at(region->left),
                                  "-y",
                                  at(region->top),
                                  "-W",
                                  at(region->width),
                                  "-H",
                                  at(region->height),
                                  pdf,
                                  prefix.string()},
                                 "pdftoppm", prefix.string() + ".png");
    if (!problem.empty()) return {{}, problem};
    return {relative + ".png", {}, region->width * SHOWN_PIXELS_PER_POINT};
}

// A copy of `source` in the working folder, to convert from: the site's
// file and the run's own copy stay untouched.
std::string work_copy(const std::string &source, const std::string &name, const PictureOptions &options,
                      std::string &problem) {
    std::error_code failed;
    fs::path work = fs::path(options.out_dir) / WORK_FOLDER;
    fs::create_directories(work, failed);
    auto size = fs::file_size(source, failed);
    if (failed) {
        problem = "not shown: the file cannot be read";
        return {};
    }
    if (size > MOST_BYTES_SHOWN) {
        problem = "not shown: larger than " + std::to_string(MOST_BYTES_SHOWN >> 20) + " MiB";
        return {};
    }
    fs::path copy = work / name;
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        problem = "not shown: no copy could be made to convert";
        return {};
    }
    return copy.string();
}

Picture picture_of(const std::string &source, const std::string &original_name, const std::string &name,
                   const PictureOptions &options) {
    if (!options.make) return {{}, "not shown: a sweep makes no pictures"};
    bool pdf = is_pdf(original_name);
    if (!pdf && !is_office(original_name))
        return {{}, "not shown: this kind of file (" + kind_of(original_name) + ") has no converter"};
    Component component = component_for(original_name);
    std::string soffice = pdf ? std::string() : found_program("soffice");
    if (!pdf && soffice.empty()) return {{}, "not shown: LibreOffice is not installed"};
    if (!pdf && !component_installed(soffice, component))
        return {{}, std::string("not shown: LibreOffice ") + component.name + " is not installed"};
    std::string problem;
    std::string copy = work_copy(source, name + (pdf ? ".pdf" : lower_extension(original_name)), options, problem);
    if (copy.empty()) return {{}, problem};
    if (pdf) return pdf_page(copy, name, options);
    fs::path work = fs::path(options.out_dir) / WORK_FOLDER;
    std::string problem_converting =
        conversion_problem({soffice, "-env:UserInstallation=" + file_url(work / "profile"), "--headless", "--norestore",
                            "--convert-to", component.filter, "--outdir", work.string(), copy},
                           std::string("LibreOffice ") + component.name, work / (name + ".pdf"));
    if (!problem_converting.empty()) return {{}, problem_converting};
    return pdf_drawn_region((work / (name + ".pdf")).string(), name, options);
}

// What the picture of a file after the run shows.
std::string after_caption(const std::string &name) {
    return is_pdf(name) ? "page 1" : "first page, cut to what is on it";
}

std::string figure(const Picture &picture, const std::string &caption) {
    if (picture.file.empty())
        return "<figure>" + absent(picture.not_shown) + "<figcaption>" + escaped(caption) + "</figcaption></figure>";
    std::string target = link_target(picture.file);
    std::string width =
        picture.shown_width > 0 ? " style=\"width: " + std::to_string(picture.shown_width) + "px\"" : std::string();
    return "<figure><a href=\"" + target + "\"><img src=\"" + target + "\" alt=\"" + escaped(caption) + "\"" + width +
           "></a><figcaption>" + escaped(caption) + "</figcaption></figure>";
}

// The dataset's file as laid out after the run, to link to.
std::string laid_out_path(const Json::Value &state, const std::string &dataset, const std::string &reference) {
    for (const Json::Value &d : state["datasets"])
        if (d["id"].asString() == dataset)
            for (const Json::Value &f : d["files"])
                if (f["reference"].asString() == reference) return f["path"].asString();
    return {};
}

struct Replaced {
    std::string dataset, reference, name, path;  // UTF-8; path under DIR
    tag_t before = NULLTAG;
};

std::vector<Replaced> replaced_files(const PartRecord &part, const Json::Value &state, const Secrets &secrets) {
    std::vector<Replaced> out;
    for (const tcs::Event &e : part.server_events) {
        if (e.kind != tcs::Event::Kind::references_saved) continue;
        for (const tcs::NamedReferenceView &after : e.references_after) {
            tag_t before = NULLTAG;
            for (const tcs::NamedReferenceView &b : e.references_before)
                if (b.name == after.name) before = b.file;
            if (before == after.file) continue;
            Replaced r;
            r.dataset = secrets.mask_utf8(object_name(e.object));
            r.reference = gbk_to_utf8(after.name);
            r.name = secrets.mask_utf8(gbk_to_utf8(tcs::original_file_name(after.file)));
            r.path = laid_out_path(state, r.dataset, r.reference);
            r.before = before;
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

void stamped_files_section(std::ostringstream &out, const PartRecord &part, const Json::Value &state,
                           const Secrets &secrets, const PictureOptions &options) {
    std::vector<Replaced> files = replaced_files(part, state, secrets);
    if (files.empty()) return;
    std::vector<std::vector<std::string>> rows;
    for (const Replaced &r : files) {
        std::string link =
            r.path.empty() ? escaped(r.name) : "<a href=\"" + link_target(r.path) + "\">" + escaped(r.name) + "</a>";
        rows.push_back({escaped(r.dataset), escaped(r.reference), link});
    }
    out << "<h3>Dataset files replaced</h3>\n";
    table(out, {"dataset", "reference", "file after the run"}, rows);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Replaced &r = files[i];
        if (r.path.empty()) continue;
        std::string name = "step" + std::to_string(part.number) + "-file" + std::to_string(i + 1);
        std::string after = (fs::path(options.out_dir) / r.path).string();
        out << "<div class=\"pictures\">";
        if (is_pdf(r.name) && r.before != NULLTAG)
            out << figure(picture_of(tcs::file_path(r.before), r.name, name + "-before", options),
                          r.name + " before the run, page 1");
        out << figure(picture_of(after, r.name, name + "-after", options),
                      r.name + " after the run, " + after_caption(r.name));
        out << "</div>\n";
    }
}

void remove_picture_work(const PictureOptions &options) {
    std::error_code ignored;
    fs::remove_all(fs::path(options.out_dir) / WORK_FOLDER, ignored);
}

}  // namespace tcsim
