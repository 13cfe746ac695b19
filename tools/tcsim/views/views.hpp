// The views of a run's record: result.json, trace.txt and the terminal
// summary. Each reads the record, whose texts are masked already; texts
// come out in UTF-8. What a view reads off the server itself (the names of
// objects) it masks with `secrets` before it escapes or writes it.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "baseline/baseline_verdict.hpp"
#include "record.hpp"
#include "scenario.hpp"
#include "secrets.hpp"
#include "views/report_pictures.hpp"
#include "views/report_rows.hpp"
#include "views/state.hpp"

namespace tcsim {

// Writes result.json at `path`; false when it cannot be written whole.
bool write_result(const std::string &path, const RunRecord &record, const Secrets &secrets);

// What the report tells of the run beside its record.
struct ReportFacts {
    std::string command_line;                                       // as given, UTF-8
    std::string started;                                            // "2026-03-05 08:04:09", local time
    double seconds = 0;                                             // how long the run took
    std::string version;                                            // tcsim's
    std::vector<std::pair<std::string, std::string>> deliverables;  // name, its file and when it was built
    PictureOptions pictures;
    const BaselineVerdict *baseline = nullptr;  // with --baseline: a section at the top
};

// A page for a person; `state_before` and `state` are state-before.json's
// and state.json's content, for naming what changed and for the links to
// the datasets' files. Pages beside it (long tables) go into `extra`.
std::string report_view(const Scenario &scenario, const RunRecord &record, const std::vector<StateChange> &changes,
                        const Json::Value &state_before, const Json::Value &state, const Secrets &secrets,
                        const ReportFacts &facts, ExtraPages &extra);

// A value written, as property_value_json shows it, the names of the
// objects it refers to masked (its texts are the record's, masked already).
Json::Value shown_value(const tcs::Value &value, const Secrets &secrets);

// junit.xml: a test case per part and per expectation, for CI servers, and
// one for the baseline when the run was held against one.
std::string junit_view(const Scenario &scenario, const RunRecord &record, const BaselineVerdict &baseline = {});

// Every server call of the run, part by part, each part opened by a line.
// Written to `out` as it is made.
void write_trace(std::ostream &out, const RunRecord &record, const Secrets &secrets);

struct TerminalOptions {
    bool show_console = false;
    bool quiet = false;                         // the verdict line only
    const BaselineVerdict *baseline = nullptr;  // with --baseline: its lines before the verdict
};
void terminal_view(FILE *terminal, const Scenario &scenario, const RunRecord &record, const std::string &out_dir,
                   const TerminalOptions &options);

}  // namespace tcsim
