// Site data is written in UTF-8; inside the server every text is GBK.
#pragma once

#include <string>

namespace tcsim {

// False when `utf8` is not valid UTF-8 or holds a character GBK lacks.
bool utf8_to_gbk(const std::string &utf8, std::string &gbk);

// Bytes that are not valid GBK come out as U+FFFD.
std::string gbk_to_utf8(const std::string &gbk);

}  // namespace tcsim
