// charset.hpp - conversion between character sets.
//
// The sign data file comes in the server's code page (GBK), documents want
// UTF-8 or, for older drawings, their own ANSI code page; glibc's iconv does
// every such conversion for the stand-ins.
#pragma once

#include <string>

// Converts text from the character set `from` to `to` (iconv names). Fails,
// leaving out untouched, when the text is not valid in `from`, a character has
// no form in `to`, or iconv does not know one of the names.
bool convert_charset(const std::string &text, const char *from, const char *to, std::string &out);
