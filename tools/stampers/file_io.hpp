// file_io.hpp - whole-file reading and the safe replacement of a document.
#pragma once

#include <string>

bool read_whole_file(const std::string &path, std::string &bytes);

// Writes bytes into a new file beside path and renames it over path, so that a
// failure at any point leaves the original document as it was. The new file
// keeps the original's permissions.
bool replace_file(const std::string &path, const std::string &bytes);
