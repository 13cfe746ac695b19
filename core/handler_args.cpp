// The handler-argument idiom, written once for every handler.
#include "handler_args.h"

#include <fclasses/tc_string.h>
#include <tc/tc.h>

#include "tc_log.h"

int handler_argument_count(const EPM_action_message_t &message) {
    return message.arguments ? TC_number_of_arguments(message.arguments) : 0;
}

void read_handler_arguments(const EPM_action_message_t &message, const char *split_call_text, const char *unit,
                            int line, const std::function<void(const char *name, const char *value)> &use) {
    int count = handler_argument_count(message);
    for (int i = 0; i < count; ++i) {
        const char *argument = TC_next_argument(message.arguments);
        if (!argument) break;
        char *name = nullptr;
        char *value = nullptr;
        int ifail = ITK_ask_argument_named_value(argument, &name, &value);
        if (ifail != ITK_ok) {
            report_itk_failure(ifail, split_call_text, unit, line);
        } else {
            use(name, value);
        }
        if (name) MEM_free(name);
        if (value) MEM_free(value);
    }
}

// The platform's comparison, so that a host that plays the server hears
// the names a handler knows (tcsim check warns of an argument none of them
// matches).
bool same_name_ignoring_case(const char *a, const char *b) {
    return tc_strcasecmp(a, b) == 0;
}
