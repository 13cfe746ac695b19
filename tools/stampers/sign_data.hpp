// sign_data.hpp - the sign data file that the sign-off handler hands over.
//
// The file holds pairs "label=value|" back to back in the server's code page
// (GBK), with no line end. The stand-ins look values up by label, in UTF-8.
#pragma once

#include <functional>
#include <map>
#include <string>

// Label to value, both UTF-8. When a label repeats, its first value counts.
// Looked up by string_view, so that trying a stretch of a document as a label
// copies nothing.
using SignData = std::map<std::string, std::string, std::less<>>;

// Splits UTF-8 content into pairs. A pair ends at "|" (the last one also at
// the end of the content); its label is the text before the first "=", its
// value everything after it, "=" included. A pair without "=" or with an empty
// label names nothing and is passed over.
SignData parse_sign_data(const std::string &utf8);

// Reads and parses a sign data file of at most MAX_SIGN_DATA_BYTES; on
// failure error says why.
bool read_sign_data(const std::string &path, SignData &data, std::string &error);
