// Test support: a folder of the test's own. Its name is unique per process
// (mkdtemp), so suites running side by side never share one; it is removed
// when the test passes and kept, with its path printed, when it fails.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace testsupport {

#if defined(_WIN32)
// Windows' C runtime has no mkdtemp: the same, by trying random names until
// one can be made that did not exist.
inline char *mkdtemp(char *pattern) {
    std::string name(pattern);
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) return nullptr;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = letters[random() % (sizeof letters - 1)];
        std::error_code error;
        if (std::filesystem::create_directory(name, error)) {
            std::copy(name.begin(), name.end(), pattern);
            return pattern;
        }
    }
    return nullptr;
}
#else
using ::mkdtemp;
#endif

class ScratchDir {
public:
    explicit ScratchDir(const std::string &name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (testsupport::mkdtemp(pattern.data())) path_ = pattern;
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
