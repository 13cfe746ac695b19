// dxf.cpp - placeholders in the text entities of a DXF drawing.
//
// A DXF text file is a sequence of pairs of lines: a group code, then its
// value. Only the value lines of text entities change; every other line, and
// every line end, is written back exactly as read. Texts are stored in the
// drawing's own character set: UTF-8 from AutoCAD 2007 (AC1021) on, before
// that the ANSI code page named in the header ($DWGCODEPAGE, e.g. ANSI_936).
#include "dxf.hpp"

#include "charset.hpp"
#include "file_io.hpp"
#include "placeholder.hpp"

#include <set>
#include <vector>

namespace {

struct Line {
    std::string text;
    std::string end;  // "\n", "\r\n" or, for the last line, possibly ""
};

std::vector<Line> split_lines(const std::string &bytes)
{
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t nl = bytes.find('\n', begin);
        size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        size_t text_end = nl == std::string::npos ? bytes.size() : nl;
        if (text_end > begin && bytes[text_end - 1] == '\r')
            --text_end;
        lines.push_back({bytes.substr(begin, text_end - begin), bytes.substr(text_end, next - text_end)});
        begin = next;
    }
    return lines;
}

std::string join_lines(const std::vector<Line> &lines)
{
    std::string bytes;
    for (const Line &line : lines)
        bytes += line.text + line.end;
    return bytes;
}

std::string group_code(const Line &line)
{
    size_t begin = line.text.find_first_not_of(' ');
    size_t end = line.text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : line.text.substr(begin, end - begin + 1);
}

// The value of the first pair with code after the header variable name, or "".
std::string header_value(const std::vector<Line> &lines, const std::string &variable, const std::string &code)
{
    for (size_t i = 0; i + 3 < lines.size(); i += 2)
        if (group_code(lines[i]) == "9" && lines[i + 1].text == variable && group_code(lines[i + 2]) == code)
            return lines[i + 3].text;
    return "";
}

// The iconv name of the drawing's text encoding. A drawing without a code page
// is taken as AutoCAD's default, ANSI_1252.
std::string drawing_charset(const std::vector<Line> &lines)
{
    std::string version = header_value(lines, "$ACADVER", "1");
    if (version >= "AC1021")
        return "UTF-8";
    std::string page = header_value(lines, "$DWGCODEPAGE", "3");
    const std::string ansi = "ANSI_";
    if (page.compare(0, ansi.size(), ansi) != 0)
        return "CP1252";
    std::string number = page.substr(ansi.size());
    return number == "936" ? "GBK" : "CP" + number;
}

// One text of the drawing: the indexes of its value lines. MTEXT keeps a long
// text in chunks (code 3, then the last under code 1), which form one text;
// in the other entities each value is a text of its own.
using Text = std::vector<size_t>;

std::vector<Text> find_texts(const std::vector<Line> &lines)
{
    static const std::set<std::string> text_entities = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"};
    std::vector<Text> texts;
    std::string entity;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        std::string code = group_code(lines[i]);
        if (code == "0") {
            entity = lines[i + 1].text;
            if (entity == "MTEXT")
                texts.emplace_back();
        } else if ((code == "1" || code == "3") && text_entities.count(entity)) {
            if (entity != "MTEXT")
                texts.emplace_back();
            texts.back().push_back(i + 1);
        }
    }
    return texts;
}

StampExit stamp_text(std::vector<Line> &lines, const Text &text, const std::string &charset, const SignData &data,
                     bool &changed, std::string &error)
{
    std::string raw;
    for (size_t index : text)
        raw += lines[index].text;
    // Most texts hold no placeholder; they are not decoded at all, so a stray
    // byte in them cannot stop the stamping.
    if (raw.find("{{") == std::string::npos)
        return STAMP_DONE;

    std::vector<std::string> pieces(text.size());
    for (size_t k = 0; k < text.size(); ++k)
        if (!convert_charset(lines[text[k]].text, charset.c_str(), "UTF-8", pieces[k])) {
            error = "the text in line " + std::to_string(text[k] + 1) + " is not valid " + charset;
            return STAMP_FAILED;
        }
    if (substitute_placeholders(pieces, data) == 0)
        return STAMP_DONE;
    for (size_t k = 0; k < text.size(); ++k)
        if (!convert_charset(pieces[k], "UTF-8", charset.c_str(), lines[text[k]].text)) {
            error = "the stamped text for line " + std::to_string(text[k] + 1) +
                    " cannot be written in the drawing's character set " + charset;
            return STAMP_FAILED;
        }
    changed = true;
    return STAMP_DONE;
}

}  // namespace

StampExit stamp_dxf_drawing(const std::string &path, const SignData &data, std::string &error)
{
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        error = "cannot read the drawing";
        return STAMP_FAILED;
    }
    std::vector<Line> lines = split_lines(bytes);
    std::string charset = drawing_charset(lines);
    bool changed = false;
    for (const Text &text : find_texts(lines)) {
        StampExit status = stamp_text(lines, text, charset, data, changed, error);
        if (status != STAMP_DONE)
            return status;
    }
    if (changed && !replace_file(path, join_lines(lines))) {
        error = "cannot write the stamped drawing";
        return STAMP_FAILED;
    }
    return STAMP_DONE;
}
