// Fuzzes the drawing stand-in's DXF reader and writer (stamp_dxf_drawing in
// tools/stampers/dxf.hpp) on any file content, with sign data of one- to
// three-byte characters and a value that looks like a placeholder. Properties: a
// refusal says why and leaves the file as it was; a drawing without "{{" is
// left as it was; a stamped drawing keeps its number of lines, every group
// code line and every line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dxf.hpp"
#include "fuzz_scratch.hpp"

namespace {

// Lines with their ends, so that a changed line end shows.
std::vector<std::string> lines_of(const std::string &bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t nl = bytes.find('\n', begin);
        std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        lines.push_back(bytes.substr(begin, next - begin));
        begin = next;
    }
    return lines;
}

bool ends_alike(const std::string &a, const std::string &b) {
    auto end_of = [](const std::string &line) {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return std::string("\r\n");
        if (!line.empty() && line.back() == '\n') return std::string("\n");
        return std::string();
    };
    return end_of(a) == end_of(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_dxf");
    static const std::string path = scratch.file("drawing.dxf");
    static const SignData sign = {{"审核", "张三"}, {"批准", "李四"}, {"批准日期", "2026-03-05"},
                                  {"a", "x"},       {"e", "é€"},      {"loop", "{{loop}}"}};
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    write_fuzz_file(path, bytes);

    std::string error;
    const StampExit status = stamp_dxf_drawing(path, sign, error);
    const std::string after = read_fuzz_file(path);

    if (status != STAMP_DONE) {
        if (status != STAMP_FAILED || error.empty() || after != bytes) std::abort();
        return 0;
    }
    if (bytes.find("{{") == std::string::npos && after != bytes) std::abort();
    const std::vector<std::string> before_lines = lines_of(bytes), after_lines = lines_of(after);
    if (before_lines.size() != after_lines.size()) std::abort();
    for (std::size_t i = 0; i < before_lines.size(); ++i) {
        if (i % 2 == 0 && before_lines[i] != after_lines[i]) std::abort();
        if (!ends_alike(before_lines[i], after_lines[i])) std::abort();
    }
    return 0;
}
