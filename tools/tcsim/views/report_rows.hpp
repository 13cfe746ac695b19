// The report's staging sections: per staging table the rows a part
// inserted with all their columns and the rows it re-marked, the statements
// run, and the BOM structures the inserted BOM rows draw. A long table
// stands in the page with its first rows; the whole of it goes to a page of
// its own under report-files/, linked from there.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "record.hpp"

namespace tcsim {

// The pages beside report.html: a name under report-files/ and its content.
struct ExtraPages {
    std::vector<std::pair<std::string, std::string>> pages;
};

void staging_rows_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra);
void statements_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra);
void bom_trees_section(std::ostringstream &out, const PartRecord &part);

// The style of every page of the report.
extern const char REPORT_STYLE[];

}  // namespace tcsim
