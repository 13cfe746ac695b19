// The report's staging sections: per staging table the rows a part
// inserted with all their columns and the rows it re-marked, the statements
// run, and the BOM structures the inserted BOM rows draw. A long table
// stands in the page with its first rows; the whole of it goes to a page of
// its own under report-files/, linked from there. So does a long console.
#pragma once

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "record.hpp"

namespace tcsim {

// The pages beside report.html, in the folder report-files/ (made with the
// first of them), each written to its file as it is made.
class ExtraPages {
public:
    explicit ExtraPages(std::string folder) : folder_(std::move(folder)) {}
    // The page NAME in the report's style, titled TITLE, `body` writing
    // what it shows.
    void write(const std::string &name, const std::string &title, const std::function<void(std::ostream &)> &body);

private:
    std::string folder_;
};

void staging_rows_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra);
void statements_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra);
void bom_trees_section(std::ostringstream &out, const PartRecord &part);
// The part's console, folded away: its first lines, and all of them in a
// page of their own when there are more.
void console_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra);

// The style of every page of the report.
extern const char REPORT_STYLE[];

}  // namespace tcsim
