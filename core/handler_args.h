// How every handler reads its arguments: in configured order, each split
// into name and value by the platform, the pieces released after use.
#ifndef CORE_HANDLER_ARGS_H
#define CORE_HANDLER_ARGS_H

#include <functional>

#include <epm/epm.h>

// The number of arguments configured on the handler; 0 without a list.
int handler_argument_count(const EPM_action_message_t &message);

// Hands each argument's name and value to `use`. An argument that cannot be
// split is reported under the caller's call text, unit and line, and passed
// over.
void read_handler_arguments(const EPM_action_message_t &message, const char *split_call_text, const char *unit,
                            int line, const std::function<void(const char *name, const char *value)> &use);

// Argument names as the sign-off handlers compare them: letter case aside.
bool same_name_ignoring_case(const char *a, const char *b);

#endif
