// GBK as glibc defines it, on Windows. Code page 936 answers for every
// character glibc's GBK knows, with the same Unicode character; beyond them
// it maps the user-defined areas and the free pairs of a few rows into
// Unicode's private use area, which glibc leaves undefined. So a character
// is the code page's answer unless that is a private-use one, and UTF-8 to
// GBK is the inverse of GBK to UTF-8, as it is in glibc.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include <iconv.h>

namespace {

enum { GBK_CODE_PAGE = 936 };

struct GbkCharacters {
    char16_t single[0x100];         // by byte; 0 for none
    char16_t pair[0xff - 0x81][0x100];  // by lead byte - 0x81, then trail byte
    std::uint16_t bytes_of[0x10000];  // GBK of a BMP character: one byte, or lead << 8 | trail; 0 for none
};

bool is_private_use(wchar_t c) { return c >= 0xe000 && c <= 0xf8ff; }

char16_t code_page_character(const char *bytes, int length) {
    wchar_t wide[2];
    if (MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, bytes, length, wide, 2) != 1) return 0;
    return is_private_use(wide[0]) ? 0 : static_cast<char16_t>(wide[0]);
}

std::unique_ptr<GbkCharacters> ask_code_page() {
    auto table = std::make_unique<GbkCharacters>();
    for (int lead = 0x80; lead < 0x100; ++lead) {
        char bytes[2] = {static_cast<char>(lead), 0};
        char16_t c = table->single[lead] = code_page_character(bytes, 1);
        if (c) table->bytes_of[c] = static_cast<std::uint16_t>(lead);
        if (lead < 0x81 || lead > 0xfe) continue;
        for (int trail = 0; trail < 0x100; ++trail) {
            bytes[1] = static_cast<char>(trail);
            c = table->pair[lead - 0x81][trail] = code_page_character(bytes, 2);
            if (c) table->bytes_of[c] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
    }
    return table;
}

const GbkCharacters &gbk() {
    static const std::unique_ptr<GbkCharacters> table = ask_code_page();
    return *table;
}

size_t fail(int error) {
    errno = error;
    return static_cast<size_t>(-1);
}

// One character of GBK: its Unicode character and its length in bytes.
// Returns 0, or the error that stops the conversion at its first byte.
int read_gbk(const unsigned char *in, size_t left, char32_t *c, size_t *length) {
    unsigned char lead = in[0];
    *length = 1;
    if (lead < 0x80) {
        *c = lead;
        return 0;
    }
    if (gbk().single[lead]) {
        *c = gbk().single[lead];
        return 0;
    }
    if (lead < 0x81 || lead > 0xfe) return EILSEQ;
    if (left < 2) return EINVAL;
    *length = 2;
    *c = gbk().pair[lead - 0x81][in[1]];
    return *c ? 0 : EILSEQ;
}

// One character of UTF-8, as glibc reads it: no overlong form, no
// surrogate, nothing past U+10FFFF.
int read_utf8(const unsigned char *in, size_t left, char32_t *c, size_t *length) {
    unsigned char lead = in[0];
    if (lead < 0x80) {
        *c = lead;
        *length = 1;
        return 0;
    }
    size_t n = lead >= 0xf8 ? 0 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (n == 0) return EILSEQ;
    char32_t value = lead & (0x7f >> n);
    for (size_t i = 1; i < n; ++i) {
        if (i == left) return EINVAL;
        if ((in[i] & 0xc0) != 0x80) return EILSEQ;
        value = value << 6 | (in[i] & 0x3f);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[n] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return EILSEQ;
    *c = value;
    *length = n;
    return 0;
}

// The bytes of c in the target, or 0 when it has none.
size_t write_utf8(char32_t c, unsigned char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xc0 | c >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xe0 | c >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3f));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3f));
    return 3;
}

size_t write_gbk(char32_t c, unsigned char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    std::uint16_t bytes = c < 0x10000 ? gbk().bytes_of[c] : 0;
    if (bytes == 0) return 0;
    if (bytes < 0x100) {
        out[0] = static_cast<unsigned char>(bytes);
        return 1;
    }
    out[0] = static_cast<unsigned char>(bytes >> 8);
    out[1] = static_cast<unsigned char>(bytes & 0xff);
    return 2;
}

struct Converter {
    int (*read)(const unsigned char *, size_t, char32_t *, size_t *);
    size_t (*write)(char32_t, unsigned char[4]);
};

Converter gbk_to_utf8 = {read_gbk, write_utf8};
Converter utf8_to_gbk = {read_utf8, write_gbk};

bool named(const char *code, const char *name) { return code && lstrcmpiA(code, name) == 0; }

}  // namespace

extern "C" iconv_t iconv_open(const char *tocode, const char *fromcode) {
    if (named(tocode, "UTF-8") && named(fromcode, "GBK")) return &gbk_to_utf8;
    if (named(tocode, "GBK") && named(fromcode, "UTF-8")) return &utf8_to_gbk;
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}

// Neither direction keeps a state between calls, so a call without input
// (a reset) has nothing to do.
extern "C" size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (!inbuf || !*inbuf) return 0;
    const Converter &converter = *static_cast<const Converter *>(cd);
    while (*inbytesleft > 0) {
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        char32_t c = 0;
        size_t length = 0;
        if (int error = converter.read(in, *inbytesleft, &c, &length)) return fail(error);
        unsigned char bytes[4];
        size_t written = converter.write(c, bytes);
        if (written == 0) return fail(EILSEQ);
        if (written > *outbytesleft) return fail(E2BIG);
        for (size_t i = 0; i < written; ++i) (*outbuf)[i] = static_cast<char>(bytes[i]);
        *outbuf += written;
        *outbytesleft -= written;
        *inbuf += length;
        *inbytesleft -= length;
    }
    return 0;
}

extern "C" int iconv_close(iconv_t) { return 0; }
