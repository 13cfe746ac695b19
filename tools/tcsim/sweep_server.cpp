#include "sweep_server.hpp"

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <ocisub/staging.hpp>
#include <proc/events.hpp>

#include "interrupts.hpp"
#include "site/staging.hpp"
#include "sweep.hpp"

extern char **environ;

namespace tcsim {

namespace {

const char SERVER_KIND[] = "sweep-server";

// How long a line of each side may be: a reply is a few numbers, a request
// names a report file and a function.
const std::size_t REPLY_LONGEST = 4096, REQUEST_LONGEST = 65536;

// A request line ends at its line end, so a field holding a tab or a line
// end cannot be sent; such a case runs as a child of its own.
bool sendable(const std::string &field) {
    return field.find_first_of("\t\n") == std::string::npos;
}

bool send_all(int fd, const std::string &text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::string> fields_of(const std::string &line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

bool read_number(const std::string &text, long long &number) {
    if (text.empty() || text.size() > 18) return false;
    char *end = nullptr;
    number = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

// The case's end as ChildEnd tells it, from the server's "ended" line.
bool read_case_end(const std::vector<std::string> &fields, ChildEnd &end) {
    long long status = 0, code = 0, outlived = 0;
    if (fields.size() != 4 || fields[0] != "ended" || !read_number(fields[1], status) ||
        !read_number(fields[2], code) || !read_number(fields[3], outlived))
        return false;
    end.hung = outlived != 0;
    end.crashed = status != PROC_OK;
    end.signal = status == PROC_ENDED_BY_SIGNAL ? static_cast<int>(code) : 0;
    if (end.crashed && !end.signal) end.problem = proc_status_text(static_cast<proc_status>(status));
    end.exit_code = status == PROC_OK ? static_cast<int>(code) : 0;
    return true;
}

// The next line on `fd` (without its line end) into `line`; what was read
// past it stays in `unread`. Waits at most `wait_ms` for each piece (0: as
// long as it takes); false at the end of the channel, at the wait's end,
// on a failed read or on a line longer than `longest`.
bool read_line(int fd, std::string &unread, std::string &line, long wait_ms, std::size_t longest) {
    for (;;) {
        std::size_t end = unread.find('\n');
        if (end != std::string::npos) {
            line = unread.substr(0, end);
            unread.erase(0, end + 1);
            return true;
        }
        if (unread.size() > longest) return false;
        pollfd watched{fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, wait_ms > 0 ? static_cast<int>(wait_ms) : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char piece[1024];
        ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        unread.append(piece, static_cast<std::size_t>(n));
    }
}

}  // namespace

CaseServer::CaseServer(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

CaseServer::~CaseServer() {
    stop();
}

bool CaseServer::start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    std::string program = own_program();
    std::vector<std::string> line{program, "child", SERVER_KIND};
    line.insert(line.end(), arguments_.begin(), arguments_.end());
    std::vector<char *> argv;
    for (std::string &a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    // In a group of its own, as every child of a sweep: the terminal's
    // interrupt is the sweep's to hear, and the group is enlisted so that
    // the sweep's handler ends the server with the others.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = -1;
    int failed = program.empty() ? ENOENT
                                 : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed) {
        ::close(ends[0]);
        return false;
    }
    pid_ = pid;
    channel_ = ends[0];
    slot_ = proc::enlist_group(pid);
    unread_.clear();
    return true;
}

namespace {

// Whether the other end closes the channel within `wait_ms`; what comes
// before is dropped.
bool closes_within(int fd, int wait_ms) {
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&watched, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char piece[256];
        ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
    }
}

}  // namespace

void CaseServer::stop() {
    if (pid_ < 0) return;
    // The end of its input ends a server between cases; one that does not
    // end is ended with its group.
    ::shutdown(channel_, SHUT_WR);
    if (!closes_within(channel_, 5000)) ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    proc::delist_group(slot_);
    ::close(channel_);
    pid_ = -1;
    channel_ = slot_ = -1;
}

bool CaseServer::run_once(const std::string &kind, const FaultSpec &fault, long limit_ms, const std::string &report,
                          ChildEnd &end) {
    if (pid_ < 0 && !start()) return false;
    std::string request = "case\t" + kind + "\t" + report + "\t" + std::to_string(limit_ms) + "\t" + fault.function +
                          "\t" + std::to_string(fault.nth) + "\t" + std::to_string(fault.status) + "\n";
    // The server ends the case at its limit; it is given as long again to
    // say so before it counts as fallen silent.
    const long wait_ms = limit_ms > 0 ? 2 * limit_ms + 10000 : 0;
    std::string line;
    bool told = send_all(channel_, request) && read_line(channel_, unread_, line, wait_ms, REPLY_LONGEST);
    std::vector<std::string> started = fields_of(line);
    long long case_pid = 0;
    told = told && started.size() == 2 && started[0] == "started" && read_number(started[1], case_pid);
    int case_slot = told ? proc::enlist_group(case_pid) : -1;
    told = told && read_line(channel_, unread_, line, wait_ms, REPLY_LONGEST) && read_case_end(fields_of(line), end);
    proc::delist_group(case_slot);
    if (!told) {
        ::kill(-static_cast<pid_t>(pid_), SIGKILL);
        if (case_pid > 0) ::kill(-static_cast<pid_t>(case_pid), SIGKILL);
        stop();
    }
    return told;
}

ChildEnd CaseServer::run(const std::string &kind, const FaultSpec &fault, long limit_ms) {
    std::string report = fresh_report_file();
    if (!report.empty() && sendable(kind) && sendable(report) && sendable(fault.function))
        for (int attempt = 0; attempt < 2 && !interrupting_signal(); ++attempt) {
            ChildEnd end;
            if (run_once(kind, fault, limit_ms, report, end)) return take_report(end, report);
        }
    std::error_code ignored;
    if (!report.empty()) std::filesystem::remove(report, ignored);
    if (interrupting_signal()) {
        ChildEnd interrupted;
        interrupted.crashed = true;
        interrupted.problem = "interrupted";
        return interrupted;
    }
    std::vector<std::string> arguments = arguments_;
    arguments.insert(arguments.end(), {"--fault", fault_argument(fault)});
    return run_reporting_child(kind, arguments, {true, limit_ms});
}

namespace {

bool reply(int channel, const std::string &line) {
    return send_all(channel, line + "\n");
}

}  // namespace

int serve_sweep_cases(const Scenario &scenario, const RunOptions &options) {
    // The requests come on standard input, which the cases must not read:
    // it is kept apart and the cases get the null device.
    int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    int null_input = ::open(NULL_DEVICE, O_RDONLY | O_CLOEXEC);
    if (channel < 0 || null_input < 0) return 2;
    ::dup2(null_input, STDIN_FILENO);
    ::close(null_input);
    drop_output();
    remember_staging_logons(scenario.site, options.staging_made_in);
    ocisub::prepare_conversions();
    std::string unread, request;
    for (;;) {
        if (!read_line(channel, unread, request, 0, REQUEST_LONGEST)) return unread.empty() ? 0 : 2;
        std::vector<std::string> fields = fields_of(request);
        long long limit = 0, nth = 0, status = 0;
        if (fields.size() != 7 || fields[0] != "case" || !read_number(fields[3], limit) ||
            !read_number(fields[5], nth) || !read_number(fields[6], status))
            return 2;
        const std::string &kind = fields[1], &report = fields[2];
        RunOptions run = options;
        run.extra_faults.push_back({fields[4], static_cast<int>(nth), static_cast<int>(status)});
        proc::GroupEnd ended = proc::run_forked_in_own_group(
            [&] {
                ::close(channel);
                return sweep_child(kind, scenario, run, report);
            },
            static_cast<long>(limit),
            [&](long long pid) { reply(channel, "started\t" + std::to_string(pid)); });
        if (!reply(channel, "ended\t" + std::to_string(ended.status) + "\t" + std::to_string(ended.exit_code) + "\t" +
                                (ended.outlived_limit ? "1" : "0")))
            return 0;
    }
}

}  // namespace tcsim

#endif
