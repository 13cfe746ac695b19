/*
 * Turns one file into a content fingerprint and, for the kinds it knows, the text or page facts
 * found in it. file_facts chooses the way: Office archives are hashed member by member, and where
 * that fails, or for other kinds, the raw bytes are hashed in chunks and a kept copy goes to the
 * drawing or PDF reader. The PDF part searches text instead of parsing fully: pdf_objects indexes
 * the objects, and pdf_value and pdf_references pull values and links out of their dictionaries.
 * Sha256 gathers input over several add calls, and hex comes last.
 */
#include "baseline/file_facts.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <pugixml.hpp>
#include <zip.h>

#include "whole_file.hpp"

namespace tcsim {

// ---- SHA-256 (FIPS 180-4)

namespace {

// One constant for each of the 64 rounds in block(). A single changed digit would change every
// fingerprint, and no stored baseline would match again.
const unsigned ROUND[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right within 32 bits. n must lie between 1 and 31, since a shift by 32 is undefined; the
// callers pass fixed values from 2 to 25.
unsigned rotate(unsigned x, int n) {
    return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes one block of exactly 64 bytes into state_. Sums wrap modulo 2^32, as the algorithm asks,
// which unsigned arithmetic gives where unsigned has 32 bits.
void Sha256::block(const unsigned char *p) {
    unsigned w[64];
    // Bytes are joined with the highest first, whatever the machine's own order, so the
    // fingerprint is the same on each platform.
    for (int i = 0; i < 16; ++i)
        w[i] = unsigned(p[4 * i]) << 24 | unsigned(p[4 * i + 1]) << 16 | unsigned(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        unsigned s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        unsigned s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    unsigned a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4], f = state_[5], g = state_[6],
             h = state_[7];
    for (int i = 0; i < 64; ++i) {
        unsigned t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + ROUND[i] + w[i];
        unsigned t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's value before that neighbour is
        // overwritten, and t1 and t2 were worked out from the old values.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    unsigned add[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) state_[i] += add[i];
}

// Input may arrive in pieces of any size: up to 63 bytes wait in pending_ until a block is full,
// so the cuts between calls do not affect the result.
void Sha256::add(const std::string &data) {
    length_ += data.size();
    for (char c : data) {
        pending_[pending_size_++] = static_cast<unsigned char>(c);
        if (pending_size_ == 64) {
            block(pending_);
            pending_size_ = 0;
        }
    }
}

// Pads the message and reads out the digest. The padding goes through block() and changes state_,
// so call this once, after the last add.
std::string Sha256::hex() {
    // Taken before the padding is added, because add() counts the padding into length_ too, and
    // the digest must hold the length of the message alone.
    unsigned long long bits = length_ * 8;
    std::string tail(1, '\x80');
    // Fills up so that 8 length bytes end a block. With 3 bytes pending, 1 + 52 + 8 more make 64;
    // with 60 pending the length no longer fits, and 1 + 59 + 8 more make 128.
    tail += std::string((pending_size_ + 1 <= 56 ? 56 : 120) - pending_size_ - 1, '\0');
    for (int i = 7; i >= 0; --i) tail += static_cast<char>((bits >> (8 * i)) & 0xff);
    unsigned long long keep = length_;
    add(tail);
    length_ = keep;
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned word : state_)
        for (int i = 7; i >= 0; --i) out += digits[(word >> (4 * i)) & 15];
    return out;
}

namespace {

std::string lower_extension(const std::string &path) {
    std::string ext = std::filesystem::u8path(path).extension().u8string();
    // The character passes as unsigned char because tolower is undefined for negative values,
    // which bytes of a non-ASCII name can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// ---- Word and Excel

struct Archive {
    // Owned here: the destructor closes the archive on each way out of archive_facts, and
    // zip_discard does so without writing anything back.
    zip_t *zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

// The declared size is checked before memory is set aside for it. A read that fails or comes up
// short gives false, so half a member is never hashed.
bool read_member(zip_t *zip, zip_uint64_t index, std::string &bytes) {
    zip_stat_t st;
    if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > MOST_BYTES_READ)
        return false;
    zip_file_t *file = zip_fopen_index(zip, index, 0);
    if (!file) return false;
    bytes.assign(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, &bytes[0], st.size);
    zip_fclose(file);
    return n == static_cast<zip_int64_t>(st.size);
}

// The text of every element named `unit` (w:p, si, is), its w:t or t
// pieces joined, in document order.
void texts_of(const std::string &xml, const char *unit, const char *piece, std::vector<std::string> &texts) {
    pugi::xml_document doc;
    // Whitespace-only pieces must be kept: Word often stores the blank between two runs as its own
    // piece, and "Part", " ", "A" would otherwise join to "PartA". XML that does not parse adds no
    // texts.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata)) return;
    // Matching on the local name makes the namespace prefix irrelevant, so w:p is found as "p".
    for (pugi::xpath_node n : doc.select_nodes((std::string("//*[local-name()='") + unit + "']").c_str())) {
        std::string text;
        for (pugi::xpath_node t : n.node().select_nodes((std::string(".//*[local-name()='") + piece + "']").c_str()))
            text += t.node().text().get();
        if (!text.empty()) texts.push_back(text);
    }
}

bool is_text_part(const std::string &name) {
    // rfind with position 0 is a test for the start of the name. It lets numbered parts such as
    // word/header2.xml and xl/worksheets/sheet1.xml through.
    for (const char *prefix : {"word/document", "word/header", "word/footer", "word/footnotes", "word/endnotes",
                               "xl/sharedStrings", "xl/worksheets/sheet"})
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) return true;
    return false;
}

// Returns false for an archive it cannot open or read in full. facts.texts may then be partly
// filled, and file_facts clears it before it falls back to the raw bytes.
bool archive_facts(const std::string &path, FileFacts &facts) {
    int error = 0;
    Archive archive;
    archive.zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive.zip) return false;
    zip_int64_t count = zip_get_num_entries(archive.zip, 0);
    std::vector<std::pair<std::string, zip_uint64_t>> members;
    for (zip_int64_t i = 0; i < count && i < 10000; ++i) {
        const char *name = zip_get_name(archive.zip, static_cast<zip_uint64_t>(i), 0);
        if (name) members.push_back({name, static_cast<zip_uint64_t>(i)});
    }
    // Sorting by name makes the fingerprint independent of the order of packing. It also sets the
    // order of the texts: word/document.xml comes before word/header1.xml, and sheet10.xml before
    // sheet2.xml.
    std::sort(members.begin(), members.end());
    Sha256 sum;
    unsigned long long read = 0;
    for (const auto &[name, index] : members) {
        std::string bytes;
        // The limit holds for the unpacked sizes together as well as for each member, because a
        // small archive can unpack to far more than its own size.
        if (!read_member(archive.zip, index, bytes) || (read += bytes.size()) > MOST_BYTES_READ) return false;
        // Name and size, each closed by a zero byte, mark where a member begins. Without them,
        // name "a" with content "bc" would hash like name "ab" with content "c".
        sum.add(name + '\0' + std::to_string(bytes.size()) + '\0');
        sum.add(bytes);
        if (!is_text_part(name)) continue;
        if (name.rfind("word/", 0) == 0)
            texts_of(bytes, "p", "t", facts.texts);
        else if (name.rfind("xl/sharedStrings", 0) == 0)
            texts_of(bytes, "si", "t", facts.texts);
        else
            texts_of(bytes, "is", "t", facts.texts);
    }
    // The ending tells this sum apart from one over the file's raw bytes, which file_facts writes
    // without it.
    facts.fingerprint = "sha256 " + sum.hex() + " of the members";
    return true;
}

// ---- Drawings

void drawing_texts(const std::string &bytes, std::vector<std::string> &texts) {
    std::size_t at = 0;
    auto next_line = [&](std::string &line) {
        if (at >= bytes.size()) return false;
        std::size_t end = bytes.find('\n', at);
        line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return true;
    };
    std::string code, value;
    // Codes and values alternate line by line, so they are read in pairs; a value that happens to
    // be "1" is then not taken for a code. Codes may be indented: "  1" followed by "A-101" yields
    // "A-101".
    while (next_line(code) && next_line(value)) {
        std::size_t start = code.find_first_not_of(' ');
        if (start != std::string::npos && code.substr(start) == "1" && !value.empty()) texts.push_back(value);
    }
}

// ---- PDF

// The objects of a PDF by number, each as the text between "N G obj" and
// "endobj"; a later definition replaces an earlier one, as an update does.
using PdfObjects = std::map<long, std::pair<std::size_t, std::size_t>>;

bool pdf_digit(char c) {
    return c >= '0' && c <= '9';
}
bool pdf_blank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Finds each " obj" and walks backwards over the generation and the number. For "12 0 obj" it
// passes "0", then reads 12, and stores where the body starts and ends. Matches without both
// numbers are passed over.
PdfObjects pdf_objects(const std::string &pdf) {
    PdfObjects objects;
    for (std::size_t at = pdf.find(" obj"); at != std::string::npos; at = pdf.find(" obj", at + 4)) {
        std::size_t p = at;
        while (p > 0 && pdf_digit(pdf[p - 1])) --p;  // generation
        if (p == at || p == 0 || !pdf_blank(pdf[p - 1])) continue;
        std::size_t q = p - 1;
        while (q > 0 && pdf_blank(pdf[q - 1])) --q;
        std::size_t number_end = q;
        while (q > 0 && pdf_digit(pdf[q - 1])) --q;
        if (q == number_end || (q > 0 && !pdf_blank(pdf[q - 1]))) continue;
        std::size_t end = pdf.find("endobj", at);
        if (end == std::string::npos) continue;
        objects[std::atol(pdf.substr(q, number_end - q).c_str())] = {at + 4, end};
    }
    return objects;
}

// The text of the value after `key` in `dict` ("<< ... >>", "[ ... ]", a
// reference "N G R" or a name or number), or empty.
std::string pdf_value(const std::string &dict, const std::string &key) {
    std::size_t at = 0;
    for (;;) {
        at = dict.find(key, at);
        if (at == std::string::npos) return {};
        std::size_t after = at + key.size();
        // A letter or digit after the key means a longer name, so a search for /Parent does not
        // stop at /ParentTree.
        if (after < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[after])))) {
            at = after;
            continue;
        }
        at = after;
        break;
    }
    while (at < dict.size() && pdf_blank(dict[at])) ++at;
    if (dict.compare(at, 2, "<<") == 0 || (at < dict.size() && dict[at] == '[')) {
        // Only the kind of bracket that opened the value is counted, so "<< /A << /B 1 >> >>" is
        // returned whole. A value that is never closed gives an empty string.
        bool angles = dict[at] == '<';
        int depth = 0;
        std::size_t p = at;
        while (p < dict.size()) {
            if (angles && dict.compare(p, 2, "<<") == 0)
                depth++, p += 2;
            else if (angles && dict.compare(p, 2, ">>") == 0) {
                if (--depth == 0) return dict.substr(at, p + 2 - at);
                p += 2;
            } else if (!angles && dict[p] == '[')
                depth++, ++p;
            else if (!angles && dict[p] == ']') {
                if (--depth == 0) return dict.substr(at, p + 1 - at);
                ++p;
            } else
                ++p;
        }
        return {};
    }
    // A name's own slash is stepped over, since the next slash ends the value: in
    // "/Type/Pages/Count 3" the value of /Type is "/Pages".
    std::size_t end = at < dict.size() && dict[at] == '/' ? at + 1 : at;
    while (end < dict.size() && !pdf_blank(dict[end]) && dict[end] != '/' && dict[end] != '>') ++end;
    std::string first = dict.substr(at, end - at);
    // A reference: "12 0 R".
    std::size_t p = end;
    while (p < dict.size() && pdf_blank(dict[p])) ++p;
    std::size_t g = p;
    while (p < dict.size() && pdf_digit(dict[p])) ++p;
    if (p > g) {
        std::size_t r = p;
        while (r < dict.size() && pdf_blank(dict[r])) ++r;
        // Blanks are reduced to one between the parts, and the closing R is what resolved() looks
        // for.
        if (r < dict.size() && dict[r] == 'R') return first + " " + dict.substr(g, p - g) + " R";
    }
    return first;
}

// Walks back from each R over two numbers, so "[3 0 R 5 0 R]" gives 3 and 5. The R of a name such
// as /Resources has no number before it and is skipped.
std::vector<long> pdf_references(const std::string &text) {
    std::vector<long> numbers;
    for (std::size_t at = text.find('R'); at != std::string::npos; at = text.find('R', at + 1)) {
        std::size_t p = at;
        while (p > 0 && pdf_blank(text[p - 1])) --p;
        std::size_t g_end = p;
        while (p > 0 && pdf_digit(text[p - 1])) --p;
        if (p == g_end) continue;
        while (p > 0 && pdf_blank(text[p - 1])) --p;
        std::size_t n_end = p;
        while (p > 0 && pdf_digit(text[p - 1])) --p;
        if (p == n_end) continue;
        numbers.push_back(std::atol(text.substr(p, n_end - p).c_str()));
    }
    return numbers;
}

// Holds a reference to the file's bytes, which must outlive it, and the index gives positions in
// those same bytes.
struct Pdf {
    const std::string &bytes;
    PdfObjects objects;
    std::string object(long number) const {
        auto it = objects.find(number);
        if (it == objects.end()) return {};
        std::string body = bytes.substr(it->second.first, it->second.second - it->second.first);
        // Cut before the stream data, where chance bytes could look like keys. An unknown number
        // gives an empty string, which callers treat as a value that is absent.
        std::size_t stream = body.find("stream");
        return stream == std::string::npos ? body : body.substr(0, stream);
    }
    // A value, followed through a reference to the object it names.
    std::string resolved(const std::string &value) const {
        std::vector<long> refs = pdf_references(value);
        if (value.size() > 2 && value.compare(value.size() - 1, 1, "R") == 0 && refs.size() == 1)
            return object(refs.front());
        return value;
    }
};

// Compares the whole value, so a /Type of /Page does not pass for /Pages.
bool has_name(const std::string &dict, const std::string &key, const std::string &name) {
    std::string value = pdf_value(dict, key);
    return value == name;
}

void pdf_facts(const std::string &bytes, FileFacts &facts) {
    // Dictionaries inside compressed streams cannot be found by searching the bytes, so both
    // counts stay at -1 and the note says why.
    if (bytes.find("/ObjStm") != std::string::npos) {
        facts.note = "its objects lie in compressed object streams: pages and images not told";
        return;
    }
    Pdf pdf{bytes, pdf_objects(bytes)};
    std::string root;
    for (const auto &entry : pdf.objects) {
        std::string dict = pdf.object(entry.first);
        // The top of the page tree is the /Pages node without a /Parent; its /Count covers the
        // pages of the whole tree.
        if (has_name(dict, "/Type", "/Pages") && pdf_value(dict, "/Parent").empty()) {
            root = dict;
            break;
        }
    }
    if (root.empty()) {
        facts.note = "no page tree found";
        return;
    }
    facts.pages = std::atol(pdf_value(root, "/Count").c_str());
    std::string node = root;
    // Follows the first child down to page 1. The bound of 32 levels ends the walk if the nodes
    // refer to each other in a circle.
    for (int depth = 0; depth < 32 && has_name(node, "/Type", "/Pages"); ++depth) {
        std::vector<long> kids = pdf_references(pdf_value(node, "/Kids"));
        node = kids.empty() ? std::string() : pdf.object(kids.front());
    }
    std::string resources;
    // A page may inherit its resources, so the search climbs from the page through its parents to
    // the first node that has them.
    for (std::string up = node; !up.empty() && resources.empty();) {
        resources = pdf.resolved(pdf_value(up, "/Resources"));
        std::vector<long> parent = pdf_references(pdf_value(up, "/Parent"));
        up = parent.empty() ? std::string() : pdf.object(parent.front());
    }
    long images = 0;
    // Counts the image entries listed directly in the resources; forms are not opened to look for
    // images inside them. A page without resources gives 0, not -1.
    for (long number : pdf_references(pdf.resolved(pdf_value(resources, "/XObject"))))
        images += has_name(pdf.object(number), "/Subtype", "/Image");
    facts.images_on_page_1 = images;
}

}  // namespace

FileFacts file_facts(const std::string &path) {
    FileFacts facts;
    std::error_code failed;
    unsigned long long size = std::filesystem::file_size(std::filesystem::u8path(path), failed);
    std::string ext = lower_extension(path);
    if (!failed && size <= MOST_BYTES_READ && (ext == ".docx" || ext == ".xlsx" || ext == ".docm" || ext == ".xlsm") &&
        archive_facts(path, facts))
        return facts;
    // A failed archive_facts may have left texts behind, which would not belong to the fingerprint
    // made below.
    facts.texts.clear();
    Sha256 sum;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        facts.fingerprint = "unreadable";
        return facts;
    }
    std::string bytes, chunk(1 << 16, '\0');
    bool keep = !failed && size <= MOST_BYTES_READ;
    // The last read usually comes up short and sets the stream's fail state, so gcount decides
    // whether there are still bytes to hash.
    while (in.read(&chunk[0], static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        std::string piece = chunk.substr(0, static_cast<std::size_t>(in.gcount()));
        sum.add(piece);
        // The sum covers a file of any length, but its bytes stay in memory only when the size is
        // within the limit.
        if (keep) bytes += piece;
    }
    facts.fingerprint = "sha256 " + sum.hex();
    if (!keep) {
        facts.note = "larger than 64 MiB: its text is not read";
        return facts;
    }
    if (ext == ".dxf" || ext == ".dwg") drawing_texts(bytes, facts.texts);
    // A PDF is also known by its first bytes, whatever its extension.
    if (ext == ".pdf" || bytes.rfind("%PDF-", 0) == 0) pdf_facts(bytes, facts);
    return facts;
}

}  // namespace tcsim
