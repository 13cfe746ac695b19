// test_drawing_code_pages.cpp - the character sets that a drawing's texts
// and the sign data are read and written in, as glibc defines them, on every
// platform. The Windows build converts with win32/iconv.h over the system's
// code pages; it must give glibc's answer for every byte sequence and every
// character, or the same drawing would be stamped differently there.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

// Converts the whole of in, from a fresh state; false when any of it fails.
bool convert(iconv_t cd, const std::string &in, std::string &out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char *from = const_cast<char *>(in.data());
    char *to = buffer;
    size_t from_left = in.size(), to_left = sizeof buffer;
    if (iconv(cd, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1) || from_left != 0) return false;
    out.assign(buffer, static_cast<size_t>(to - buffer));
    return true;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

// What a direction of a conversion does: how many of the texts tried it
// takes, and a digest (FNV-1a) of each such text and what it gives.
struct Answers {
    int taken = 0;
    std::uint64_t digest = 14695981039346656037ull;

    void add(const std::string &in, const std::string &out) {
        ++taken;
        for (const std::string *text : {&in, &out}) {
            for (unsigned char byte : *text) digest = (digest ^ byte) * 1099511628211ull;
            digest = (digest ^ text->size()) * 1099511628211ull;
        }
    }
};

// Every byte, and every pair of bytes whose first is no character alone.
Answers bytes_to_utf8(const char *page) {
    iconv_t cd = iconv_open("UTF-8", page);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
    Answers answers;
    if (cd == reinterpret_cast<iconv_t>(-1)) return answers;
    std::string out;
    for (int lead = 0; lead < 0x100; ++lead) {
        std::string single(1, static_cast<char>(lead));
        if (convert(cd, single, out)) {
            answers.add(single, out);
            continue;
        }
        for (int trail = 0; trail < 0x100; ++trail) {
            std::string pair = single + static_cast<char>(trail);
            if (convert(cd, pair, out)) answers.add(pair, out);
        }
    }
    iconv_close(cd);
    return answers;
}

// Every character of Unicode.
Answers utf8_to_bytes(const char *page) {
    iconv_t cd = iconv_open(page, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
    Answers answers;
    if (cd == reinterpret_cast<iconv_t>(-1)) return answers;
    std::string out;
    for (char32_t c = 0; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff) continue;
        std::string in = utf8(c);
        if (convert(cd, in, out)) answers.add(in, out);
    }
    iconv_close(cd);
    return answers;
}

TEST(DrawingCodePages, ConvertAsGlibcDoes) {
    // Counted with glibc: the characters of each page (ASCII included), and
    // the digests of its bytes to UTF-8 and of Unicode to its bytes. From
    // Unicode, 128 more are taken than there are characters: the block of the
    // tag characters, which glibc drops.
    struct Page {
        const char *name;
        int characters;
        std::uint64_t from_bytes;
        std::uint64_t to_bytes;
    } pages[] = {
        {"GBK", 21920, 0xd53ee85bc00c93d6ull, 0xa28bcb6f83490170ull},
        {"CP874", 225, 0xbc8ae14828406e5cull, 0x1f2fee694df9745aull},
        {"CP949", 17176, 0xa4849bee0c095525ull, 0xb09b9992e559413bull},
        {"CP1250", 251, 0xa3029cfb5ac9ee87ull, 0x679ffc97fd56ffa3ull},
        {"CP1251", 255, 0xdeb9d85066c49bdeull, 0xc5488e5dc48f33f4ull},
        {"CP1252", 251, 0x7f7c1f4059aa139aull, 0xf1f96e3688ee7186ull},
        {"CP1253", 239, 0x1bea7fb0e965032dull, 0x53d58206ff06b9efull},
        {"CP1254", 249, 0x463999520137d20cull, 0xc59294fb74d8b88aull},
        {"CP1256", 256, 0x818936b937bc495eull, 0xd3a47a4f266190aaull},
        {"CP1257", 244, 0x621a745384625a41ull, 0xfa8a186a1ca17f83ull},
    };
    for (const Page &page : pages) {
        Answers from_bytes = bytes_to_utf8(page.name);
        Answers to_bytes = utf8_to_bytes(page.name);
        EXPECT_EQ(from_bytes.taken, page.characters) << page.name;
        EXPECT_EQ(to_bytes.taken, page.characters + 128) << page.name;
        EXPECT_EQ(from_bytes.digest, page.from_bytes) << page.name;
        EXPECT_EQ(to_bytes.digest, page.to_bytes) << page.name;
    }
}

// Drawings from AutoCAD 2007 on keep UTF-8, which is checked on the way in
// and out as glibc checks it: glibc's UTF-8 is that of its 31-bit
// characters, in forms of up to six bytes, past U+10FFFF too, but without
// overlong forms and surrogates.
TEST(DrawingCodePages, Utf8IsTakenAsGlibcTakesIt) {
    struct Case {
        const char *what;
        std::string text;
        bool taken;
    } cases[] = {
        {"ASCII", "abc", true},
        {"two, three and four bytes", "\xc3\xa9\xe5\xae\xa1\xf0\x9f\x98\x80", true},
        {"the last character", "\xf4\x8f\xbf\xbf", true},
        {"noncharacters", "\xef\xbf\xbe\xef\xbf\xbf", true},
        {"a tag character", "\xf3\xa0\x80\x81", true},
        {"an overlong form", "\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", true},
        {"a cut character", "a\xe5\xae", false},
        {"a lone continuation byte", "\x80", false},
        {"five and six bytes", "\xf8\x88\x80\x80\x80\xfd\xbf\xbf\xbf\xbf\xbf", true},
        {"an overlong five-byte form", "\xf8\x80\x80\x80\xaf", false},
        {"a byte that starts no form", "\xfe", false},
    };
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(convert(cd, c.text, out), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(out, c.text) << c.what;
        }
    }
    iconv_close(cd);
}

}  // namespace
