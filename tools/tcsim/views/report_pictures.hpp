// Pictures of the files a part stamped, beside the report: page 1 of a PDF
// before and after (Debian's poppler pdftoppm), and the first page of a
// Word, Excel or DXF drawing file after, cut to the part of it that is drawn
// on (LibreOffice headless, its Writer, Calc or Draw, makes a PDF of it
// first). Each converter is looked for on
// the search path, and LibreOffice's component in its installation's
// registry; each is optional: without it the report says why no picture is
// there ("not shown: LibreOffice Draw is not installed"), as it does for a
// kind of file no converter opens and for a conversion that failed. Every
// conversion works on a copy under DIR/report-files/work (removed after),
// is given its paths as separate arguments, runs in a group of its own and
// is ended at CONVERSION_LIMIT_MS; a file larger than MOST_BYTES_SHOWN is
// not converted.
#pragma once

#include <json/json.h>

#include <sstream>
#include <string>

#include "record.hpp"
#include "secrets.hpp"

namespace tcsim {

constexpr long CONVERSION_LIMIT_MS = 30000;
constexpr unsigned long long MOST_BYTES_SHOWN = 64ull << 20;

struct PictureOptions {
    bool make = false;    // false: the files are listed, and no picture is made
    std::string out_dir;  // DIR
};

// The dataset files the part replaced: a table linking each to its copy
// under datasets/, then the pictures.
void stamped_files_section(std::ostringstream &out, const PartRecord &part, const Json::Value &state,
                           const Secrets &secrets, const PictureOptions &options);

// Removes the converters' working copies once the report is written.
void remove_picture_work(const PictureOptions &options);

}  // namespace tcsim
