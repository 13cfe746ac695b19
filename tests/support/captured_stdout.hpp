// Test support: what code under test, and the programs it starts, write to
// standard output.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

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

}  // namespace testsupport
