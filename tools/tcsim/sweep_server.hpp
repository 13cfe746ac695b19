// A sweep's prepared process (POSIX). Starting tcsim anew for each of a
// sweep's thousands of cases costs each case the program's start, the
// scenario's reading and, above all, a logon that derives its account's
// password hash at the production work factor. A case server is tcsim
// started once per worker (`tcsim child sweep-server ARGUMENTS...`): it
// reads the scenario, checks the scenario's staging accounts once
// (remember_staging_logons) and then, for each case it is sent, forks a
// child that runs the case as a case's own process would. Nothing of the
// libraries is loaded in the server, so each case still starts from a
// fresh server's state; what the forks share is the scenario as read and
// the derivations of the accounts' hashes, kept in memory only.
//
// The worker speaks to its server through its standard input and output,
// one line each, fields apart by tabs:
//
//   to the server:   case KIND REPORT LIMIT_MS FUNCTION NTH STATUS
//   from it:         started PID          (the case's process, before it runs)
//                    ended STATUS CODE OUTLIVED
//
// STATUS is the proc_status of the case's end, CODE its exit code (or
// signal), OUTLIVED 1 when the limit ended it. The server ends when its
// input does. On Windows, which has no fork, every case is started anew.
#pragma once

#include <string>
#include <vector>

#include "child.hpp"
#include "runner.hpp"
#include "scenario.hpp"

namespace tcsim {

#ifndef _WIN32

// The worker's side: one server, started when the first case is run and
// again after one ended early. Not to be shared between threads.
class CaseServer {
public:
    // `arguments`: what follows "child sweep-server" on the command line.
    explicit CaseServer(std::vector<std::string> arguments);
    ~CaseServer();
    CaseServer(const CaseServer &) = delete;
    CaseServer &operator=(const CaseServer &) = delete;

    // Runs one case of `kind` with `fault` armed, its report in a fresh
    // file as run_reporting_child's; a server that cannot be started, or
    // ends before the case did, is started anew once for the case, and then
    // the case is run as a child of its own.
    ChildEnd run(const std::string &kind, const FaultSpec &fault, long limit_ms);

private:
    bool start();
    void stop();
    // The case's end as the server tells it; false when the server ended
    // (or fell silent past the limit) without telling it.
    bool run_once(const std::string &kind, const FaultSpec &fault, long limit_ms, const std::string &report,
                  ChildEnd &end);

    std::vector<std::string> arguments_;
    long long pid_ = -1;
    int channel_ = -1, slot_ = -1;  // the worker's end of the socket pair
    std::string unread_;            // what the server said past the last line read
};

// The server's side: answers cases on its standard input until it ends.
// Returns 0, or 2 when a request cannot be read.
int serve_sweep_cases(const Scenario &scenario, const RunOptions &options);

#endif

}  // namespace tcsim
