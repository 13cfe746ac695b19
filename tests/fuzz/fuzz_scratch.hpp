// The folder a harness writes its files into: its own, made on first use
// under $TMPDIR (or /tmp), and removed with everything in it when the process
// exits. A process killed by a finding cannot remove it; `./build.sh fuzz`
// therefore points TMPDIR at a folder of its own and removes that at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FuzzScratch {
public:
    explicit FuzzScratch(const char *harness) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(harness) + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            std::perror("cannot make the harness's scratch folder");
            std::abort();
        }
        path_ = pattern;
    }
    ~FuzzScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzScratch(const FuzzScratch &) = delete;
    FuzzScratch &operator=(const FuzzScratch &) = delete;

    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A harness cannot go on without its input file: a failed write is its own bug.
inline void write_fuzz_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
}

inline std::string read_fuzz_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
