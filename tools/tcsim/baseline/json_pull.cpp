/*
 * Reads a JSON document from a stream on demand, so that a caller can walk a long list without
 * holding it in memory. look() and get() serve single bytes from a refilled buffer, and the rest
 * is built on them. The caller opens a container, asks next_member or next_entry until it gives
 * false, and must consume each value by value(), text(), skip() or a nested begin before asking
 * again; finish() comes last. levels_ remembers the open containers and whether a comma is due.
 * Errors leave through fail(), which throws.
 */
#include "baseline/json_pull.hpp"

#include <cctype>
#include <cstdlib>

namespace tcsim {

namespace {

// Serves both as the size of a read and as the length at which read_text hands on a piece.
const std::size_t BUFFER = 1 << 16;

// Takes the bits in groups of six from the right: 0x20AC becomes E2 82 AC. Surrogates must be
// joined before, as read_text does.
void append_utf8(std::string &out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Streams cannot be copied, so in_ refers to the caller's stream, which must outlive this object.
JsonPull::JsonPull(std::istream &in, std::string name, JsonPullLimits limits)
    : in_(in), name_(std::move(name)), limits_(limits), buffer_(BUFFER) {}

// Never returns, which is why callers go on without a check of their own. The offset counts bytes
// taken by get(), not those merely buffered.
void JsonPull::fail(const std::string &what) const {
    throw JsonPullError(name_ + ": " + what + " (at byte " + std::to_string(offset_) + ")");
}

int JsonPull::look() {
    if (at_ == end_) {
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        end_ = static_cast<std::size_t>(in_.gcount());
        at_ = 0;
        if (end_ == 0) return -1;
    }
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1 that
    // marks the end.
    return static_cast<unsigned char>(buffer_[at_]);
}

int JsonPull::get() {
    int c = look();
    if (c >= 0) {
        ++at_;
        ++offset_;
    }
    return c;
}

void JsonPull::skip_blanks() {
    for (int c = look(); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = look()) get();
}

void JsonPull::expect(char c) {
    skip_blanks();
    int got = get();
    if (got != static_cast<unsigned char>(c))
        fail(std::string("expected '") + c + "', found " +
             (got < 0 ? "the end" : "'" + std::string(1, char(got)) + "'"));
}

// Consumes blanks only. A character that starts no other kind counts as a number, and read_value
// refuses it if it is none.
JsonPull::Kind JsonPull::peek() {
    skip_blanks();
    switch (look()) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::text;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    case -1: fail("the document ends where a value belongs");
    default: return Kind::number;
    }
}

void JsonPull::open(bool object, char opener) {
    if (levels_.size() >= limits_.depth) fail("nested deeper than " + std::to_string(limits_.depth) + " levels");
    expect(opener);
    levels_.push_back({object});
}

void JsonPull::begin_object() {
    open(true, '{');
}
void JsonPull::begin_array() {
    open(false, '[');
}

// Moves to the next item or closes the container. A comma is required before each item but the
// first; the closing bracket pops the level and gives false, so it must not be asked for again
// there.
bool JsonPull::next_in(bool object) {
    if (levels_.empty() || levels_.back().object != object)
        fail("not inside an " + std::string(object ? "object" : "array"));
    skip_blanks();
    if (look() == (object ? '}' : ']')) {
        get();
        levels_.pop_back();
        return false;
    }
    if (!levels_.back().first) expect(',');
    levels_.back().first = false;
    return true;
}

bool JsonPull::next_member(std::string &name) {
    if (!next_in(true)) return false;
    skip_blanks();
    if (look() != '"') fail("expected a member's name");
    name.clear();
    // Each name gets a full budget of its own, separate from that of the value after it.
    std::size_t budget = limits_.value_bytes;
    read_text([&](const std::string &piece) {
        count(piece.size(), budget);
        name += piece;
    });
    expect(':');
    return true;
}

bool JsonPull::next_entry() {
    return next_in(false);
}

unsigned JsonPull::read_hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
        int c = get();
        // The end of the input comes as -1, fits no range and fails like a wrong character.
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) fail("a \\u escape needs four hexadecimal digits");
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return code;
}

// A text between quotes, handed on in pieces of up to BUFFER bytes.
void JsonPull::read_text(const std::function<void(const std::string &)> &piece) {
    // Pieces may split a character written as raw UTF-8 bytes, so join them before decoding.
    expect('"');
    std::string pending;
    for (;;) {
        int c = get();
        if (c < 0) fail("a text is not closed");
        if (c == '"') break;
        if (c < 0x20) fail("a control character inside a text");
        if (c != '\\') {
            pending += static_cast<char>(c);
        } else {
            int e = get();
            switch (e) {
            case '"': pending += '"'; break;
            case '\\': pending += '\\'; break;
            case '/': pending += '/'; break;
            case 'b': pending += '\b'; break;
            case 'f': pending += '\f'; break;
            case 'n': pending += '\n'; break;
            case 'r': pending += '\r'; break;
            case 't': pending += '\t'; break;
            case 'u': {
                unsigned code = read_hex4();
                if (code >= 0xD800 && code < 0xDC00) {
                    if (get() != '\\' || get() != 'u') fail("a lone surrogate in a \\u escape");
                    unsigned low = read_hex4();
                    if (low < 0xDC00 || low >= 0xE000) fail("a lone surrogate in a \\u escape");
                    // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    fail("a lone surrogate in a \\u escape");
                }
                append_utf8(pending, code);
                break;
            }
            default: fail("an unknown escape in a text");
            }
        }
        if (pending.size() >= BUFFER) {
            piece(pending);
            pending.clear();
        }
    }
    // An empty text never calls piece, so the receiver must start from an empty state.
    if (!pending.empty()) piece(pending);
}

// Applies no size limit of its own; the caller sees the pieces as they come and need not keep
// them.
void JsonPull::text(const std::function<void(const std::string &)> &piece) {
    if (peek() != Kind::text) fail("expected a text");
    read_text(piece);
}

std::string JsonPull::scalar_word() {
    std::string word;
    for (int c = look(); c >= 0 && (std::isalnum(c) || c == '-' || c == '+' || c == '.'); c = look()) {
        // Stops a long run of letters or digits from being gathered without end.
        if (word.size() > 64) fail("a number or word longer than 64 characters");
        word += static_cast<char>(get());
    }
    return word;
}

void JsonPull::count(std::size_t bytes, std::size_t &budget) const {
    // Compared before subtracting, since the unsigned budget would otherwise wrap round to a huge
    // number.
    if (bytes > budget) fail("a value larger than " + std::to_string(limits_.value_bytes) + " bytes");
    budget -= bytes;
}

// Builds a whole value by recursion. All nested names, texts and scalars draw on the same budget,
// so many small parts are bounded together, not one by one.
Json::Value JsonPull::read_value(std::size_t depth, std::size_t &budget) {
    if (depth > limits_.depth) fail("nested deeper than " + std::to_string(limits_.depth) + " levels");
    switch (peek()) {
    case Kind::object: {
        expect('{');
        Json::Value object(Json::objectValue);
        skip_blanks();
        if (look() == '}') return get(), object;
        do {
            std::string name;
            skip_blanks();
            if (look() != '"') fail("expected a member's name");
            read_text([&](const std::string &piece) {
                count(piece.size(), budget);
                name += piece;
            });
            expect(':');
            // When a name occurs twice, the later value replaces the earlier one.
            object[name] = read_value(depth + 1, budget);
            skip_blanks();
        } while (look() == ',' && get());
        expect('}');
        return object;
    }
    case Kind::array: {
        expect('[');
        Json::Value array(Json::arrayValue);
        skip_blanks();
        if (look() == ']') return get(), array;
        do {
            array.append(read_value(depth + 1, budget));
            skip_blanks();
        } while (look() == ',' && get());
        expect(']');
        return array;
    }
    case Kind::text: {
        std::string text;
        read_text([&](const std::string &piece) {
            count(piece.size(), budget);
            text += piece;
        });
        return text;
    }
    default: break;
    }
    std::string word = scalar_word();
    // The 8 is a flat charge for each scalar, so "7" costs 9 bytes and a list of tiny numbers
    // still uses up the budget.
    count(word.size() + 8, budget);
    if (word == "true") return true;
    if (word == "false") return false;
    if (word == "null") return Json::Value(Json::nullValue);
    char *end = nullptr;
    // Without a point or exponent the number is kept as an integer, not a double; "1e3" goes on to
    // strtod and becomes 1000.0.
    if (word.find_first_of(".eE") == std::string::npos) {
        long long whole = std::strtoll(word.c_str(), &end, 10);
        if (!word.empty() && *end == '\0') return Json::Value(static_cast<Json::Int64>(whole));
    }
    double number = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0') fail("not a JSON value: " + word.substr(0, 20));
    return number;
}

Json::Value JsonPull::value() {
    std::size_t budget = limits_.value_bytes;
    // Recursion starts at the number of open levels, so containers opened by the caller and those
    // inside the value share one depth limit.
    return read_value(levels_.size(), budget);
}

// Walks containers with the same calls a caller uses and builds nothing, so a skipped list or text
// may be larger than value_bytes. Depth and syntax are still checked.
void JsonPull::skip_value() {
    switch (peek()) {
    case Kind::object: {
        begin_object();
        std::string name;
        while (next_member(name)) skip_value();
        return;
    }
    case Kind::array:
        begin_array();
        while (next_entry()) skip_value();
        return;
    case Kind::text: read_text([](const std::string &) {}); return;
    default: {
        std::size_t budget = limits_.value_bytes;
        read_value(levels_.size(), budget);
    }
    }
}

void JsonPull::skip() {
    skip_value();
}

// Call it after the outermost value is consumed; only blanks may follow.
void JsonPull::finish() {
    skip_blanks();
    if (look() >= 0) fail("more after the end of the document");
}

}  // namespace tcsim
