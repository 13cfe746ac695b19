// Test support: what code under test writes to standard output, and what
// the server substitute writes to its system log.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <tc/tc.h>
#include <tcserver/host.hpp>

#include "scratch_dir.hpp"

namespace testsupport {

// Standard output goes to a file from construction until take().
class CapturedStdout {
public:
    CapturedStdout() {
        std::fflush(stdout);
        file_ = open_file();
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(::fileno(file_), STDOUT_FILENO);
    }
    ~CapturedStdout() {
        restore();
        if (file_) std::fclose(file_);
        if (!name_.empty()) std::remove(name_.c_str());
    }
    CapturedStdout(const CapturedStdout &) = delete;
    CapturedStdout &operator=(const CapturedStdout &) = delete;

    std::string take() {
        restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        return text;
    }

private:
    // Windows' tmpfile makes its file in the root folder of the current
    // drive; there the file goes into the test program's scratch folder.
    std::FILE *open_file() {
#if defined(_WIN32)
        static int count = 0;
        name_ = process_scratch().file("stdout-" + std::to_string(++count));
        return std::fopen(name_.c_str(), "w+b");
#else
        return std::tmpfile();
#endif
    }

    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE *file_ = nullptr;
    std::string name_;
    int saved_ = -1;
};

// A fresh server whose system log goes to a file of the test's own (tests
// run in parallel processes).
inline std::string fresh_server_with_syslog(const std::string &name) {
    tcs::reset();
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

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
