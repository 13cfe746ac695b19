// placeholder.hpp - the placeholder convention: "{{label}}" stands for the
// value of label in the sign data.
//
// Documents keep text in pieces (the formatting runs of a paragraph, the
// chunks of a long drawing text), and an editor may cut a placeholder anywhere,
// so placeholders are found in the joined text of all pieces.
#pragma once

#include "sign_data.hpp"

#include <string>
#include <vector>

// Replaces every placeholder whose label is in data by its value; unknown
// placeholders stay. A replaced placeholder's value goes into the piece where
// the placeholder starts, its other characters leave their pieces; the number
// of pieces never changes. Replaced values are not searched again. Returns the
// number of placeholders replaced.
int substitute_placeholders(std::vector<std::string> &pieces, const SignData &data);
