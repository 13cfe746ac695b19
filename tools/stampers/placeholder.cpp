// placeholder.cpp - finding and replacing "{{label}}" across pieces of text.
//
// A document's text is outside input: both the search and the handing back of
// text to the pieces go front to back once, so that a paragraph of a hundred
// thousand openings or runs costs no more than its length.
#include "placeholder.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

struct Match {
    size_t begin;
    size_t end;
    const std::string *value;
};

// Longer than any label a person writes: text between braces beyond this is
// not taken for a placeholder that was left.
constexpr size_t MAX_LABEL_BYTES = 64;

std::vector<Match> find_placeholders(const std::string &text, const SignData &data) {
    std::vector<Match> matches;
    // The first "}}" after the opening being tried. Every later opening before
    // it closes there as well, so it is searched for once per closing, not
    // once per opening ("{{{{{{...}}").
    size_t close = 0;
    size_t open = text.find("{{");
    while (open != std::string::npos) {
        if (close < open + 2) close = text.find("}}", open + 2);
        if (close == std::string::npos) break;
        // A label is compared only as far as it agrees with a known one, so a
        // long stretch costs no more than the longest label.
        std::string_view label = std::string_view(text).substr(open + 2, close - open - 2);
        auto field = data.find(label);
        if (field == data.end()) {
            if (label.size() <= MAX_LABEL_BYTES && label.find("{{") == std::string_view::npos && !label.empty())
                ++placeholder_tally().left[std::string(label)];
            // "{{{{label}}" or "{{x {{label}}": a placeholder may still start later.
            open = text.find("{{", open + 1);
            continue;
        }
        matches.push_back({open, close + 2, &field->second});
        ++placeholder_tally().replaced[field->first];
        open = text.find("{{", close + 2);
    }
    return matches;
}

// Gives the characters of the joined text back to the pieces they came from.
// Positions only grow from one call to the next, so the piece that holds the
// current position is found by walking on from the last one.
class PieceWriter {
public:
    PieceWriter(const std::string &joined, const std::vector<std::string> &pieces)
        : joined_(joined), out_(pieces.size()) {
        offsets_.push_back(0);
        for (const std::string &piece : pieces) offsets_.push_back(offsets_.back() + piece.size());
    }

    // Appends the joined text's [begin, end) to the pieces that held it.
    void keep(size_t begin, size_t end) {
        if (begin >= end) return;
        move_to(begin);
        for (size_t i = current_; i < out_.size() && offsets_[i] < end; ++i) {
            size_t from = std::max(begin, offsets_[i]);
            size_t to = std::min(end, offsets_[i + 1]);
            if (from < to) out_[i].append(joined_, from, to - from);
        }
    }

    // Puts text into the piece that holds position.
    void insert(size_t position, const std::string &text) {
        move_to(position);
        out_[current_] += text;
    }

    std::vector<std::string> take() { return std::move(out_); }

private:
    // position must be inside the joined text, so some piece holds it.
    void move_to(size_t position) {
        while (offsets_[current_ + 1] <= position) ++current_;
    }

    const std::string &joined_;
    std::vector<size_t> offsets_;  // where each piece starts, plus the end of the whole
    std::vector<std::string> out_;
    size_t current_ = 0;
};

}  // namespace

PlaceholderTally &placeholder_tally() {
    static PlaceholderTally tally;
    return tally;
}

int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data, size_t &room) {
    std::string joined;
    for (const std::string &piece : pieces) joined += piece;
    std::vector<Match> matches = find_placeholders(joined, data);
    if (matches.empty()) return 0;
    size_t added = 0;
    for (const Match &m : matches) {
        added += m.value->size();
        if (added > room) return -1;
    }
    room -= added;

    PieceWriter writer(joined, pieces);
    size_t kept_to = 0;
    for (const Match &m : matches) {
        writer.keep(kept_to, m.begin);
        writer.insert(m.begin, *m.value);
        kept_to = m.end;
    }
    writer.keep(kept_to, joined.size());
    pieces = writer.take();
    return static_cast<int>(matches.size());
}

int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data) {
    size_t room = std::numeric_limits<size_t>::max();
    return substitute_placeholders(pieces, data, room);
}
