// Running a part of tcsim's work in a process of its own, as a fresh server
// would: the libraries' process-wide state never carries over, and a crash
// ends only the child. The child is tcsim itself, started anew with the work
// named in its arguments (the hidden command `child`, below), so that it is
// the same on every platform: there is no fork on Windows.
//
// A reporting child writes its report into a file the parent names and ends
// it with a mark, so that a child that died early is told apart from one
// that finished, whatever its exit status says (a sanitizer ends a crashed
// process with 1).
#pragma once

#include <string>
#include <vector>

namespace tcsim {

struct ChildEnd {
    bool crashed = false;  // ended on a signal, or could not be started or waited for
    int signal = 0;
    std::string problem;  // why it could not be started or waited for
    int exit_code = 0;
    bool hung = false;      // still running at its limit, and ended there with its group
    bool finished = false;  // the child reached the end of its work and said so
    std::string report;     // what the child wrote back, the end mark taken off
};

// "/dev/null", or "NUL" on Windows.
extern const char NULL_DEVICE[];

// The file this program runs from.
std::string own_program();

// How a child is run. In a group of its own (a process group, on Windows a
// job object) it no longer hears the terminal's interrupt, but it and all
// it started end together: at `limit_ms` (0: no limit), when it has ended
// (whatever it left running), and on proc::end_all_groups(), which a
// parent's handler of SIGINT and SIGTERM calls.
struct ChildLimit {
    bool own_group = false;
    long limit_ms = 0;  // with own_group
};

// Runs `tcsim ARGUMENTS...` and waits for it; it inherits the standard
// streams. No report is asked for.
ChildEnd run_child(const std::vector<std::string> &arguments, const ChildLimit &limit = {});

// Runs `tcsim child KIND ARGUMENTS... --report FILE` with a fresh file of
// the temporary folder, reads the report back and removes the file.
ChildEnd run_reporting_child(const std::string &kind, const std::vector<std::string> &arguments,
                             const ChildLimit &limit = {});

// A new empty file of the temporary folder for a child's report, made so
// that no other process holds the name; empty when none could be made.
std::string fresh_report_file();

// `end` with the report the child wrote into `file` read back (and whether
// it carries the end mark); the file is removed.
ChildEnd take_report(ChildEnd end, const std::string &file);

// The child's side: writes `text` and the end mark into the file the parent
// named, the last thing a child does.
void write_report(const std::string &file, const std::string &text);

// From now on the process's standard error (and that of the programs it
// starts) is appended to `file`; its standard output goes to the null device.
void send_errors_to(const std::string &file);
void drop_output();

}  // namespace tcsim
