// A file read or written whole, byte for byte (binary on Windows too). tcsim's
// own files are opened without following a link, and only when they are
// plain files: a link, a pipe or a device planted under one of their names is
// neither read through nor written through.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tcsim {

enum class OwnFile { read, missing, not_regular, too_large, unreadable };

// Reads the plain file at `path` into `content` when it holds at most
// `limit` bytes.
OwnFile read_own_file(const std::string &path, std::size_t limit, std::string &content);

// Makes or replaces the plain file at `path`; false when the name holds
// anything else or the file cannot be written whole.
bool write_own_file(const std::string &path, const std::string &content);
// The same, the content written by `write` as it goes, never held whole.
bool write_own_file(const std::string &path, const std::function<void(std::ostream &)> &write);

// The plain file's bytes handed to `take` a stretch at a time, each but the
// last ending after a line feed; false when it cannot be read or is not a
// plain file.
bool read_own_file_by_lines(const std::string &path, const std::function<void(const std::string &)> &take);

// The file's bytes; empty when it cannot be read or is not a plain file.
std::string read_whole_file(const std::string &path);

// Replaces the file's content with `content` (write_own_file, for callers
// that find out about a failure another way).
void write_whole_file(const std::string &path, const std::string &content);

}  // namespace tcsim
