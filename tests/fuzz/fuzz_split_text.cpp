// Fuzzes split_text (core/text_split.h) with any separator and any bytes.
// Properties: a text of blanks only gives no pieces, any other text at least
// one; the pieces joined by the separator give back the text (less a
// separator at its end); no piece holds the separator where a character
// starts, i.e. outside a GBK double-byte character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text_split.h"

namespace {

bool holds_separator_outside_characters(const std::string &piece, char separator) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == separator) return true;
        if (static_cast<unsigned char>(piece[i]) >= 0x81 && static_cast<unsigned char>(piece[i]) <= 0xFE &&
            i + 1 < piece.size())
            ++i;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    const std::vector<std::string> pieces = split_text(text, separator);

    const bool blank = text.find_first_not_of(' ') == std::string::npos;
    if (blank != pieces.empty()) std::abort();
    if (blank) return 0;

    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += separator;
        joined += pieces[i];
        if (holds_separator_outside_characters(pieces[i], separator)) std::abort();
    }
    if (joined != text && joined + separator != text) std::abort();
    return 0;
}
