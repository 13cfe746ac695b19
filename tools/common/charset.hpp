// Conversions between character sets for the host-side tools: the server
// keeps GBK, people and documents want UTF-8 (or a drawing's own code page).
#pragma once

#include <cstddef>
#include <string>

// Converts text from the character set `from` to `to` (iconv names). Fails,
// leaving out untouched, when the text is not valid in `from`, a character has
// no form in `to`, or iconv does not know one of the names.
bool convert_charset(const std::string &text, const char *from, const char *to, std::string &out);

// The offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included), or
// std::string::npos when the whole text is well formed.
std::size_t first_invalid_utf8(const std::string &text);

// False when `utf8` is not valid UTF-8 or holds a character GBK lacks.
bool utf8_to_gbk(const std::string &utf8, std::string &gbk);

// For showing server texts: bytes that are not valid GBK come out as U+FFFD.
std::string gbk_to_utf8(const std::string &gbk);
