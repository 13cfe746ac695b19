// dxf.cpp - placeholders in the text entities of a DXF drawing.
//
// A DXF text file is a sequence of pairs of lines: a group code, then its
// value. Only the value lines of text entities change; every other line, and
// every line end, is written back exactly as read. Texts are stored in the
// drawing's own character set: UTF-8 from AutoCAD 2007 (AC1021) on, before
// that the ANSI code page named in the header ($DWGCODEPAGE, e.g. ANSI_936).
//
// A drawing is outside input and may hold millions of short lines, so lines
// are never copied out one by one: the file is read twice as pairs of lines in
// place (first for the header, then for the texts), and the stamped drawing is
// the file with the changed value lines spliced in.
#include "dxf.hpp"

#include "charset.hpp"
#include "file_io.hpp"
#include "limits.hpp"
#include "placeholder.hpp"

#include <set>
#include <string_view>
#include <vector>

namespace {

// A line of the drawing: where its text lies in the file, without its end
// ("\n", "\r\n", or nothing for a last line without one).
struct Line {
    size_t begin;
    size_t size;
    size_t number;  // from 1, for messages
};

// Goes through the drawing a pair of lines at a time.
class PairReader {
public:
    explicit PairReader(const std::string &bytes) : bytes_(bytes) {}

    // False at the end; a code line without a value line after it ends the
    // drawing too.
    bool next(std::string_view &code, Line &value) {
        Line code_line;
        if (!next_line(code_line) || !next_line(value)) return false;
        code = trimmed(text(code_line));
        return true;
    }

    std::string_view text(const Line &line) const { return std::string_view(bytes_).substr(line.begin, line.size); }

private:
    bool next_line(Line &line) {
        if (position_ >= bytes_.size()) return false;
        size_t nl = bytes_.find('\n', position_);
        size_t text_end = nl == std::string::npos ? bytes_.size() : nl;
        if (text_end > position_ && bytes_[text_end - 1] == '\r') --text_end;
        line = {position_, text_end - position_, ++lines_read_};
        position_ = nl == std::string::npos ? bytes_.size() : nl + 1;
        return true;
    }

    static std::string_view trimmed(std::string_view code) {
        size_t begin = code.find_first_not_of(' ');
        if (begin == std::string_view::npos) return {};
        return code.substr(begin, code.find_last_not_of(' ') - begin + 1);
    }

    const std::string &bytes_;
    size_t position_ = 0;
    size_t lines_read_ = 0;
};

// The iconv name of the drawing's text encoding, from the first pair with the
// code after each header variable's name. A drawing without a code page is
// taken as AutoCAD's default, ANSI_1252.
std::string drawing_charset(const std::string &bytes) {
    std::string version, page;
    bool have_version = false, have_page = false;
    PairReader reader(bytes);
    std::string_view code, previous_code, previous_value;
    Line value;
    while (!(have_version && have_page) && reader.next(code, value)) {
        if (previous_code == "9" && previous_value == "$ACADVER" && code == "1" && !have_version) {
            version = reader.text(value);
            have_version = true;
        }
        if (previous_code == "9" && previous_value == "$DWGCODEPAGE" && code == "3" && !have_page) {
            page = reader.text(value);
            have_page = true;
        }
        previous_code = code;
        previous_value = reader.text(value);
    }
    if (version >= "AC1021") return "UTF-8";
    const std::string ansi = "ANSI_";
    if (page.compare(0, ansi.size(), ansi) != 0) return "CP1252";
    std::string number = page.substr(ansi.size());
    return number == "936" ? "GBK" : "CP" + number;
}

struct Replacement {
    Line line;
    std::string text;
};

struct DrawingStamp {
    const std::string &bytes;
    const std::string &charset;
    const SignData &data;
    size_t room;                            // what the values may still add
    std::vector<Replacement> replacements;  // in the order of the file
};

// Stamps one text of the drawing, given by its value lines. MTEXT keeps a long
// text in chunks (code 3, then the last under code 1), which form one text;
// in the other entities each value is a text of its own.
StampExit stamp_text(DrawingStamp &stamp, const std::vector<Line> &text, std::string &error) {
    std::string raw;
    for (const Line &line : text) raw.append(stamp.bytes, line.begin, line.size);
    // Most texts hold no placeholder; they are not decoded at all, so a stray
    // byte in them cannot stop the stamping.
    if (raw.find("{{") == std::string::npos) return STAMP_DONE;

    std::vector<std::string> pieces(text.size());
    for (size_t k = 0; k < text.size(); ++k)
        if (!convert_charset(stamp.bytes.substr(text[k].begin, text[k].size), stamp.charset.c_str(), "UTF-8",
                             pieces[k])) {
            error = "the text in line " + std::to_string(text[k].number) + " is not valid " + stamp.charset;
            return STAMP_FAILED;
        }
    int replaced = substitute_placeholders(pieces, stamp.data, stamp.room);
    if (replaced < 0) {
        error = "the values would add more than " + describe_size(MAX_INSERTED_BYTES) + " to the drawing";
        return STAMP_FAILED;
    }
    if (replaced == 0) return STAMP_DONE;
    for (size_t k = 0; k < text.size(); ++k) {
        Replacement &r = stamp.replacements.emplace_back(Replacement{text[k], ""});
        if (!convert_charset(pieces[k], "UTF-8", stamp.charset.c_str(), r.text)) {
            error = "the stamped text for line " + std::to_string(text[k].number) +
                    " cannot be written in the drawing's character set " + stamp.charset;
            return STAMP_FAILED;
        }
    }
    return STAMP_DONE;
}

StampExit stamp_texts(DrawingStamp &stamp, std::string &error) {
    static const std::set<std::string_view> text_entities = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"};
    PairReader reader(stamp.bytes);
    std::string_view code, entity;
    Line value;
    std::vector<Line> mtext;  // the chunks of the MTEXT being read
    StampExit status = STAMP_DONE;
    while (status == STAMP_DONE && reader.next(code, value)) {
        if (code == "0") {
            if (entity == "MTEXT") status = stamp_text(stamp, mtext, error);
            mtext.clear();
            entity = reader.text(value);
        } else if ((code == "1" || code == "3") && text_entities.count(entity)) {
            if (entity == "MTEXT")
                mtext.push_back(value);
            else
                status = stamp_text(stamp, {value}, error);
        }
    }
    if (status == STAMP_DONE && entity == "MTEXT") status = stamp_text(stamp, mtext, error);
    return status;
}

std::string splice(const std::string &bytes, const std::vector<Replacement> &replacements) {
    std::string out;
    size_t copied = 0;
    for (const Replacement &r : replacements) {
        out.append(bytes, copied, r.line.begin - copied);
        out += r.text;
        copied = r.line.begin + r.line.size;
    }
    out.append(bytes, copied, std::string::npos);
    return out;
}

}  // namespace

StampExit stamp_dxf_drawing(const std::string &path, const SignData &data, std::string &error) {
    std::string bytes;
    ReadStatus read = read_file_bounded(path, MAX_DRAWING_BYTES, bytes);
    if (read == ReadStatus::too_large) {
        error = "the drawing is larger than " + describe_size(MAX_DRAWING_BYTES) + ", more than this program reads";
        return STAMP_FAILED;
    }
    if (read != ReadStatus::ok) {
        error = "cannot read the drawing";
        return STAMP_FAILED;
    }
    std::string charset = drawing_charset(bytes);
    DrawingStamp stamp{bytes, charset, data, MAX_INSERTED_BYTES, {}};
    StampExit status = stamp_texts(stamp, error);
    if (status != STAMP_DONE) return status;
    if (!stamp.replacements.empty() && !replace_file(path, splice(bytes, stamp.replacements))) {
        error = "cannot write the stamped drawing";
        return STAMP_FAILED;
    }
    return STAMP_DONE;
}
