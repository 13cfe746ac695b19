// The kinds of step a scenario can hold, as a table: each kind lives in a
// file of its own in this folder, with its reading (and validation), its run
// and what it tells about itself. The reader and the runner walk the table
// and know no kind by name.
#pragma once

#include <json/json.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "findings.hpp"
#include "scenario.hpp"

namespace tcsim {

class Node;
struct Names;
struct StepKind;

// One step of a scenario, read and checked, ready to run.
class Step {
public:
    virtual ~Step() = default;

    // Runs the step on the server. The status the libraries returned, or
    // none for a step that calls nothing that returns one. What keeps the
    // step from running as written goes into `problems`.
    virtual std::optional<int> run(std::vector<std::string> &problems) const = 0;

    // What runs, for people: "bq-signoff-form on BQ1001发布/审核" (UTF-8).
    virtual std::string summary() const = 0;

    // What runs, for result.json: name, task, arguments (UTF-8).
    virtual void describe(Json::Value &facts) const = 0;

    // What `tcsim check` can find wrong with the step before it runs.
    virtual void check(const CheckContext &, std::vector<Finding> &) const {}

    const StepKind *kind = nullptr;
    Position at;
    std::string title;  // UTF-8, for people
    Expectation expect;
};

struct StepKind {
    const char *key;                 // the key that makes a step of this kind; also its name
    std::vector<const char *> keys;  // the further keys it takes, beside "title" (and "expect")
    bool takes_expectations;
    std::unique_ptr<Step> (*read)(const Node &step, const Names &names);
};

// Every kind, in the order the documentation lists them.
const std::vector<StepKind> &step_kinds();

// The kinds' readers, one per file of this folder.
std::unique_ptr<Step> read_run_handler_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_call_service_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_login_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_faults_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_create_item_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_set_property_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_ask_property_step(const Node &step, const Names &names);
std::unique_ptr<Step> read_save_bom_window_step(const Node &step, const Names &names);

}  // namespace tcsim
