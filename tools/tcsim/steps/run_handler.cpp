// "run_handler": the server runs a registered workflow action handler, as a
// workflow reaching the action would, with the task and the arguments the
// site configured.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "erp_login_checks.hpp"
#include "handler_arguments.hpp"
#include "json_node.hpp"
#include "nearest_name.hpp"

namespace tcsim {

namespace {

// Runs one registered action handler, with a task if the scenario names one. The reader below
// fills the fields once, and the const methods then only read them. `check` judges the name
// against the handlers in its context, while `run` learns from the server's answer whether it
// exists; both report an unknown name with a suggestion. Text leaving the class is converted from
// GBK to UTF-8.
class RunHandler : public Step {
public:
    std::string name;                    // GBK
    std::string task;                    // reference, GBK; empty for none
    std::vector<std::string> arguments;  // GBK

    std::optional<int> run(std::vector<std::string> &problems) const override {
        tag_t task_tag = task.empty() ? NULLTAG : tcs::find_object(task);
        auto status = tcs::run_handler(name, task_tag, arguments);
        // An empty status means that no handler ran, which differs from a handler returning 0. A
        // non-zero status is no problem here: it goes back to the caller as the result.
        if (!status)
            problems.push_back("no action handler named \"" + gbk_to_utf8(name) + "\" is registered" +
                               did_you_mean(gbk_to_utf8(name), utf8_names(tcs::handler_names())));
        return status;
    }

    std::string summary() const override {
        return gbk_to_utf8(name) + (task.empty() ? " without a task" : " on " + gbk_to_utf8(task));
    }

    void check(const CheckContext &context, std::vector<Finding> &findings) const override {
        if (!registered(context.handlers, name)) {
            findings.push_back({at, false,
                                "no loaded deliverable registers a handler named \"" + gbk_to_utf8(name) +
                                    "\" (the handlers: " + names_of(context.handlers) + ")" +
                                    did_you_mean(gbk_to_utf8(name), utf8_names(context.handlers))});
            // The checks below are about the named handler, so they are skipped when nothing
            // registers it.
            return;
        }
        check_handler_arguments(context, name, arguments, task, at, findings);
        check_erp_login(context, name, at, findings);
    }

    void describe(Json::Value &facts) const override {
        facts["name"] = gbk_to_utf8(name);
        if (!task.empty()) facts["task"] = gbk_to_utf8(task);
        // Set before the loop, so that a step without arguments still gives [] and not a missing
        // key.
        facts["arguments"] = Json::Value(Json::arrayValue);
        for (const std::string &a : arguments) facts["arguments"].append(gbk_to_utf8(a));
    }
};

}  // namespace

std::unique_ptr<Step> read_run_handler_step(const Node &node, const Names &names) {
    auto step = std::make_unique<RunHandler>();
    step->name = node.at("run_handler").nonempty_text();
    if (node.has("task")) step->task = read_reference(node.at("task"), names);
    if (node.has("arguments")) step->arguments = gbk_texts(node.at("arguments"));
    return step;
}

}  // namespace tcsim
