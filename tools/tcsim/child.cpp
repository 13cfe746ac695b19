#include "child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tcsim {

namespace {

const char END_OF_REPORT[] = "end of report\n";

void write_all(int fd, const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void write_report(int fd, const std::string &text) { write_all(fd, text + END_OF_REPORT); }

ChildEnd in_child(const std::function<int(int)> &body) {
    ChildEnd end;
    int fds[2];
    if (::pipe(fds) != 0) {
        end.crashed = true;
        return end;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        int rc = body(fds[1]);
        std::fflush(stdout);
        std::_Exit(rc);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) end.report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    const std::string end_mark = END_OF_REPORT;
    end.finished = end.report.size() >= end_mark.size() &&
                   end.report.compare(end.report.size() - end_mark.size(), end_mark.size(), end_mark) == 0;
    if (end.finished) end.report.resize(end.report.size() - end_mark.size());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        end.crashed = true;
        return end;
    }
    end.crashed = WIFSIGNALED(status);
    end.signal = end.crashed ? WTERMSIG(status) : 0;
    end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return end;
}

}  // namespace tcsim
