// Test support: a folder of the test's own. Its name is unique per process
// (mkdtemp), so suites running side by side never share one; it is removed
// when the test passes and kept, with its path printed, when it fails.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

class ScratchDir {
public:
    explicit ScratchDir(const std::string &name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        if (::testing::Test::HasFailure()) keep();
        remove();
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool made() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

protected:
    void keep() {
        std::fprintf(stderr, "scratch folder kept: %s\n", path_.c_str());
        path_.clear();
    }
    void remove() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

private:
    std::string path_;
};

// A folder for the whole test program, for files that outlive one test (a
// server's system log): made on first use, removed at exit unless a test
// failed.
inline const ScratchDir &process_scratch() {
    struct Kept : ScratchDir {
        Kept() : ScratchDir("tests") {}
        ~Kept() {
            if (!::testing::UnitTest::GetInstance()->Passed()) keep();
            remove();
        }
    };
    static Kept dir;
    return dir;
}

}  // namespace testsupport
