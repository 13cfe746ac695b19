// stamp_support.hpp - what the tests of Word and Excel documents need
// beside standin_runs.hpp: zip archives built and read with libzip, or made
// by hand where they must lie.
#pragma once

#include "standin_runs.hpp"

#include <map>
#include <string>
#include <vector>

struct ZipEntry {
    std::string data;
    bool stored = false;  // kept uncompressed, as Office keeps images
};
using ZipEntries = std::map<std::string, ZipEntry>;

void write_zip(const std::string &path, const ZipEntries &entries);

// Every entry's uncompressed data; fails the test when the archive cannot be read.
std::map<std::string, std::string> read_zip(const std::string &path);

// A zip archive of deflated entries, made byte by byte so that the headers
// can lie: each entry's uncompressed size is written as declared_size, in the
// local header and in the central directory alike (in a zip64 extra field
// when it does not fit in 32 bits), whatever its data unpacks to. libzip
// itself only ever writes true sizes.
struct LyingEntry {
    std::string name;
    std::string data;
    unsigned long long declared_size;
};
std::string lying_zip(const std::vector<LyingEntry> &entries);
