// The views of a run's record: result.json, trace.txt and the terminal
// summary. Each reads the record only; texts come out in UTF-8, and masking
// secrets is the writer's last step (runner.cpp).
#pragma once

#include <cstdio>
#include <string>

#include <json/json.h>

#include "record.hpp"
#include "scenario.hpp"
#include "secrets.hpp"
#include "views/state.hpp"

namespace tcsim {

Json::Value result_view(const RunRecord &record);

// A page for a person; `state` is state.json's content, for the links to
// the datasets' files.
std::string report_view(const Scenario &scenario, const RunRecord &record, const std::vector<StateChange> &changes,
                        const Json::Value &state);

// Every server call of the run, part by part, each part opened by a line.
std::string trace_view(const RunRecord &record);

struct TerminalOptions {
    bool show_console = false;
    bool quiet = false;  // the verdict line only
};
void terminal_view(FILE *terminal, const Scenario &scenario, const RunRecord &record, const std::string &out_dir,
                   const TerminalOptions &options, const Secrets &secrets);

}  // namespace tcsim
