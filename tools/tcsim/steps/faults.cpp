// "faults": from this point on, the given server functions fail their nth
// call with the given status, to rehearse what the libraries do when the
// server refuses.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "json_node.hpp"

namespace tcsim {

namespace {

class Faults : public Step {
public:
    std::vector<FaultSpec> faults;

    std::optional<int> run(std::vector<std::string> &) const override {
        for (const FaultSpec &f : faults) tcs::arm_fault(f.function, f.nth, f.status);
        return std::nullopt;
    }

    std::string summary() const override {
        std::string text;
        for (const FaultSpec &f : faults)
            text += (text.empty() ? "" : ", ") + f.function + " call " + std::to_string(f.nth) + " fails with " +
                    std::to_string(f.status);
        return text;
    }

    void describe(Json::Value &facts) const override {
        facts["faults"] = Json::Value(Json::arrayValue);
        for (const FaultSpec &f : faults) {
            Json::Value fault;
            fault["function"] = f.function;
            fault["nth"] = f.nth;
            fault["status"] = f.status;
            facts["faults"].append(fault);
        }
    }
};

}  // namespace

std::unique_ptr<Step> read_faults_step(const Node &node, const Names &) {
    auto step = std::make_unique<Faults>();
    step->faults = read_faults(node.at("faults"));
    return step;
}

}  // namespace tcsim
