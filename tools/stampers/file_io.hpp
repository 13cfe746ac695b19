// file_io.hpp - bounded whole-file reading and the safe replacement of a
// document.
#pragma once

#include <string>

enum class ReadStatus {
    ok,
    unreadable,
    too_large,  // longer than the caller takes; nothing is returned
};

// Reads the whole file, but never more than max_size bytes of it: a file is
// only taken on when it is no longer than what the caller is prepared for.
ReadStatus read_file_bounded(const std::string &path, size_t max_size, std::string &bytes);

// Writes bytes into a new file beside path and renames it over path, so that a
// failure at any point leaves the original document as it was. The new file
// keeps the original's permissions.
bool replace_file(const std::string &path, const std::string &bytes);
