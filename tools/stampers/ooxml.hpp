// ooxml.hpp - stamping Word (.docx) and Excel (.xlsx) documents.
#pragma once

#include "stamper.hpp"

// Body, headers, footers, footnotes and endnotes of a Word document.
StampExit stamp_word_document(const std::string &path, const SignData &data, std::string &error);

// Shared strings and the inline strings of the worksheets of an Excel workbook.
StampExit stamp_excel_workbook(const std::string &path, const SignData &data, std::string &error);
