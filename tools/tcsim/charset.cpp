// Conversions between the site's UTF-8 and the server's GBK, through iconv.
#include "charset.hpp"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace tcsim {

namespace {

class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts all of `in`; on a byte it cannot take, calls `on_bad` to
    // decide: append a replacement and skip one byte, or give up.
    template <typename OnBad>
    bool run(const std::string &in, std::string &out, OnBad on_bad) {
        out.clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> source(in.begin(), in.end());
        char *src = source.data();
        std::size_t left = source.size();
        char buffer[4096];
        while (left > 0) {
            char *dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!on_bad(out)) return false;
            ++src;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool utf8_to_gbk(const std::string &utf8, std::string &gbk) {
    Converter to_gbk("GBK", "UTF-8");
    return to_gbk.run(utf8, gbk, [](std::string &) { return false; });
}

std::string gbk_to_utf8(const std::string &gbk) {
    Converter to_utf8("UTF-8", "GBK");
    std::string out;
    to_utf8.run(gbk, out, [](std::string &so_far) {
        so_far += "\xEF\xBF\xBD";
        return true;
    });
    return out;
}

}  // namespace tcsim
