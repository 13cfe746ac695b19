// placeholder.hpp - the placeholder convention: "{{label}}" stands for the
// value of label in the sign data.
//
// Documents keep text in pieces (the formatting runs of a paragraph, the
// chunks of a long drawing text), and an editor may cut a placeholder anywhere,
// so placeholders are found in the joined text of all pieces.
#pragma once

#include "sign_data.hpp"

#include <map>
#include <string>
#include <vector>

// Replaces every placeholder whose label is in data by its value; unknown
// placeholders stay. A replaced placeholder's value goes into the piece where
// the placeholder starts, its other characters leave their pieces; the number
// of pieces never changes. Replaced values are not searched again. Takes time
// linear in the length of the text and the number of pieces: a stretch of
// text is compared with the labels only as far as the longest of them.
//
// room is what the values may still add to the document, in bytes, and is
// reduced by the bytes they add here. Returns the number of placeholders
// replaced, or -1, leaving pieces as they were, when the values would need
// more than room.
int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data, size_t &room);

// The same without a bound on what the values add.
int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data);

// What the substitutions of one program run did, label by label: how often
// each was replaced, and how often a placeholder of a label the sign data
// lacks was left standing. A run stamps one document, so one tally serves.
struct PlaceholderTally {
    std::map<std::string, int> replaced, left;
};
PlaceholderTally &placeholder_tally();
