// limits.hpp - how much the stand-ins take on before they refuse a document.
//
// A document or its archive headers can claim anything, and a small archive
// can unpack to gigabytes, so every size read from outside is checked against
// one of these before it costs memory or time. Each is far above what a real
// drawing, Word document, workbook or sign data file holds; a file past one is
// refused like a damaged one, and left unchanged.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t MIB = 1024 * 1024;

// One XML part of a Word document or workbook, unpacked. The parsed tree of a
// part can take several times its size again.
constexpr size_t MAX_XML_PART_BYTES = 64 * MIB;

// All XML parts read from one archive together, unpacked.
constexpr size_t MAX_XML_TOTAL_BYTES = 256 * MIB;

// Entries of one archive. Office writes a few dozen; a workbook with a
// thousand sheets has a few thousand.
constexpr long long MAX_ARCHIVE_ENTRIES = 10000;

// A drawing in DXF text form, read whole.
constexpr size_t MAX_DRAWING_BYTES = 256 * MIB;

// The sign data file: a few labels and values, usually well under a kilobyte.
constexpr size_t MAX_SIGN_DATA_BYTES = 1 * MIB;

// The bytes that the values put in place of placeholders may add to one
// document in all: one long value in many placeholders would otherwise make a
// small document grow without bound.
constexpr size_t MAX_INSERTED_BYTES = 64 * MIB;

// "64 MiB", for messages.
inline std::string describe_size(size_t bytes) {
    return std::to_string(bytes / MIB) + " MiB";
}
