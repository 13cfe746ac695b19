// placeholder.cpp - finding and replacing "{{label}}" across pieces of text.
#include "placeholder.hpp"

namespace {

struct Match {
    size_t begin;
    size_t end;
    const std::string *value;
};

std::vector<Match> find_placeholders(const std::string &text, const SignData &data)
{
    std::vector<Match> matches;
    size_t from = 0;
    for (;;) {
        size_t open = text.find("{{", from);
        if (open == std::string::npos)
            break;
        size_t close = text.find("}}", open + 2);
        if (close == std::string::npos)
            break;
        auto field = data.find(text.substr(open + 2, close - open - 2));
        if (field == data.end()) {
            // "{{{{label}}" or "{{x {{label}}": a placeholder may still start later.
            from = open + 1;
            continue;
        }
        matches.push_back({open, close + 2, &field->second});
        from = close + 2;
    }
    return matches;
}

// Where each piece starts in the joined text, plus the end of the whole.
std::vector<size_t> piece_offsets(const std::vector<std::string> &pieces)
{
    std::vector<size_t> offsets{0};
    for (const std::string &piece : pieces)
        offsets.push_back(offsets.back() + piece.size());
    return offsets;
}

size_t piece_holding(const std::vector<size_t> &offsets, size_t position)
{
    size_t i = 0;
    while (offsets[i + 1] <= position)
        ++i;
    return i;
}

// Appends the joined text's [begin, end) to the pieces that held it.
void keep_range(const std::string &joined, const std::vector<size_t> &offsets, size_t begin, size_t end,
                std::vector<std::string> &out)
{
    for (size_t i = 0; i < out.size(); ++i) {
        size_t from = std::max(begin, offsets[i]);
        size_t to = std::min(end, offsets[i + 1]);
        if (from < to)
            out[i].append(joined, from, to - from);
    }
}

}  // namespace

int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data)
{
    std::string joined;
    for (const std::string &piece : pieces)
        joined += piece;
    std::vector<Match> matches = find_placeholders(joined, data);
    if (matches.empty())
        return 0;

    std::vector<size_t> offsets = piece_offsets(pieces);
    std::vector<std::string> out(pieces.size());
    size_t kept_to = 0;
    for (const Match &m : matches) {
        keep_range(joined, offsets, kept_to, m.begin, out);
        out[piece_holding(offsets, m.begin)] += *m.value;
        kept_to = m.end;
    }
    keep_range(joined, offsets, kept_to, joined.size(), out);
    pieces = std::move(out);
    return static_cast<int>(matches.size());
}
