// Fuzzes the Word and Excel stand-ins' archive reading (stamp_word_document,
// stamp_excel_workbook in tools/stampers/ooxml.hpp) on any file content.
// Properties: a refusal says why and leaves the file as it was; a stamped
// file is still a zip archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zip.h>

#include "fuzz_scratch.hpp"
#include "ooxml.hpp"

namespace {

void check(StampExit (*stamp)(const std::string &, const SignData &, std::string &), const std::string &path,
           const std::string &bytes) {
    static const SignData sign = {{"审核", "张三"}, {"批准", "李四"}, {"a", "<&\"'>"}, {"loop", "{{loop}}"}};
    write_fuzz_file(path, bytes);
    std::string error;
    const StampExit status = stamp(path, sign, error);
    if (status != STAMP_DONE) {
        if ((status != STAMP_FAILED && status != STAMP_NOT_EDITABLE) || error.empty()) std::abort();
        if (read_fuzz_file(path) != bytes) std::abort();
        return;
    }
    int open_error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY, &open_error);
    if (!archive) std::abort();
    zip_discard(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_ooxml_archive");
    static const std::string path = scratch.file("document");
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    check(stamp_word_document, path, bytes);
    check(stamp_excel_workbook, path, bytes);
    return 0;
}
