// split_text and gbk_prefix. GBK's second bytes reach down to 0x40, so "@"
// and "|" can sit inside a Chinese character; both step over double-byte
// characters whole rather than looking at every byte.
#include "text_split.h"

static bool is_gbk_lead_byte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

static std::size_t character_width(const std::string &text, std::size_t at) {
    return is_gbk_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

static std::size_t find_separator(const std::string &text, std::size_t from, char separator) {
    for (std::size_t i = from; i < text.size(); i += character_width(text, i))
        if (text[i] == separator) return i;
    return std::string::npos;
}

std::vector<std::string> split_text(const std::string &text, char separator) {
    std::vector<std::string> pieces;
    if (text.find_first_not_of(' ') == std::string::npos) return pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = find_separator(text, start, separator);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

std::string gbk_prefix(const std::string &text, std::size_t characters) {
    std::size_t end = 0;
    for (; characters > 0 && end < text.size(); --characters) end += character_width(text, end);
    return text.substr(0, end);
}
