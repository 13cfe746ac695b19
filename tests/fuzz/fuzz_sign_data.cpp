// Fuzzes the stand-ins' sign data reader (tools/stampers/sign_data.hpp): the
// file as the handler writes it (read_sign_data) and the pairs in its UTF-8
// form (parse_sign_data). Properties: every label is non-empty and holds no
// "=" or "|", no value holds "|", each pair stands in the content as
// "label=value"; the file reads exactly when it is GBK text, and then gives
// the pairs of its UTF-8 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charset.hpp"
#include "fuzz_scratch.hpp"
#include "sign_data.hpp"

namespace {

void check_pairs(const SignData &data, const std::string &content) {
    for (const auto &[label, value] : data) {
        if (label.empty() || label.find_first_of("=|") != std::string::npos) std::abort();
        if (value.find('|') != std::string::npos) std::abort();
        if (content.find(label + "=" + value) == std::string::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_sign_data");
    static const std::string path = scratch.file("sign_data.txt");
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    check_pairs(parse_sign_data(bytes), bytes);

    write_fuzz_file(path, bytes);
    SignData read;
    std::string error;
    const bool ok = read_sign_data(path, read, error);
    std::string utf8;
    if (ok != convert_charset(bytes, "GBK", "UTF-8", utf8)) std::abort();
    if (!ok && error.empty()) std::abort();
    if (ok && read != parse_sign_data(utf8)) std::abort();
    return 0;
}
