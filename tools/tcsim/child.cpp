/*
 * Runs this same program again as a child process and takes a text back from it through a
 * temporary file. On the parent's side run_reporting_child makes the file, passes its name after
 * --report, waits for the child and has take_report read and remove it. On the child's side
 * write_report puts an end mark behind the text, which is how the parent tells a complete report
 * from one cut short. The last two functions point the process's own error and standard output
 * elsewhere.
 */
#include "child.hpp"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <proc/events.hpp>

#include "proc/process.h"
#include "whole_file.hpp"

namespace tcsim {

#ifdef _WIN32
const char NULL_DEVICE[] = "NUL";
#else
const char NULL_DEVICE[] = "/dev/null";
#endif

namespace {

const char END_OF_REPORT[] = "end of report\n";

}  // namespace

// Creates the file as well as choosing its name, so children started at the same time get
// different ones. Empty when that fails.
std::string fresh_report_file() {
#ifdef _WIN32
    char folder[MAX_PATH + 1], file[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH || ::GetTempFileNameA(folder, "tcs", 0, file) == 0) return {};
    return file;
#else
    std::error_code no_temp;
    std::string pattern = (std::filesystem::temp_directory_path(no_temp) / "tcsim-child-XXXXXX").string();
    // Checked before mkstemp, since without a temporary folder the pattern would be a relative
    // path and the file would land in the current folder.
    if (no_temp) return {};
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
#endif
}

ChildEnd take_report(ChildEnd end, const std::string &file) {
    end.report = read_whole_file(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const std::string mark = END_OF_REPORT;
    // The size is compared first because the subtraction would wrap on a report shorter than the
    // mark. Without the mark, whatever was written stays in `report`.
    end.finished =
        end.report.size() >= mark.size() && end.report.compare(end.report.size() - mark.size(), mark.size(), mark) == 0;
    if (end.finished) end.report.resize(end.report.size() - mark.size());
    return end;
}

std::string own_program() {
#ifdef _WIN32
    std::string path(MAX_PATH, '\0');
    DWORD n;
    // A result equal to the buffer's size means the path was cut off, so the buffer doubles until
    // it fits.
    while ((n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(n);
    return path;
#else
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    // readlink writes no closing zero, so the length has to be given.
    return std::string(path, static_cast<std::size_t>(n));
#endif
}

ChildEnd run_child(const std::vector<std::string> &arguments, const ChildLimit &limit) {
    ChildEnd end;
    std::string program = own_program();
    // These pointers borrow from `program` and `arguments`, which must stay unchanged until the
    // child has ended.
    std::vector<const char *> argv{program.c_str()};
    for (const std::string &a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // tcsim's own file is there: a start that fails is the machine's passing
    // shortage (seen under Wine with many children at once), not the work's,
    // and is tried again a few times before the child counts as not started.
    int code = 0;
    proc_status status = PROC_NOT_STARTED;
    // Only a failed start is repeated, after 200 and then 400 ms; a child that ran and died is not
    // run twice. With no program path the loop is passed over and the child counts as not started.
    for (int attempt = 0; attempt < 3 && !program.empty() && status == PROC_NOT_STARTED; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        if (limit.own_group) {
            proc::GroupEnd ended = proc::run_in_own_group(argv.data(), limit.limit_ms);
            status = ended.status;
            code = ended.exit_code;
            end.hung = ended.outlived_limit;
        } else {
            status = proc_run_and_wait(argv.data(), &code);
        }
    }
    // A child that never started counts as crashed too. `code` holds a signal number or an exit
    // code depending on the status, so each field takes it only in its own case.
    end.crashed = status != PROC_OK;
    end.signal = status == PROC_ENDED_BY_SIGNAL ? code : 0;
    if (end.crashed && !end.signal) end.problem = proc_status_text(status);
    end.exit_code = status == PROC_OK ? code : 0;
    return end;
}

ChildEnd run_reporting_child(const std::string &kind, const std::vector<std::string> &arguments,
                             const ChildLimit &limit) {
    std::string file = fresh_report_file();
    if (file.empty()) {
        ChildEnd none;
        none.crashed = true;
        none.problem = "no file for its report could be made in the temporary folder";
        return none;
    }
    std::vector<std::string> line{"child", kind};
    line.insert(line.end(), arguments.begin(), arguments.end());
    line.insert(line.end(), {"--report", file});
    // Done after a crash as well, so the temporary file does not stay behind.
    return take_report(run_child(line, limit), file);
}

void write_report(const std::string &file, const std::string &text) {
    write_whole_file(file, text + END_OF_REPORT);
}

void send_errors_to(const std::string &file) {
    std::fflush(stderr);
#ifdef _WIN32
    if (std::freopen(file.c_str(), "a", stderr))
        ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr))));
#else
    // Appending lets several processes share the file without overwriting each other. If it cannot
    // be opened, errors keep going where they went before.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
#endif
}

void drop_output() {
    // Text printed so far still reaches the old output; left in the buffer, it would be dropped
    // with the rest.
    std::fflush(stdout);
#ifdef _WIN32
    if (std::freopen(NULL_DEVICE, "w", stdout))
        ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout))));
#else
    int fd = ::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
#endif
}

}  // namespace tcsim
