// process_posix.cpp - the POSIX side of proc/process.h.
//
// The calling process is a server with other threads and possibly its own
// child-signal policy, so starting a program here must neither touch
// process-wide signal handling nor leave descriptors to children started by
// other threads. Between fork and exec the child only makes async-signal-safe
// calls; everything that allocates or formats happens before the fork.

#include "proc/process.h"

#include "events_internal.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <proc/events.hpp>

namespace {

proc_status copy_text(const char *text, char *out, size_t size, size_t *length) {
    size_t len = strlen(text);
    if (length) *length = len;
    if (len >= size) {
        if (size > 0) out[0] = '\0';
        return PROC_BUFFER_TOO_SMALL;
    }
    memcpy(out, text, len + 1);
    return PROC_OK;
}

bool is_executable_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

bool has_arguments(const char *const argv[]) {
    return argv && argv[0] && argv[0][0];
}

// The exec report pipe: the child writes errno into it when exec fails, and
// the write end closes by itself (close-on-exec) when exec succeeds. Reading
// until end of file therefore tells "started" from "not started" without
// guessing from an exit code that the program itself might use.
[[noreturn]] void exec_or_report(const char *path, const char *const argv[], int report_fd) {
    // execv never writes through argv; the cast only meets its historic type.
    execv(path, const_cast<char *const *>(argv));
    int error = errno;
    ssize_t written = write(report_fd, &error, sizeof error);
    (void)written;
    _exit(127);
}

int read_exec_report(int report_fd) {
    int error = 0;
    ssize_t n;
    do n = read(report_fd, &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report_fd);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

pid_t wait_for(pid_t pid, int *wait_status) {
    pid_t r;
    do r = waitpid(pid, wait_status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

// Starts the child that runs the program (or, for a detached start, the child
// that starts it); returns its pid, or -1 with the pipe already closed.
pid_t fork_with_report(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
    }
    return pid;
}

}  // namespace

extern "C" {

proc_status proc_find_program(const char *name, char *path, size_t size) {
    if (!name || !name[0] || !path || size == 0) return PROC_BAD_ARGUMENT;
    if (strchr(name, '/')) return is_executable_file(name) ? copy_text(name, path, size, nullptr) : PROC_NOT_FOUND;

    const char *dirs = getenv("PATH");
    if (!dirs) return PROC_NOT_FOUND;
    char candidate[PATH_MAX];
    for (const char *dir = dirs;;) {
        const char *end = strchr(dir, ':');
        int len = static_cast<int>(end ? end - dir : strlen(dir));
        int n = len == 0 ? snprintf(candidate, sizeof candidate, "./%s", name)
                         : snprintf(candidate, sizeof candidate, "%.*s/%s", len, dir, name);
        if (n > 0 && static_cast<size_t>(n) < sizeof candidate && is_executable_file(candidate))
            return copy_text(candidate, path, size, nullptr);
        if (!end) return PROC_NOT_FOUND;
        dir = end + 1;
    }
}

}  // extern "C"

namespace {

proc_status ended_as(int wait_status, int *exit_code) {
    if (WIFSIGNALED(wait_status)) {
        *exit_code = WTERMSIG(wait_status);
        return PROC_ENDED_BY_SIGNAL;
    }
    *exit_code = WEXITSTATUS(wait_status);
    return PROC_OK;
}

long long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Whether the child has ended, without reaping it: while it is not reaped
// its pid, which is also its group's id, cannot be taken by another process.
enum class Ended { yes, no, unobservable };

Ended has_ended(pid_t pid, int options) {
    siginfo_t info{};
    int r;
    do r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | options);
    while (r < 0 && errno == EINTR);
    if (r < 0) return Ended::unobservable;
    return info.si_pid == pid ? Ended::yes : Ended::no;
}

// Waits until the child has ended or `limit_ms` (0: none) has passed,
// without reaping it; a descriptor of the process (pidfd, Linux 5.3 on)
// wakes the wait at once, and without one it looks again at short intervals.
Ended wait_at_most(pid_t pid, long limit_ms) {
    if (limit_ms <= 0) return has_ended(pid, 0);
    long long deadline = now_ms() + limit_ms;
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    long interval = 1;
    Ended ended;
    while ((ended = has_ended(pid, WNOHANG)) == Ended::no) {
        long long left = deadline - now_ms();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd watched{pidfd, POLLIN, 0};
            poll(&watched, 1, static_cast<int>(left < 60000 ? left : 60000));
        } else {
            long pause = interval < left ? interval : static_cast<long>(left);
            timespec t{pause / 1000, (pause % 1000) * 1000000};
            nanosleep(&t, nullptr);
            interval = interval < 50 ? interval * 2 : 50;
        }
    }
    if (pidfd >= 0) close(pidfd);
    return ended;
}

// Waits for the leader of a group of its own at most `limit_ms` (0: until it
// ends), then ends whatever is left in its group; at the limit the leader
// goes with it. The leader is not reaped.
void wait_then_end_group(pid_t pid, long limit_ms, bool *outlived) {
    Ended ended = wait_at_most(pid, limit_ms);
    if (ended == Ended::no) {
        kill(-pid, SIGKILL);
        if (outlived) *outlived = true;
        ended = has_ended(pid, 0);
    }
    if (ended == Ended::yes) kill(-pid, SIGKILL);
}

// Starts the program and waits for it. With `own_group` it runs in a process
// group of its own, waited for at most `limit_ms` (0: no limit): at the limit
// the group is ended, and whatever is left in the group when the program has
// ended goes with it, before the program is reaped.
proc_status run_and_wait(const char *path, const char *const argv[], int *exit_code, bool own_group = false,
                         long limit_ms = 0, bool *outlived = nullptr) {
    int fds[2];
    pid_t pid = fork_with_report(fds);
    if (pid < 0) return PROC_NOT_STARTED;
    if (pid == 0) {
        close(fds[0]);
        if (own_group) setpgid(0, 0);
        exec_or_report(path, argv, fds[1]);
    }
    int slot = -1;
    if (own_group) {
        // Also here, so that the group exists whichever of the two runs first
        // (refused once the program runs: it made the group itself then).
        setpgid(pid, pid);
        slot = proc::enlist_group(pid);
    }
    close(fds[1]);
    int exec_error = read_exec_report(fds[0]);

    if (own_group) {
        wait_then_end_group(pid, exec_error ? 0 : limit_ms, outlived);
        proc::delist_group(slot);
    }
    int wait_status = 0;
    pid_t reaped = wait_for(pid, &wait_status);
    if (exec_error != 0) return PROC_NOT_STARTED;
    if (reaped != pid) return PROC_WAIT_FAILED;
    return ended_as(wait_status, exit_code);
}

// Double fork: an intermediate child starts the program and ends at once, so
// the program is adopted by init (or the nearest subreaper), which reaps it.
// The alternative, a SIGCHLD handler, would change a process-wide setting that
// belongs to the server, and could reap children that other code waits for.
proc_status start_detached(const char *path, const char *const argv[]) {
    int fds[2];
    pid_t middle = fork_with_report(fds);
    if (middle < 0) return PROC_NOT_STARTED;
    if (middle == 0) {
        close(fds[0]);
        pid_t program = fork();
        if (program == 0) {
            // Its own session, so a signal to the server's terminal group
            // (an interrupt from the console) does not end it as well.
            setsid();
            exec_or_report(path, argv, fds[1]);
        }
        if (program < 0) {
            int error = errno;
            ssize_t written = write(fds[1], &error, sizeof error);
            (void)written;
        }
        _exit(0);
    }
    close(fds[1]);
    int exec_error = read_exec_report(fds[0]);
    wait_for(middle, nullptr);
    return exec_error == 0 ? PROC_OK : PROC_NOT_STARTED;
}

}  // namespace

extern "C" {

proc_status proc_run_and_wait(const char *const argv[], int *exit_code) {
    if (!has_arguments(argv) || !exit_code) return PROC_BAD_ARGUMENT;
    char path[PATH_MAX];
    bool found = proc_find_program(argv[0], path, sizeof path) == PROC_OK;
    int code = 0;
    long limit = proc::effective_wait_limit();
    bool outlived = false;
    proc_status status = found ? run_and_wait(path, argv, &code, limit > 0, limit, &outlived) : PROC_NOT_STARTED;
    if (status == PROC_OK || status == PROC_ENDED_BY_SIGNAL) *exit_code = code;
    proc::report_start(found ? path : argv[0], argv, true, status, code, outlived);
    return status;
}

proc_status proc_start_detached(const char *const argv[]) {
    if (!has_arguments(argv)) return PROC_BAD_ARGUMENT;
    char path[PATH_MAX];
    bool found = proc_find_program(argv[0], path, sizeof path) == PROC_OK;
    proc_status status = found ? start_detached(path, argv) : PROC_NOT_STARTED;
    proc::report_start(found ? path : argv[0], argv, false, status, 0);
    return status;
}

proc_status proc_get_env(const char *name, char *value, size_t size, size_t *length) {
    if (!name || !value) return PROC_BAD_ARGUMENT;
    const char *text = getenv(name);
    if (!text) return PROC_NOT_FOUND;
    return copy_text(text, value, size, length);
}

}  // extern "C"

namespace proc {

GroupEnd run_in_own_group(const char *const argv[], long limit_ms) {
    GroupEnd end;
    char path[PATH_MAX];
    if (!has_arguments(argv))
        end.status = PROC_BAD_ARGUMENT;
    else if (proc_find_program(argv[0], path, sizeof path) == PROC_OK)
        end.status = run_and_wait(path, argv, &end.exit_code, true, limit_ms, &end.outlived_limit);
    return end;
}

namespace {

// The child's side of run_forked_in_own_group: its own group, its end tied
// to the parent's on Linux (the parent may already be gone by then), the
// work, and an end without the exit handlers, which belong to the parent.
[[noreturn]] void run_work_as_child(const std::function<int()> &work, pid_t parent) {
    setpgid(0, 0);
#ifdef __linux__
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(70);
#else
    (void)parent;
#endif
    int rc = 70;
    try {
        rc = work();
    } catch (...) {
    }
    fflush(nullptr);
    _exit(rc);
}

}  // namespace

GroupEnd run_forked_in_own_group(const std::function<int()> &work, long limit_ms,
                                 const std::function<void(long long)> &started) {
    GroupEnd end;
    // What is buffered now is written once, by this process.
    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return end;
    if (pid == 0) run_work_as_child(work, parent);
    // Also here, so that the group exists whichever of the two runs first.
    setpgid(pid, pid);
    int slot = enlist_group(pid);
    if (started) started(pid);
    wait_then_end_group(pid, limit_ms, &end.outlived_limit);
    delist_group(slot);
    int wait_status = 0;
    if (wait_for(pid, &wait_status) != pid) {
        end.status = PROC_WAIT_FAILED;
        return end;
    }
    end.status = ended_as(wait_status, &end.exit_code);
    return end;
}

}  // namespace proc
