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
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

proc_status copy_text(const char *text, char *out, size_t size, size_t *length)
{
    size_t len = strlen(text);
    if (length)
        *length = len;
    if (len >= size) {
        if (size > 0)
            out[0] = '\0';
        return PROC_BUFFER_TOO_SMALL;
    }
    memcpy(out, text, len + 1);
    return PROC_OK;
}

bool is_executable_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

bool has_arguments(const char *const argv[])
{
    return argv && argv[0] && argv[0][0];
}

// The exec report pipe: the child writes errno into it when exec fails, and
// the write end closes by itself (close-on-exec) when exec succeeds. Reading
// until end of file therefore tells "started" from "not started" without
// guessing from an exit code that the program itself might use.
[[noreturn]] void exec_or_report(const char *path, const char *const argv[], int report_fd)
{
    // execv never writes through argv; the cast only meets its historic type.
    execv(path, const_cast<char *const *>(argv));
    int error = errno;
    ssize_t written = write(report_fd, &error, sizeof error);
    (void)written;
    _exit(127);
}

int read_exec_report(int report_fd)
{
    int error = 0;
    ssize_t n;
    do
        n = read(report_fd, &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report_fd);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

pid_t wait_for(pid_t pid, int *wait_status)
{
    pid_t r;
    do
        r = waitpid(pid, wait_status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

// Starts the child that runs the program (or, for a detached start, the child
// that starts it); returns its pid, or -1 with the pipe already closed.
pid_t fork_with_report(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
    }
    return pid;
}

}  // namespace

extern "C" {

proc_status proc_find_program(const char *name, char *path, size_t size)
{
    if (!name || !name[0] || !path || size == 0)
        return PROC_BAD_ARGUMENT;
    if (strchr(name, '/'))
        return is_executable_file(name) ? copy_text(name, path, size, nullptr) : PROC_NOT_FOUND;

    const char *dirs = getenv("PATH");
    if (!dirs)
        return PROC_NOT_FOUND;
    char candidate[PATH_MAX];
    for (const char *dir = dirs;;) {
        const char *end = strchr(dir, ':');
        int len = static_cast<int>(end ? end - dir : strlen(dir));
        int n = len == 0 ? snprintf(candidate, sizeof candidate, "./%s", name)
                         : snprintf(candidate, sizeof candidate, "%.*s/%s", len, dir, name);
        if (n > 0 && static_cast<size_t>(n) < sizeof candidate && is_executable_file(candidate))
            return copy_text(candidate, path, size, nullptr);
        if (!end)
            return PROC_NOT_FOUND;
        dir = end + 1;
    }
}

}  // extern "C"

namespace {

proc_status run_and_wait(const char *path, const char *const argv[], int *exit_code)
{
    int fds[2];
    pid_t pid = fork_with_report(fds);
    if (pid < 0)
        return PROC_NOT_STARTED;
    if (pid == 0) {
        close(fds[0]);
        exec_or_report(path, argv, fds[1]);
    }
    close(fds[1]);
    int exec_error = read_exec_report(fds[0]);

    int wait_status = 0;
    pid_t ended = wait_for(pid, &wait_status);
    if (exec_error != 0)
        return PROC_NOT_STARTED;
    if (ended != pid)
        return PROC_WAIT_FAILED;
    if (WIFSIGNALED(wait_status)) {
        *exit_code = WTERMSIG(wait_status);
        return PROC_ENDED_BY_SIGNAL;
    }
    *exit_code = WEXITSTATUS(wait_status);
    return PROC_OK;
}

// Double fork: an intermediate child starts the program and ends at once, so
// the program is adopted by init (or the nearest subreaper), which reaps it.
// The alternative, a SIGCHLD handler, would change a process-wide setting that
// belongs to the server, and could reap children that other code waits for.
proc_status start_detached(const char *path, const char *const argv[])
{
    int fds[2];
    pid_t middle = fork_with_report(fds);
    if (middle < 0)
        return PROC_NOT_STARTED;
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

proc_status proc_run_and_wait(const char *const argv[], int *exit_code)
{
    if (!has_arguments(argv) || !exit_code)
        return PROC_BAD_ARGUMENT;
    char path[PATH_MAX];
    bool found = proc_find_program(argv[0], path, sizeof path) == PROC_OK;
    int code = 0;
    proc_status status = found ? run_and_wait(path, argv, &code) : PROC_NOT_STARTED;
    if (status == PROC_OK || status == PROC_ENDED_BY_SIGNAL)
        *exit_code = code;
    proc::report_start(found ? path : argv[0], argv, true, status, code);
    return status;
}

proc_status proc_start_detached(const char *const argv[])
{
    if (!has_arguments(argv))
        return PROC_BAD_ARGUMENT;
    char path[PATH_MAX];
    bool found = proc_find_program(argv[0], path, sizeof path) == PROC_OK;
    proc_status status = found ? start_detached(path, argv) : PROC_NOT_STARTED;
    proc::report_start(found ? path : argv[0], argv, false, status, 0);
    return status;
}

proc_status proc_get_env(const char *name, char *value, size_t size, size_t *length)
{
    if (!name || !value)
        return PROC_BAD_ARGUMENT;
    const char *text = getenv(name);
    if (!text)
        return PROC_NOT_FOUND;
    return copy_text(text, value, size, length);
}

}  // extern "C"
