/*
 * Packs the server's and the database client's events into compact bytes, reads them back, and
 * keeps blocks of bytes in a file of its own. The bytes carry no field names or tags: each unpack
 * relies on reading the fields in exactly the order, and with the same number form, that its pack
 * wrote them. All of it comes down to variable-length numbers and length-prefixed texts, with
 * recurring names going through shared_text. BlockFile appends blocks and returns them by index,
 * and TextTable gives each distinct text a number.
 */
#include "packed_events.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tcsim {

TextTable::TextTable(const TextTable &other) {
    *this = other;
}

// The map is built anew from this table's own texts_ instead of being copied, so its keys come
// from this table and not from other. A text's number is its position in texts_, hence both tables
// give the same numbers.
TextTable &TextTable::operator=(const TextTable &other) {
    if (this == &other) return *this;
    texts_ = other.texts_;
    numbers_.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) numbers_.emplace(texts_[i], static_cast<std::uint32_t>(i));
    return *this;
}

// Numbers run from 0 in order of first appearance, and a text seen before gets its earlier number
// back. Entries must not be reordered or removed, since a number is an index into texts_.
std::uint32_t TextTable::number_of(const std::string &text) {
    auto found = numbers_.find(text);
    if (found != numbers_.end()) return found->second;
    auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(text);
    numbers_.emplace(texts_.back(), number);
    return number;
}

// trunc empties whatever the path held before. A failed open does not throw; it only leaves ok_
// false.
BlockFile::BlockFile(std::string path) : path_(std::move(path)) {
    file_.open(path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    ok_ = file_.is_open();
}

BlockFile::~BlockFile() {
    // Closed before the removal, because Windows does not normally let an open file be deleted.
    file_.close();
    std::remove(path_.c_str());
}

void BlockFile::append(const std::string &bytes) {
    // Reading in block() moves the position this stream shares between reads and writes, so each
    // append seeks to the end first.
    file_.seekp(static_cast<std::streamoff>(end_));
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file_) throw std::runtime_error("cannot write the run's events to " + path_);
    // Recorded only after the stream has accepted the write, so a failed append adds no block and
    // leaves end_ where it was.
    blocks_.push_back({end_, bytes.size()});
    end_ += bytes.size();
}

// n must be the index of an appended block. The reference is to the single cache_, so asking for
// another block replaces the bytes it shows; copy them if both are needed.
const std::string &BlockFile::block(std::size_t n) const {
    if (n == cached_) return cache_;
    cache_.assign(blocks_[n].size, '\0');
    file_.seekg(static_cast<std::streamoff>(blocks_[n].offset));
    file_.read(cache_.data(), static_cast<std::streamsize>(cache_.size()));
    if (!file_) {
        // cache_ is already overwritten at this point; without the reset, a later request for the
        // old block would get these bytes.
        cached_ = SIZE_MAX;
        throw std::runtime_error("cannot read the run's events back from " + path_);
    }
    cached_ = n;
    return cache_;
}

// Seven bits a byte, the last byte's high bit clear.
void Packer::number(std::uint64_t n) {
    // 300 becomes AC 02: the low seven bits 0x2C with the high bit set, then 300 >> 7 = 2. Values
    // below 128 take one byte, a full 64-bit value ten.
    while (n >= 0x80) {
        bytes_ += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    bytes_ += static_cast<char>(n);
}

void Packer::signed_number(std::int64_t n) {
    // The sign goes into the lowest bit so that small negative numbers stay short: 1 becomes 2, -1
    // becomes 1, -3 becomes 5. Adding 1 before negating keeps the smallest int64 from overflowing.
    number(n < 0 ? (static_cast<std::uint64_t>(-(n + 1)) << 1) | 1 : static_cast<std::uint64_t>(n) << 1);
}

void Packer::text(const std::string &t) {
    // The size is in bytes and comes first, so a text may hold newlines or zero bytes.
    number(t.size());
    bytes_ += t;
}

// Expects at_ to stand at the start of a number from Packer, and leaves it just after that
// number's last byte.
std::uint64_t Unpacker::number() {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(bytes_[at_++]);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return n;
    }
}

std::int64_t Unpacker::signed_number() {
    std::uint64_t n = number();
    // 5 is odd, so it gives -(5 >> 1) - 1 = -3.
    return n & 1 ? -static_cast<std::int64_t>(n >> 1) - 1 : static_cast<std::int64_t>(n >> 1);
}

std::string Unpacker::text() {
    auto size = static_cast<std::size_t>(number());
    std::string t = bytes_.substr(at_, size);
    at_ += size;
    return t;
}

namespace {

// ---- the server's events -----------------------------------------------------------

void pack_scalar(Packer &p, const tcs::Scalar &item) {
    // The variant's index goes first and tells unpack_scalar which form follows.
    p.number(item.index());
    if (auto text = std::get_if<std::string>(&item))
        p.text(*text);
    else if (auto date = std::get_if<date_t>(&item)) {
        p.signed_number(date->year);
        for (unsigned char part : {date->month, date->day, date->hour, date->minute, date->second}) p.number(part);
    } else if (auto tag = std::get_if<tag_t>(&item))
        p.number(*tag);
    else if (auto integer = std::get_if<int>(&item))
        p.signed_number(*integer);
    else if (auto logical = std::get_if<bool>(&item))
        p.number(*logical);
    else if (auto real = std::get_if<double>(&item)) {
        // The bit pattern is copied, not converted to text or rounded, so a real comes back
        // exactly.
        std::uint64_t bits;
        std::memcpy(&bits, real, sizeof bits);
        p.number(bits);
    }
}

// Each case returns the exact type of its alternative, so the conversion to tcs::Scalar restores
// the index that was packed; the casts matter for this.
tcs::Scalar unpack_scalar(Unpacker &u) {
    switch (u.number()) {
    case 0: return u.text();
    case 1: {
        date_t date{};
        date.year = static_cast<short>(u.signed_number());
        for (unsigned char *part : {&date.month, &date.day, &date.hour, &date.minute, &date.second})
            *part = static_cast<unsigned char>(u.number());
        return date;
    }
    case 2: return static_cast<tag_t>(u.number());
    case 3: return static_cast<int>(u.signed_number());
    case 4: return u.number() != 0;
    default: {
        std::uint64_t bits = u.number();
        double real;
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }
    }
}
// Adding or reordering an alternative stops the build here; the cases of unpack_scalar and the
// branches of pack_scalar then have to change together.
static_assert(std::is_same_v<std::variant_alternative_t<0, tcs::Scalar>, std::string> &&
                  std::is_same_v<std::variant_alternative_t<1, tcs::Scalar>, date_t> &&
                  std::is_same_v<std::variant_alternative_t<2, tcs::Scalar>, tag_t> &&
                  std::is_same_v<std::variant_alternative_t<3, tcs::Scalar>, int> &&
                  std::is_same_v<std::variant_alternative_t<4, tcs::Scalar>, bool> &&
                  std::is_same_v<std::variant_alternative_t<5, tcs::Scalar>, double> &&
                  std::variant_size_v<tcs::Scalar> == 6,
              "a value's items are packed by the order of their kinds");

void pack_value(Packer &p, const std::optional<tcs::Value> &value) {
    // An absent value is the single number 0, which keeps it distinct from a present value with no
    // items.
    p.number(value.has_value());
    if (!value) return;
    p.number(static_cast<std::uint64_t>(value->kind));
    p.number(value->list);
    p.number(value->items.size());
    for (const tcs::Scalar &item : value->items) pack_scalar(p, item);
}

std::optional<tcs::Value> unpack_value(Unpacker &u) {
    if (!u.number()) return std::nullopt;
    tcs::Value value;
    value.kind = static_cast<tcs::Kind>(u.number());
    value.list = u.number() != 0;
    value.items.resize(static_cast<std::size_t>(u.number()));
    for (tcs::Scalar &item : value.items) item = unpack_scalar(u);
    return value;
}

void pack_references(Packer &p, const std::vector<tcs::NamedReferenceView> &references) {
    p.number(references.size());
    for (const tcs::NamedReferenceView &r : references) {
        p.text(r.name);
        p.signed_number(r.type);
        p.number(r.file);
    }
}

std::vector<tcs::NamedReferenceView> unpack_references(Unpacker &u) {
    // The count comes first, so the vector gets its full size and the entries are filled in place.
    std::vector<tcs::NamedReferenceView> references(static_cast<std::size_t>(u.number()));
    for (tcs::NamedReferenceView &r : references) {
        r.name = u.text();
        r.type = static_cast<int>(u.signed_number());
        r.file = static_cast<tag_t>(u.number());
    }
    return references;
}

// ---- the database client's -----------------------------------------------------

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The names (placeholders, columns) come again and again, the values seldom.
void pack_pairs(Packer &p, const Pairs &pairs) {
    p.number(pairs.size());
    for (const auto &[name, value] : pairs) {
        p.shared_text(name);
        p.text(value);
    }
}

Pairs unpack_pairs(Unpacker &u) {
    Pairs pairs(static_cast<std::size_t>(u.number()));
    for (auto &[name, value] : pairs) {
        name = u.shared_text();
        value = u.text();
    }
    return pairs;
}

}  // namespace

// A new field has to be added here and in the matching unpack at the same position; otherwise
// everything after it is misread.
void pack(Packer &p, const tcs::Event &e) {
    p.number(static_cast<std::uint64_t>(e.kind));
    p.shared_text(e.function);
    p.number(e.object);
    p.text(e.name);
    pack_value(p, e.before);
    pack_value(p, e.after);
    pack_references(p, e.references_before);
    pack_references(p, e.references_after);
    p.signed_number(e.code);
    p.signed_number(e.severity);
    p.text(e.text);
}

void unpack(Unpacker &u, tcs::Event &e) {
    e.kind = static_cast<tcs::Event::Kind>(u.number());
    e.function = u.shared_text();
    e.object = static_cast<tag_t>(u.number());
    e.name = u.text();
    e.before = unpack_value(u);
    e.after = unpack_value(u);
    e.references_before = unpack_references(u);
    e.references_after = unpack_references(u);
    e.code = static_cast<int>(u.signed_number());
    e.severity = static_cast<int>(u.signed_number());
    e.text = u.text();
}

void pack(Packer &p, const ocisub::Event &e) {
    p.number(static_cast<std::uint64_t>(e.kind));
    p.shared_text(e.database);
    p.shared_text(e.user);
    p.shared_text(e.sql);
    pack_pairs(p, e.binds);
    // Signed, so a negative count survives the round trip.
    p.signed_number(e.rows);
    p.number(static_cast<std::uint64_t>(e.change.operation));
    p.shared_text(e.change.table);
    pack_pairs(p, e.change.values);
    pack_pairs(p, e.change.matched);
    p.text(e.error);
}

// Every field that pack writes is assigned, so an event object used before keeps none of those old
// values.
void unpack(Unpacker &u, ocisub::Event &e) {
    e.kind = static_cast<ocisub::Event::Kind>(u.number());
    e.database = u.shared_text();
    e.user = u.shared_text();
    e.sql = u.shared_text();
    e.binds = unpack_pairs(u);
    e.rows = static_cast<long>(u.signed_number());
    e.change.operation = static_cast<ocisub::Change::Operation>(u.number());
    e.change.table = u.shared_text();
    e.change.values = unpack_pairs(u);
    e.change.matched = unpack_pairs(u);
    e.error = u.text();
}

}  // namespace tcsim
