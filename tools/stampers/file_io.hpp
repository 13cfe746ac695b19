// file_io.hpp - what the stand-ins take from the system: their command line,
// bounded whole-file reading and the safe replacement of a document. Paths
// are texts as the command line gave them: bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class ReadStatus {
    ok,
    unreadable,
    too_large,  // longer than the caller takes; nothing is returned
};

// The arguments after the program's name. On Windows they come from the
// wide command line, so that no character of a path is lost to the system's
// code page; an argument that is no Unicode text empties the list.
std::vector<std::string> program_arguments(int argc, char **argv);

// A path as the C++ streams take it.
std::filesystem::path native_path(const std::string &path);

// Reads the whole file, but never more than max_size bytes of it: a file is
// only taken on when it is no longer than what the caller is prepared for.
ReadStatus read_file_bounded(const std::string &path, size_t max_size, std::string &bytes);

// Writes bytes into a new file beside path and renames it over path, so that a
// failure at any point leaves the original document as it was. The new file
// keeps the original's permissions (on Windows its attributes; a read-only
// document is refused, since Windows renames nothing over it).
bool replace_file(const std::string &path, const std::string &bytes);
