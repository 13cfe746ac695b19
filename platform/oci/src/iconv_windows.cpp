// Windows code pages as glibc defines them, and UTF-8, on Windows.
//
// Each code page offered was compared with glibc's converter of the same
// name over all its bytes and byte pairs and all of Unicode: Windows answers
// for every character glibc knows, with the same Unicode character, and
// beyond them gives characters to bytes that glibc leaves undefined, all of
// them in Unicode's private use area (the user-defined areas of GBK and of
// Korean, the free pairs of a few GBK rows) or the C1 control of the byte's
// own number (0x81 is U+0081 in 1252). So a character is the code page's
// answer unless it is one of those, and UTF-8 to a code page is the inverse,
// as it is in glibc. Pages where that does not hold are not offered: glibc's
// 932 has one-way mappings of its own, its 950 is Big5 rather than
// Microsoft's, its 1255 and 1258 combine characters, its Johab differs.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include <iconv.h>

namespace {

struct CodePageCharacters {
    bool lead[0x100];                 // starts a byte pair
    char16_t single[0x100];           // by byte; 0 for none
    char16_t pair[0x80][0x100];       // by lead byte - 0x80, then trail byte
    std::uint16_t bytes_of[0x10000];  // of a BMP character: one byte, or lead << 8 | trail; 0 for none
};

bool glibc_leaves_undefined(wchar_t c) {
    return (c >= 0xe000 && c <= 0xf8ff) || (c >= 0x80 && c <= 0x9f);
}

char16_t code_page_character(UINT code_page, const char *bytes, int length) {
    wchar_t wide[2];
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, length, wide, 2) != 1) return 0;
    return glibc_leaves_undefined(wide[0]) ? 0 : static_cast<char16_t>(wide[0]);
}

std::unique_ptr<CodePageCharacters> ask_code_page(UINT code_page) {
    auto table = std::make_unique<CodePageCharacters>();
    for (int byte = 0; byte < 0x80; ++byte) {
        table->single[byte] = static_cast<char16_t>(byte);
        table->bytes_of[byte] = static_cast<std::uint16_t>(byte);
    }
    for (int lead = 0x80; lead < 0x100; ++lead) {
        char bytes[2] = {static_cast<char>(lead), 0};
        table->lead[lead] = IsDBCSLeadByteEx(code_page, static_cast<BYTE>(lead));
        if (!table->lead[lead]) {
            char16_t c = table->single[lead] = code_page_character(code_page, bytes, 1);
            if (c) table->bytes_of[c] = static_cast<std::uint16_t>(lead);
            continue;
        }
        for (int trail = 0; trail < 0x100; ++trail) {
            bytes[1] = static_cast<char>(trail);
            char16_t c = table->pair[lead - 0x80][trail] = code_page_character(code_page, bytes, 2);
            if (c) table->bytes_of[c] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
    }
    return table;
}

// A code page's table, asked for on first use.
template <UINT code_page>
const CodePageCharacters &characters() {
    static const std::unique_ptr<CodePageCharacters> table = ask_code_page(code_page);
    return *table;
}

// An encoding by its iconv name: UTF-8 (no table), or a code page.
struct Encoding {
    const char *name;
    const CodePageCharacters &(*table)();
};

const Encoding encodings[] = {
    {"UTF-8", nullptr},           {"GBK", characters<936>},     {"CP874", characters<874>},
    {"CP949", characters<949>},   {"CP1250", characters<1250>}, {"CP1251", characters<1251>},
    {"CP1252", characters<1252>}, {"CP1253", characters<1253>}, {"CP1254", characters<1254>},
    {"CP1256", characters<1256>}, {"CP1257", characters<1257>},
};

size_t fail(int error) {
    errno = error;
    return static_cast<size_t>(-1);
}

// One character of a code page: its Unicode character and its length in
// bytes. Returns 0, or the error that stops the conversion at its first byte.
int read_code_page(const CodePageCharacters &page, const unsigned char *in, size_t left, char32_t *c, size_t *length) {
    unsigned char lead = in[0];
    *length = 1;
    if (!page.lead[lead]) {
        *c = page.single[lead];
        return *c || lead == 0 ? 0 : EILSEQ;
    }
    if (left < 2) return EINVAL;
    *length = 2;
    *c = page.pair[lead - 0x80][in[1]];
    return *c ? 0 : EILSEQ;
}

// One character of UTF-8, as glibc reads it: its characters have 31 bits,
// in forms of up to six bytes, past U+10FFFF too; no overlong form, no
// surrogate. A character that the target has no form for is refused there.
int read_utf8(const unsigned char *in, size_t left, char32_t *c, size_t *length) {
    unsigned char lead = in[0];
    if (lead < 0x80) {
        *c = lead;
        *length = 1;
        return 0;
    }
    size_t n = lead >= 0xfe   ? 0
               : lead >= 0xfc ? 6
               : lead >= 0xf8 ? 5
               : lead >= 0xf0 ? 4
               : lead >= 0xe0 ? 3
               : lead >= 0xc0 ? 2
                              : 0;
    if (n == 0) return EILSEQ;
    char32_t value = lead & (0x7f >> n);
    for (size_t i = 1; i < n; ++i) {
        if (i == left) return EINVAL;
        if ((in[i] & 0xc0) != 0x80) return EILSEQ;
        value = value << 6 | (in[i] & 0x3f);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (value < least[n] || (value >= 0xd800 && value <= 0xdfff)) return EILSEQ;
    *c = value;
    *length = n;
    return 0;
}

size_t write_utf8(char32_t c, unsigned char out[6]) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
    for (size_t i = n - 1; i > 0; --i, c >>= 6) out[i] = static_cast<unsigned char>(0x80 | (c & 0x3f));
    static const unsigned char lead_marks[] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    out[0] = static_cast<unsigned char>(lead_marks[n] | c);
    return n;
}

// The tag characters (and the rest of their block) have no form in any code
// page; glibc drops them without a word rather than refusing them.
bool dropped_by_glibc(char32_t c) {
    return c >> 7 == 0xe0000 >> 7;
}

// The bytes of c in the code page: their number, 0 for a dropped
// character, or -1 when it has none.
int write_code_page(const CodePageCharacters &page, char32_t c, unsigned char out[6]) {
    if (dropped_by_glibc(c)) return 0;
    std::uint16_t bytes = c < 0x10000 ? page.bytes_of[c] : 0;
    if (bytes == 0 && c != 0) return -1;
    if (bytes < 0x100) {
        out[0] = static_cast<unsigned char>(bytes);
        return 1;
    }
    out[0] = static_cast<unsigned char>(bytes >> 8);
    out[1] = static_cast<unsigned char>(bytes & 0xff);
    return 2;
}

struct Converter {
    const Encoding *from;
    const Encoding *to;
};

int read_character(const Encoding &from, const unsigned char *in, size_t left, char32_t *c, size_t *length) {
    if (!from.table) return read_utf8(in, left, c, length);
    return read_code_page(from.table(), in, left, c, length);
}

int write_character(const Encoding &to, char32_t c, unsigned char out[6]) {
    if (!to.table) return static_cast<int>(write_utf8(c, out));
    return write_code_page(to.table(), c, out);
}

const Encoding *named(const char *code) {
    if (!code) return nullptr;
    for (const Encoding &encoding : encodings)
        if (lstrcmpiA(code, encoding.name) == 0) return &encoding;
    return nullptr;
}

}  // namespace

extern "C" iconv_t iconv_open(const char *tocode, const char *fromcode) {
    const Encoding *to = named(tocode);
    const Encoding *from = named(fromcode);
    Converter *converter = to && from ? new (std::nothrow) Converter{from, to} : nullptr;
    if (!converter) {
        errno = to && from ? ENOMEM : EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return converter;
}

// No encoding here keeps a state between calls, so a call without input (a
// reset) has nothing to do.
extern "C" size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (!inbuf || !*inbuf) return 0;
    const Converter &converter = *static_cast<const Converter *>(cd);
    while (*inbytesleft > 0) {
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        char32_t c = 0;
        size_t length = 0;
        if (int error = read_character(*converter.from, in, *inbytesleft, &c, &length)) return fail(error);
        unsigned char bytes[6];
        int written = write_character(*converter.to, c, bytes);
        if (written < 0) return fail(EILSEQ);
        if (static_cast<size_t>(written) > *outbytesleft) return fail(E2BIG);
        for (int i = 0; i < written; ++i) (*outbuf)[i] = static_cast<char>(bytes[i]);
        *outbuf += written;
        *outbytesleft -= static_cast<size_t>(written);
        *inbuf += length;
        *inbytesleft -= length;
    }
    return 0;
}

extern "C" int iconv_close(iconv_t cd) {
    delete static_cast<Converter *>(cd);
    return 0;
}
