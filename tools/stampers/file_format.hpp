// file_format.hpp - telling document formats apart by their first bytes.
//
// The server's file names and dataset types do not say reliably what a file
// holds (an "MSWord" dataset holds a binary .doc, but anything can be named
// .docx), so each stand-in looks at the content before it touches a file.
#pragma once

#include <string>

enum class FileFormat {
    zip_archive,  // Office Open XML (.docx, .xlsx) among others
    dxf_text,
    ole_compound,  // binary Office documents (.doc, .xls)
    dwg_binary,
    dxf_binary,
    unknown,
};

FileFormat detect_file_format(const std::string &head);

// Says what a file of the format is, for messages ("a binary DWG drawing").
const char *describe_file_format(FileFormat format);
