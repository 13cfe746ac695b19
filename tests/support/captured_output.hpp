// Test support: what code under test writes to standard output, and what
// the server substitute writes to its system log.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <tc/tc.h>
#include <tcserver/host.hpp>

#include "captured_stdout.hpp"
#include "scratch_dir.hpp"

namespace testsupport {

// A fresh server whose system log goes to a file of the test's own (tests
// run in parallel processes). The "/" of a parameterized test's name would
// name a folder; it becomes "-".
inline std::string fresh_server_with_syslog(std::string name) {
    tcs::reset();
    for (char &c : name)
        if (c == '/') c = '-';
    std::string path = process_scratch().file(name + ".syslog");
    // The server keeps its log open; closed at exit before the folder is
    // removed (made after the folder, so destroyed before it), since Windows
    // removes no open file.
    struct ClosedAtExit {
        ~ClosedAtExit() { tcs::set_syslog_path(""); }
    };
    static ClosedAtExit closed;
    std::ofstream(path, std::ios::trunc);
    tcs::set_syslog_path(path);
    return path;
}

// The server holds its log's lines until a host call returns; code under
// test called directly has its lines flushed before any file is read.
inline std::string read_file(const std::string &path) {
    tcs::flush_syslog();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
