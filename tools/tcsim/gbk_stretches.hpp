// A long GBK text (a part's console) in UTF-8 a stretch at a time, each cut
// after a line feed, which is never part of a GBK character: the stretches
// convert as the whole text does, and the whole is never converted at once.
#pragma once

#include <cstddef>
#include <string>

#include "charset.hpp"

namespace tcsim {

template <class Take>
void in_utf8_stretches(const std::string &gbk, Take take) {
    const std::size_t stretch = 1 << 16;
    for (std::size_t from = 0; from < gbk.size();) {
        std::size_t cut = from + stretch < gbk.size() ? gbk.find('\n', from + stretch) : std::string::npos;
        std::size_t end = cut == std::string::npos ? gbk.size() : cut + 1;
        take(gbk_to_utf8(gbk.substr(from, end - from)));
        from = end;
    }
}

}  // namespace tcsim
