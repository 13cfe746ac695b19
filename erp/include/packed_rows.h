// packed_rows.h: the rows a run holds until it writes them, packed. A run
// collects every row before it writes the first (the re-marking of every
// parent comes first), and a site's structure has a hundred thousand lines:
// held as records of texts, each row takes 32 bytes a field and more for
// every longer text. Here the fields of a row are kept one after another in
// blocks of 1 MiB, each field ended by a zero (the texts come from C
// strings and hold none), and a row is unpacked into a record when it is
// used.
#ifndef ERP_PACKED_ROWS_H
#define ERP_PACKED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

template <typename Row>
class packed_rows {
public:
    static constexpr int FIELDS = static_cast<int>(std::extent<decltype(Row::field)>::value);

    void push_back(const Row &row) {
        std::size_t size = 0;
        for (const std::string &f : row.field) size += f.size() + 1;
        std::string &block = block_with_room(size);
        starts_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())});
        for (const std::string &f : row.field) block.append(f.c_str(), f.size() + 1);
    }

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }

    // Row i's fields into `row`: texts that keep their room from one row to
    // the next, so that a reused record costs no allocation.
    void unpack(std::size_t i, Row &row) const {
        const char *p = row_text(i);
        for (std::string &f : row.field) {
            std::size_t n = std::strlen(p);
            f.assign(p, n);
            p += n + 1;
        }
    }

    // Field k of row i alone, for a pass that reads one field of each row.
    void unpack_field(std::size_t i, int k, std::string &field) const {
        const char *p = row_text(i);
        for (int skipped = 0; skipped < k; ++skipped) p += std::strlen(p) + 1;
        field.assign(p);
    }
    // Every row as a record, in order.
    std::deque<Row> unpacked() const {
        std::deque<Row> rows(size());
        for (std::size_t i = 0; i < size(); ++i) unpack(i, rows[i]);
        return rows;
    }

private:
    enum : std::size_t { BLOCK_SIZE = 1 << 20 };

    struct start {
        std::uint32_t block, offset;
    };

    // A row longer than a block has a block of its own.
    std::string &block_with_room(std::size_t size) {
        if (blocks_.empty() || blocks_.back().size() + size > blocks_.back().capacity()) {
            blocks_.emplace_back();
            blocks_.back().reserve(size > BLOCK_SIZE ? size : static_cast<std::size_t>(BLOCK_SIZE));
        }
        return blocks_.back();
    }

    const char *row_text(std::size_t i) const { return blocks_[starts_[i].block].data() + starts_[i].offset; }

    std::deque<std::string> blocks_;  // never moved once made: a block's text stays where it is
    std::vector<start> starts_;
};

#endif
