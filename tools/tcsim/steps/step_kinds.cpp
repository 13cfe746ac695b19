// The table of step kinds.
#include "steps/step.hpp"

namespace tcsim {

// Builds the table on the first call and returns that same one ever after, so pointers to its
// entries stay valid between calls.
const std::vector<StepKind> &step_kinds() {
    // Row "run_handler", for example, allows "task" and "arguments" beside its own key.
    static const std::vector<StepKind> kinds = {
        {"run_handler", {"task", "arguments"}, true, read_run_handler_step},
        {"call_service", {"arguments"}, true, read_call_service_step},
        {"login", {}, true, read_login_step},
        {"faults", {}, false, read_faults_step},
        {"create_item", {}, true, read_create_item_step},
        {"set_property", {}, true, read_set_property_step},
        {"ask_property", {}, true, read_ask_property_step},
        {"save_bom_window", {}, true, read_save_bom_window_step},
    };
    return kinds;
}

}  // namespace tcsim
