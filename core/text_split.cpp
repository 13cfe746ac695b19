/*
 * split_text. GBK's second bytes reach down to 0x40, so "@" and "|" can sit
 * inside a Chinese character; the scan steps over double-byte characters
 * whole rather than looking at every byte.
 */
#include "text_split.h"

static bool is_gbk_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

static std::size_t find_separator(const std::string &text, std::size_t from, char separator) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == separator) return i;
        if (is_gbk_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
    }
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
