// Test support for runs whose outside program never ends (POSIX only): a
// stand-in in the test's folder that notes its pid and that of a child it
// starts, then waits for ever, and a look at which processes still run.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Writes `folder`/`name`, a program that appends its pid and its child's to
// `pids` and never ends. While the file `calm` exists, a start removes it
// and ends at once instead: the next one hangs. With `once`, only the start
// that removes the file `once` hangs (removing a file succeeds for one of
// several starts side by side); every other start ends at once.
inline void write_hung_program(const std::string &folder, const std::string &name, const std::string &pids,
                               const std::string &calm = "", const std::string &once = "") {
    std::string file = folder + "/" + name;
    std::ofstream out(file, std::ios::trunc);
    out << "#!/bin/sh\n";
    if (!calm.empty()) out << "if [ -e '" << calm << "' ]; then rm -f '" << calm << "'; exit 0; fi\n";
    if (!once.empty()) out << "rm '" << once << "' 2>/dev/null || exit 0\n";
    out << "echo $$ >> '" << pids << "'\n"
        << "sleep 100000 &\n"
        << "echo $! >> '" << pids << "'\n"
        << "wait\n";
    out.close();
    ::chmod(file.c_str(), 0755);
}

inline std::vector<long> pids_in(const std::string &file) {
    std::vector<long> pids;
    std::ifstream in(file);
    for (long pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// A process that still exists and has not ended (a zombie has).
inline bool running(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The running processes whose command line holds `text` (a test's folder):
// "PID: COMMAND LINE" each.
inline std::vector<std::string> processes_mentioning(const std::string &text) {
    std::vector<std::string> found;
    DIR *proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
        std::stringstream line;
        line << in.rdbuf();
        std::string command = line.str();
        for (char &c : command)
            if (c == '\0') c = ' ';
        if (command.find(text) != std::string::npos && running(pid))
            found.push_back(std::to_string(pid) + ": " + command);
    }
    ::closedir(proc);
    return found;
}

}  // namespace testsupport
