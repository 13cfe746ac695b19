// Running a part of tcsim's work in a process of its own, as a fresh server
// would: the libraries' process-wide state never carries over, and a crash
// ends only the child. The child reports back through a pipe and ends its
// report with a mark, so that a child that died early is told apart from
// one that finished, whatever its exit status says (a sanitizer ends a
// crashed process with 1).
#pragma once

#include <functional>
#include <string>

namespace tcsim {

struct ChildEnd {
    bool crashed = false;   // ended on a signal, or could not be started or waited for
    int signal = 0;
    int exit_code = 0;
    bool finished = false;  // the child reached the end of its work and said so
    std::string report;     // what the child wrote back, the end mark taken off
};

// Runs `body` in a child process; `body` writes its report to the descriptor
// it is given (with write_report) and returns the child's exit status.
ChildEnd in_child(const std::function<int(int)> &body);

// Writes `text` and the end mark: the last thing a child does.
void write_report(int fd, const std::string &text);

}  // namespace tcsim
