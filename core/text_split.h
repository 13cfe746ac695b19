// Splitting a text at a one-byte separator, the one rule every handler uses
// for its list-valued arguments and preference values, and the other cut
// the handlers make in GBK texts: a prefix of so many characters.
#ifndef CORE_TEXT_SPLIT_H
#define CORE_TEXT_SPLIT_H

#include <string>
#include <vector>

// A text of blanks only (or empty) gives no pieces; a separator at the end
// gives no empty last piece; blanks are kept. The text is GBK: a separator
// byte inside a double-byte character does not split it.
std::vector<std::string> split_text(const std::string &text, char separator);

// The first `characters` characters of a GBK text (the whole text when it
// is shorter); a double-byte character counts as one and is never cut.
std::string gbk_prefix(const std::string &text, std::size_t characters);

#endif
