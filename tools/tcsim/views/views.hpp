// The views of a run's record: result.json, trace.txt and the terminal
// summary. Each reads the record, whose texts are masked already; texts
// come out in UTF-8. What a view reads off the server itself (the names of
// objects) it masks with `secrets` before it escapes or writes it.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include <json/json.h>

#include "record.hpp"
#include "scenario.hpp"
#include "secrets.hpp"
#include "views/state.hpp"

namespace tcsim {

// Writes result.json at `path`; false when it cannot be written whole.
bool write_result(const std::string &path, const RunRecord &record, const Secrets &secrets);

// A page for a person; `state` is state.json's content, for the links to
// the datasets' files.
// Written to `out` as it is made.
void write_report(std::ostream &out, const Scenario &scenario, const RunRecord &record,
                  const std::vector<StateChange> &changes, const Json::Value &state, const Secrets &secrets);

// A value written, as property_value_json shows it, the names of the
// objects it refers to masked (its texts are the record's, masked already).
Json::Value shown_value(const tcs::Value &value, const Secrets &secrets);

// junit.xml: a test case per part and per expectation, for CI servers.
std::string junit_view(const Scenario &scenario, const RunRecord &record);

// Every server call of the run, part by part, each part opened by a line.
// Written to `out` as it is made.
void write_trace(std::ostream &out, const RunRecord &record, const Secrets &secrets);

struct TerminalOptions {
    bool show_console = false;
    bool quiet = false;  // the verdict line only
};
void terminal_view(FILE *terminal, const Scenario &scenario, const RunRecord &record, const std::string &out_dir,
                   const TerminalOptions &options);

}  // namespace tcsim
