// Fuzzes the host tools' charset conversions (tools/common/charset.hpp).
// Properties: text that converts from UTF-8 to GBK converts back to the same
// UTF-8; valid GBK converts to UTF-8 and back to the same bytes; whatever
// bytes are shown as UTF-8, the result is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charset.hpp"

namespace {

bool is_valid_utf8(const std::string &text) {
    std::string ignored;
    return convert_charset(text, "UTF-8", "UTF-32LE", ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    std::string gbk;
    if (utf8_to_gbk(bytes, gbk) && gbk_to_utf8(gbk) != bytes) std::abort();

    const std::string shown = gbk_to_utf8(bytes);
    if (!is_valid_utf8(shown)) std::abort();

    std::string utf8;
    if (convert_charset(bytes, "GBK", "UTF-8", utf8)) {
        std::string back;
        if (shown != utf8 || !utf8_to_gbk(utf8, back) || back != bytes) std::abort();
    }
    return 0;
}
