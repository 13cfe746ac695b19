// A file read or written whole, byte for byte (binary on Windows too).
#pragma once

#include <string>

namespace tcsim {

// The file's bytes; empty when it cannot be read.
std::string read_whole_file(const std::string &path);

// Replaces the file's content with `content`.
void write_whole_file(const std::string &path, const std::string &content);

}  // namespace tcsim
