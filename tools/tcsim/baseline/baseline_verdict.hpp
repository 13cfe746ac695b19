// A run held against an accepted baseline (`tcsim run ... --baseline B`):
// what the comparison found, as the report, result.json, junit.xml and the
// terminal tell it.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include <json/json.h>

#include "baseline/baseline_compare.hpp"
#include "junit_xml.hpp"

namespace tcsim {

struct BaselineVerdict {
    bool asked = false;        // --baseline was given
    std::string baseline;      // the folder, as given
    std::string run_baseline;  // DIR/baseline, the run's own
    std::string error;         // why it could not be compared; empty when it was
    BaselineDifferences differences;

    bool differs() const { return asked && (!error.empty() || differences.count > 0); }
};

// The report's section, at the top of report.html.
void baseline_section(std::ostringstream &out, const BaselineVerdict &verdict);

// result.json's "baseline" member: { "baseline", "same", "count",
// "differences", "files", "error" }.
Json::Value baseline_json(const BaselineVerdict &verdict);

// Adds the "baseline" member as the last member of result.json, which is
// written already; false when the file does not end as result.json does.
bool add_baseline_to_result(const std::string &path, const BaselineVerdict &verdict);

// junit.xml's test case "baseline B", failed by the first difference (all
// of them in its text).
JunitCase baseline_case(const std::string &classname, const BaselineVerdict &verdict);

// The terminal's lines, before the verdict: one with the count, then each
// difference (not with --quiet).
void baseline_lines(FILE *terminal, const BaselineVerdict &verdict, bool quiet);

}  // namespace tcsim
