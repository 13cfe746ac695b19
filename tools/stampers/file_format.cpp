// file_format.cpp - the signatures that tell document formats apart.
#include "file_format.hpp"

namespace {

// Matches the start of a file's content against fixed signatures and, when none fits, tests
// whether its first non-blank line is a DXF group code; a second function words the result for
// messages.
bool starts_with(const std::string &text, const std::string &prefix) {
    // A text shorter than the prefix compares unequal, so a short or empty head needs no length
    // check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A DXF in text form begins with a group code line: "0" before SECTION, or
// "999" before a comment, possibly indented.
bool looks_like_dxf_text(const std::string &head) {
    size_t begin = head.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return false;
    size_t end = head.find_first_of("\r\n", begin);
    // Without a line end the code could be cut off, so a head of just "0" is not taken as DXF.
    if (end == std::string::npos) return false;
    std::string code = head.substr(begin, end - begin);
    // Drops trailing blanks: from "  0 \r\n" the substring is "0 ", which becomes "0".
    code.erase(code.find_last_not_of(" \t") + 1);
    return code == "0" || code == "999";
}

}  // namespace

FileFormat detect_file_format(const std::string &head) {
    if (starts_with(head, "PK\x03\x04")) return FileFormat::zip_archive;
    if (starts_with(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return FileFormat::ole_compound;
    if (starts_with(head, "AC1")) return FileFormat::dwg_binary;
    if (starts_with(head, "AutoCAD Binary DXF")) return FileFormat::dxf_binary;
    if (looks_like_dxf_text(head)) return FileFormat::dxf_text;
    return FileFormat::unknown;
}

const char *describe_file_format(FileFormat format) {
    switch (format) {
    case FileFormat::zip_archive: return "a zip archive";
    case FileFormat::dxf_text: return "a DXF drawing in text form";
    case FileFormat::ole_compound: return "a binary Office document (OLE compound file)";
    case FileFormat::dwg_binary: return "a binary DWG drawing";
    case FileFormat::dxf_binary: return "a binary DXF drawing";
    case FileFormat::unknown: break;
    }
    return "of an unknown format";
}
