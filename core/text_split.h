/*
 * Splitting a text at a one-byte separator, the one rule every handler uses
 * for its list-valued arguments and preference values.
 */
#ifndef CORE_TEXT_SPLIT_H
#define CORE_TEXT_SPLIT_H

#include <string>
#include <vector>

/* A text of blanks only (or empty) gives no pieces; a separator at the end
 * gives no empty last piece; blanks are kept. The text is GBK: a separator
 * byte inside a double-byte character does not split it. */
std::vector<std::string> split_text(const std::string &text, char separator);

#endif
