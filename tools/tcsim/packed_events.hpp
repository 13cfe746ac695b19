// A part's events, held packed: each event's fields one after another in
// one byte string, and every text that comes again and again (the server's
// function names, the statement texts, their placeholders and columns, the
// databases and users) stored once for the part and named by its number.
// A run of a hundred thousand BOM lines makes millions of events; packed,
// they take a tenth of what the events themselves take.
//
// The list reads like a vector of events: size(), [i] and a range for,
// each event unpacked when it is read (so an event is a value, not a
// reference into the list).
//
// A list told to spill writes each block it has filled to a file of the
// run and reads it back from there. Only masked events go into the blocks:
// an event that carries a secret is added in its masked form, and the event
// as it was is kept beside the list, in memory only, until the part's
// expectations have seen it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <ocisub/events.hpp>
#include <tcserver/host.hpp>

namespace tcsim {

// The texts a list stores once, numbered in the order they came.
class TextTable {
public:
    TextTable() = default;
    // A copy indexes its own texts, a moved table keeps them where they are.
    TextTable(const TextTable &other);
    TextTable &operator=(const TextTable &other);
    TextTable(TextTable &&) = default;
    TextTable &operator=(TextTable &&) = default;

    std::uint32_t number_of(const std::string &text);
    const std::string &text(std::uint32_t number) const { return texts_[number]; }

private:
    std::deque<std::string> texts_;  // a deque keeps each text where it is: the index views them
    std::unordered_map<std::string_view, std::uint32_t> numbers_;
};

// Writes an event's fields into a list's bytes.
class Packer {
public:
    Packer(std::string &bytes, TextTable &texts) : bytes_(bytes), texts_(texts) {}
    void number(std::uint64_t n);
    void signed_number(std::int64_t n);
    void text(const std::string &t);
    void shared_text(const std::string &t) { number(texts_.number_of(t)); }

private:
    std::string &bytes_;
    TextTable &texts_;
};

// Reads them back, in the same order.
class Unpacker {
public:
    Unpacker(const std::string &bytes, std::size_t at, const TextTable &texts)
        : bytes_(bytes), at_(at), texts_(texts) {}
    std::uint64_t number();
    std::int64_t signed_number();
    std::string text();
    const std::string &shared_text() { return texts_.text(static_cast<std::uint32_t>(number())); }

private:
    const std::string &bytes_;
    std::size_t at_;
    const TextTable &texts_;
};

// Blocks of bytes in a file, appended one after another and read back one
// at a time (the last one read is kept). The file is removed with the
// object. Each list has a file of its own.
class BlockFile {
public:
    explicit BlockFile(std::string path);
    ~BlockFile();
    BlockFile(const BlockFile &) = delete;
    BlockFile &operator=(const BlockFile &) = delete;

    // False when the file could not be made.
    bool ok() const { return ok_; }
    // Appends a block; the blocks are numbered from 0 in the order written.
    // A block that cannot be written or read back throws std::runtime_error.
    void append(const std::string &bytes);
    const std::string &block(std::size_t n) const;

private:
    struct Stretch {
        std::uint64_t offset, size;
    };
    std::string path_;
    mutable std::fstream file_;
    bool ok_ = false;
    std::uint64_t end_ = 0;
    std::vector<Stretch> blocks_;
    mutable std::size_t cached_ = SIZE_MAX;
    mutable std::string cache_;
};

void pack(Packer &p, const tcs::Event &e);
void unpack(Unpacker &u, tcs::Event &e);
void pack(Packer &p, const ocisub::Event &e);
void unpack(Unpacker &u, ocisub::Event &e);

template <class Event>
class PackedEvents {
public:
    class iterator {
    public:
        iterator(const PackedEvents &list, std::size_t i) : list_(&list), i_(i) {}
        Event operator*() const { return (*list_)[i_]; }
        iterator &operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator &other) const { return i_ != other.i_; }

    private:
        const PackedEvents *list_;
        std::size_t i_;
    };

    PackedEvents() = default;
    PackedEvents(std::initializer_list<Event> events) {
        for (const Event &e : events) push_back(e);
    }

    // From here on each filled block goes to the file `path` (made anew,
    // removed with the list); false when it cannot be made, and the list
    // then keeps its blocks in memory.
    bool spill_to(const std::string &path) {
        auto file = std::make_unique<BlockFile>(path);
        if (!file->ok()) return false;
        file_ = std::move(file);
        return true;
    }
    void push_back(const Event &e) {
        packed_.clear();
        Packer p(packed_, texts_);
        pack(p, e);
        if (blocks_.empty() || blocks_.back().size() + packed_.size() > BLOCK) {
            spill_last_block();
            blocks_.emplace_back();
            blocks_.back().reserve(packed_.size() > BLOCK ? packed_.size() : BLOCK);
        }
        places_.push_back(
            {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size())});
        blocks_.back() += packed_;
    }
    // Adds `masked`, an event's masked form; the event itself, `as_it_was`,
    // is what [i] reads until let_go_of_originals(). It is never spilled.
    void push_back_masked(const Event &masked, const Event &as_it_was) {
        originals_.emplace(size(), as_it_was);
        push_back(masked);
    }
    // From here on every event reads as it was added: masked.
    void let_go_of_originals() { originals_.clear(); }

    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    Event operator[](std::size_t i) const {
        if (!originals_.empty()) {
            auto original = originals_.find(i);
            if (original != originals_.end()) return original->second;
        }
        Event e = blank();
        Unpacker u(block_bytes(places_[i].block), places_[i].offset, texts_);
        unpack(u, e);
        return e;
    }
    iterator begin() const { return iterator(*this, 0); }
    iterator end() const { return iterator(*this, size()); }

    // Changes every event with `change`; the texts stored once are made
    // anew. Each block is let go once its events are moved, so that the
    // list is never held twice.
    void change_each(const std::function<void(Event &)> &change) {
        PackedEvents changed;
        std::size_t i = 0;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            for (; i < size() && places_[i].block == b; ++i) {
                Event e = (*this)[i];
                change(e);
                changed.push_back(e);
            }
            std::string().swap(blocks_[b]);
        }
        *this = std::move(changed);
    }

private:
    static Event blank();

    const std::string &block_bytes(std::size_t b) const { return b < spilled_ ? file_->block(b) : blocks_[b]; }
    // The last block is full: to the file with it, when the list spills.
    void spill_last_block() {
        if (!file_ || blocks_.empty()) return;
        file_->append(blocks_.back());
        std::string().swap(blocks_.back());
        spilled_ = blocks_.size();
    }

    // The events' bytes in blocks of 1 MiB (an event larger than that has
    // a block of its own), so that a long list grows without copying itself.
    static constexpr std::size_t BLOCK = 1 << 20;
    struct Place {
        std::uint32_t block;
        std::uint32_t offset;  // below BLOCK: a larger event starts a block of its own
    };
    std::vector<std::string> blocks_;
    std::vector<Place> places_;
    TextTable texts_;
    std::string packed_;                      // the event being added
    std::map<std::size_t, Event> originals_;  // by place: events that carried a secret, as they were
    std::unique_ptr<BlockFile> file_;
    std::size_t spilled_ = 0;  // the blocks before this one are in file_
};

template <>
inline tcs::Event PackedEvents<tcs::Event>::blank() {
    return tcs::Event(tcs::Event::Kind::call);
}
template <>
inline ocisub::Event PackedEvents<ocisub::Event>::blank() {
    return ocisub::Event();
}

}  // namespace tcsim
