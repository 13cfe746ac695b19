// An interrupt (SIGINT, SIGTERM; on Windows the console's Ctrl-C, Ctrl-Break
// or its closing) while tcsim waits for children or programs that run in
// groups of their own: those groups hear no interrupt of the terminal, so
// tcsim ends them itself, each with everything it started.
#pragma once

namespace tcsim {

// From now on an interrupt ends every group (proc::end_all_groups) and is
// noted. With `then_end`, the process then ends as the interrupt would have
// ended it; without, it goes on, to tell what it did until then.
void end_groups_on_interrupt(bool then_end);

// The signal that interrupted the process (SIGINT, SIGTERM), 0 when none did.
int interrupting_signal();

}  // namespace tcsim
