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
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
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

    void push_back(const Event &e) {
        packed_.clear();
        Packer p(packed_, texts_);
        pack(p, e);
        if (blocks_.empty() || blocks_.back().size() + packed_.size() > BLOCK) {
            blocks_.emplace_back();
            blocks_.back().reserve(packed_.size() > BLOCK ? packed_.size() : BLOCK);
        }
        places_.push_back(
            {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size())});
        blocks_.back() += packed_;
    }
    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    Event operator[](std::size_t i) const {
        Event e = blank();
        Unpacker u(blocks_[places_[i].block], places_[i].offset, texts_);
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
    std::string packed_;  // the event being added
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
