/*
 * Finds the known name closest to a misspelt one, comparing characters rather than bytes.
 * nearest_name decodes both sides with characters, scores them with edits and keeps the lowest
 * score within a limit that depends on the name's length; did_you_mean turns its answer into a
 * phrase to append to a message.
 */
#include "nearest_name.hpp"

#include <algorithm>
#include <cctype>

namespace tcsim {

namespace {

// The characters of a UTF-8 text, ASCII letters in lower case; a byte that
// starts no character stands for itself.
std::u32string characters(const std::string &text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        // A sequence cut short by the end of the text counts as one byte, so the loop below stays
        // inside the text.
        if (i + length > text.size()) length = 1;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? static_cast<char32_t>(std::tolower(lead)) : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

// Edits from a to b, a swap of neighbours counting as one.
std::size_t edits(const std::u32string &a, const std::u32string &b) {
    // d[i][j] holds the fewest edits from the first i characters of a to the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // "ab" to "ba" costs 1 through this step, 2 without it.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearest_name(const std::string &name, const std::vector<std::string> &known) {
    // Names are short; a text far longer than any name is no slip of one.
    const std::size_t longest = 256;
    std::u32string wanted = characters(name);
    if (wanted.empty() || wanted.size() > longest) return {};
    // 1 character allows 0 edits, 2 allow 1, 3 to 11 allow 2, and 12 allow 3. The early return on
    // an empty name keeps size() - 1 from wrapping round.
    std::size_t limit = std::min(std::max<std::size_t>(2, wanted.size() / 4), wanted.size() - 1);
    std::string best;
    // One above the limit, so the strict comparison below admits a score equal to the limit; on a
    // tie the earlier name in known stays.
    std::size_t best_edits = limit + 1;
    for (const std::string &candidate : known) {
        std::u32string other = characters(candidate);
        if (other.size() > longest) continue;
        std::size_t n = edits(wanted, other);
        if (n < best_edits) {
            best = candidate;
            best_edits = n;
        }
    }
    return best;
}

std::string did_you_mean(const std::string &name, const std::vector<std::string> &known) {
    std::string nearest = nearest_name(name, known);
    return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

}  // namespace tcsim
