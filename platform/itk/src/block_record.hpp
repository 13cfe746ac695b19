// The record of the memory blocks the server substitute has handed to the
// caller, by address, with their sizes: what MEM_free and MEM_realloc
// check a pointer against, and what the host's memory report counts.
//
// A call that answers a text or a list hands out a block, and its caller
// frees it soon after: a walk of a structure does so for every property it
// reads. The record is one table of places, found by the address's hash
// and the places after it (open addressing), so that recording a block and
// forgetting it allocates nothing. A forgotten block leaves its place
// marked as removed, which the search goes past; the table is made anew,
// twice as large when it is full of live blocks, when live and removed
// places fill three quarters of it.
#ifndef TCS_BLOCK_RECORD_HPP
#define TCS_BLOCK_RECORD_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tcs {

class BlockRecord {
public:
    // Records the block, or its new size when it is recorded already.
    void add(void *block, std::size_t size) {
        if (Place *known = find(block)) {
            known->size = size;
            return;
        }
        if ((taken_ + 1) * 4 > places_.size() * 3) remake();
        Place &place = places_[free_place_for(block)];
        if (place.state == State::empty) ++taken_;
        place = {block, size, State::live};
        ++live_;
    }

    // Forgets the block; false when it is not one of the record's.
    bool remove(void *block) {
        Place *place = find(block);
        if (!place) return false;
        place->state = State::removed;
        --live_;
        return true;
    }

    std::size_t size() const { return live_; }

    template <typename Visit>
    void for_each(Visit visit) const {
        for (const Place &place : places_)
            if (place.state == State::live) visit(place.block, place.size);
    }

private:
    enum class State : unsigned char { empty, live, removed };
    struct Place {
        void *block = nullptr;
        std::size_t size = 0;
        State state = State::empty;
    };

    // The places' count is a power of two; the low bits of an address are
    // its alignment's, so the hash mixes the higher ones down.
    std::size_t first_place(const void *block) const {
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
        bits ^= bits >> 29;
        bits *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(bits >> 32) & (places_.size() - 1);
    }

    Place *find(const void *block) {
        if (places_.empty()) return nullptr;
        for (std::size_t i = first_place(block);; i = (i + 1) & (places_.size() - 1)) {
            Place &place = places_[i];
            if (place.state == State::empty) return nullptr;
            if (place.state == State::live && place.block == block) return &place;
        }
    }

    // The first empty or removed place from the block's hash on.
    std::size_t free_place_for(const void *block) const {
        for (std::size_t i = first_place(block);; i = (i + 1) & (places_.size() - 1))
            if (places_[i].state != State::live) return i;
    }

    void remake() {
        std::vector<Place> old;
        old.swap(places_);
        std::size_t count = old.empty() ? 64 : old.size();
        while (live_ * 2 >= count) count *= 2;
        places_.assign(count, Place());
        taken_ = live_;
        for (const Place &place : old)
            if (place.state == State::live) places_[free_place_for(place.block)] = place;
    }

    std::vector<Place> places_;
    std::size_t live_ = 0;   // the blocks recorded
    std::size_t taken_ = 0;  // the places not empty: live and removed
};

}  // namespace tcs

#endif
