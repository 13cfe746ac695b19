#include "interrupts.hpp"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

#include <proc/events.hpp>

namespace tcsim {

namespace {

volatile std::sig_atomic_t interrupted_by = 0;
volatile std::sig_atomic_t end_after = 0;

#ifdef _WIN32
// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    interrupted_by = event == CTRL_CLOSE_EVENT ? SIGTERM : SIGINT;
    proc::end_all_groups();
    return end_after ? FALSE : TRUE;  // FALSE: the default handling ends the process
}
#else
extern "C" void on_signal(int signal) {
    interrupted_by = signal;
    proc::end_all_groups();
    if (end_after) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}
#endif

}  // namespace

void end_groups_on_interrupt(bool then_end) {
    end_after = then_end ? 1 : 0;
#ifdef _WIN32
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
#endif
}

int interrupting_signal() {
    return interrupted_by;
}

}  // namespace tcsim
