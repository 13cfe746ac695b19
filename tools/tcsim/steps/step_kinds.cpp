// The table of step kinds.
#include "steps/step.hpp"

namespace tcsim {

const std::vector<StepKind> &step_kinds() {
    static const std::vector<StepKind> kinds = {
        {"run_handler", {"task", "arguments"}, true, read_run_handler_step},
        {"call_service", {"arguments"}, true, read_call_service_step},
        {"login", {}, true, read_login_step},
        {"faults", {}, false, read_faults_step},
    };
    return kinds;
}

}  // namespace tcsim
