// Texts cross between the client's code page (GBK, the server process's
// multibyte code page) and the database's (UTF-8, so that any SQLite client
// reads the rows). A character the target cannot hold, or a byte sequence
// the source does not define, becomes "?", as the vendor's client replaces
// what it cannot convert.
#include <cerrno>
#include <cstring>

#include "ocisub.hpp"

namespace ocisub {

static const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

Codec::~Codec() {
    if (to_database != no_converter) iconv_close(to_database);
    if (to_client != no_converter) iconv_close(to_client);
}

bool open_codec(Codec *codec) {
    codec->to_database = iconv_open("UTF-8", "GBK");
    codec->to_client = iconv_open("GBK", "UTF-8");
    return codec->to_database != no_converter && codec->to_client != no_converter;
}

bool is_ascii(const char *in, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(in[i]) >= 0x80) return false;
    return true;
}

// Length of the character a source byte starts, for skipping one that
// cannot be converted.
static size_t gbk_char_length(unsigned char lead) {
    return lead >= 0x81 ? 2 : 1;
}

static size_t utf8_char_length(unsigned char lead) {
    if (lead >= 0xf0) return 4;
    if (lead >= 0xe0) return 3;
    if (lead >= 0xc0) return 2;
    return 1;
}

// ASCII reads the same in both code pages; most values are ASCII, so they
// skip the converter. The result reuses the capacity of *out.
static void convert(iconv_t cd, size_t (*char_length)(unsigned char), const char *in, size_t len, std::string *out) {
    if (is_ascii(in, len)) {
        out->assign(in, len);
        return;
    }
    out->resize(len * 2 + 8);
    char *src = const_cast<char *>(in);
    size_t src_left = len;
    char *dst = &(*out)[0];
    size_t dst_left = out->size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (src_left > 0) {
        if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
        if (errno != E2BIG && dst_left > 0) {
            size_t skip = char_length(static_cast<unsigned char>(*src));
            if (skip > src_left) skip = src_left;
            *dst++ = '?';
            --dst_left;
            src += skip;
            src_left -= skip;
            continue;
        }
        size_t used = out->size() - dst_left;
        out->resize(out->size() * 2);
        dst = &(*out)[used];
        dst_left = out->size() - used;
    }
    out->resize(out->size() - dst_left);
}

// GBK's characters in UTF-8, by their bytes: the converter's own answers,
// asked once, since a transfer converts a few texts per row and the
// converter's set-up per call costs more than the conversion.
struct GbkTable {
    unsigned char single[256][4];  // [0]: the UTF-8 length, 0 for none
    unsigned char pair[256 - 0x81][256][4];
};

static void ask(iconv_t cd, const unsigned char *in, size_t len, unsigned char entry[4]) {
    char out[8];
    char *src = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
    char *dst = out;
    size_t src_left = len;
    size_t dst_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t written = 0;
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0)
        written = sizeof out - dst_left;
    entry[0] = written <= 3 ? static_cast<unsigned char>(written) : 0;
    std::memcpy(entry + 1, out, entry[0]);
}

static const GbkTable *gbk_table() {
    static const std::unique_ptr<GbkTable> table = [] {
        auto t = std::make_unique<GbkTable>();
        iconv_t cd = iconv_open("UTF-8", "GBK");
        if (cd == no_converter) return std::unique_ptr<GbkTable>();
        for (int lead = 0x80; lead < 0x100; ++lead) {
            unsigned char bytes[2] = {static_cast<unsigned char>(lead), 0};
            ask(cd, bytes, 1, t->single[lead]);
            if (lead < 0x81) continue;
            for (int trail = 0; trail < 0x100; ++trail) {
                bytes[1] = static_cast<unsigned char>(trail);
                ask(cd, bytes, 2, t->pair[lead - 0x81][trail]);
            }
        }
        iconv_close(cd);
        return t;
    }();
    return table.get();
}

void prepare_conversions() {
    gbk_table();
}

// The entry's three places are copied whatever its length: each byte read
// has three places of room in the output (to_database), and the next
// character writes over what is past this one.
static char *put(char *dst, const unsigned char entry[4]) {
    if (entry[0] == 0) {
        *dst = '?';
        return dst + 1;
    }
    std::memcpy(dst, entry + 1, 3);
    return dst + entry[0];
}

// As the converter reads a stream: a byte it takes alone, else a pair, else
// "?" for the character the lead byte starts.
void to_database(Codec &codec, const char *in, size_t len, std::string *out) {
    const GbkTable *table = gbk_table();
    if (is_ascii(in, len) || !table) {
        convert(codec.to_database, gbk_char_length, in, len, out);
        return;
    }
    out->resize(len * 3);
    char *dst = &(*out)[0];
    const auto *src = reinterpret_cast<const unsigned char *>(in);
    for (size_t i = 0; i < len;) {
        unsigned char c = src[i];
        if (c < 0x80) {
            *dst++ = static_cast<char>(c);
            ++i;
        } else if (table->single[c][0] || c < 0x81 || i + 1 == len) {
            dst = put(dst, table->single[c]);
            ++i;
        } else {
            dst = put(dst, table->pair[c - 0x81][src[i + 1]]);
            i += 2;
        }
    }
    out->resize(static_cast<size_t>(dst - out->data()));
}

void to_client(Codec &codec, const char *in, size_t len, std::string *out) {
    convert(codec.to_client, utf8_char_length, in, len, out);
}

// The longest prefix of at most max bytes that does not cut a double-byte
// character in two (a GBK lead byte is 0x81 to 0xFE).
size_t client_prefix_length(const std::string &client_text, size_t max) {
    size_t i = 0;
    while (i < client_text.size()) {
        size_t width = gbk_char_length(static_cast<unsigned char>(client_text[i]));
        if (i + width > max || i + width > client_text.size()) break;
        i += width;
    }
    return i;
}

}  // namespace ocisub
