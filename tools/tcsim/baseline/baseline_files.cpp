/*
 * Defines the text form of a baseline: which files it has, how a fact becomes one line and how
 * that line is read back. fact_line escapes WHERE and the fields and joins them with tabs;
 * FactReader::next splits at the tabs and undoes the escapes with unescaped_fact. Escaping leaves
 * no raw tab or line feed inside a text, which is why both can serve as separators. A change to
 * the escapes has to be made on both sides.
 */
#include "baseline/baseline_files.hpp"

#include <filesystem>

#include "whole_file.hpp"

namespace tcsim {

// The comparison walks the files in this order, so differences are told in it too. A file marked
// sorted must have its lines in byte order, or comparing it throws; a kept one is walked side by
// side. The noun names a fact in the sentences, and the flag lets a changed fact be told field by
// field.
const BaselineFile BASELINE_FILES[] = {
    {"verdicts.txt", FactOrder::kept, "verdict", true},
    {"startup.txt", FactOrder::kept, "start-up fact", true},
    {"steps.txt", FactOrder::kept, "step fact", false},
    {"properties.txt", FactOrder::sorted, "property written", false},
    {"rows.txt", FactOrder::kept, "row", true},
    {"datasets.txt", FactOrder::sorted, "dataset fact", false},
    {"programs.txt", FactOrder::kept, "program started", true},
    {"errors.txt", FactOrder::kept, "error", true},
    {"statements.txt", FactOrder::kept, "statement", true},
    {"console.txt", FactOrder::kept, "console line", false},
    {"syslog.txt", FactOrder::kept, "system-log line", false},
};
const std::size_t BASELINE_FILE_COUNT = sizeof BASELINE_FILES / sizeof BASELINE_FILES[0];

// A line end must follow this in the mark file, so "tcsim baseline 10" does not pass for it.
const char BASELINE_MARK[] = "tcsim baseline 1";
const char BASELINE_MARK_FILE[] = "baseline.txt";

std::string escaped_fact(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of UTF-8 text beyond ASCII would be negative, count as
        // below 0x20 and be escaped.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7f) {
            const char *hex = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else
            out += c;
    }
    return out;
}

bool unescaped_fact(const std::string &text, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7f) return false;
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'e': break;  // an empty text where the line would end in a tab
        case 'x': {
            // i stands on the x, so the digits are at i + 1 and i + 2 and both must exist. They
            // are checked before the conversion, so stoi cannot throw.
            if (i + 2 >= text.size()) return false;
            std::string hex = text.substr(i + 1, 2);
            if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
            out += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// WHERE "a" with one empty field gives "a" and a tab; \e is then added, which reads back as
// nothing. A final blank becomes \x20, so the reader still gets the same text.
std::string fact_line(const std::string &where, const std::vector<std::string> &fields) {
    std::string line = escaped_fact(where);
    for (const std::string &field : fields) line += '\t' + escaped_fact(field);
    // A line never ends in a blank, which editors and patches drop.
    if (!line.empty() && line.back() == '\t') line += "\\e";
    if (!line.empty() && line.back() == ' ') line.replace(line.size() - 1, 1, "\\x20");
    if (line.size() > MOST_LINE_BYTES) {
        // The 64 bytes leave room for the note, which takes at most 36: 4 for "…(", 20 for the
        // digits and 12 for the rest.
        std::size_t cut = MOST_LINE_BYTES - 64;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        while (cut > 0 && line[cut - 1] == '\\') --cut;  // never half an escape
        line = line.substr(0, cut) + "…(" + std::to_string(line.size() - cut) + " bytes more)";
    }
    return line;
}

FactReader::FactReader(const std::string &folder, const BaselineFile &file)
    : path_((std::filesystem::u8path(folder) / file.name).u8string()) {
    std::error_code failed;
    std::filesystem::file_status status = std::filesystem::symlink_status(std::filesystem::u8path(path_), failed);
    if (failed || status.type() == std::filesystem::file_type::not_found) return;  // an empty list
    if (status.type() != std::filesystem::file_type::regular)
        throw BaselineError(path_ + ": not a plain file (a link, a folder or a device is not read)");
    if (std::filesystem::file_size(std::filesystem::u8path(path_), failed) > MOST_FILE_BYTES)
        throw BaselineError(path_ + ": larger than a baseline's file may be (4 GiB)");
    in_.open(std::filesystem::u8path(path_), std::ios::binary);
    if (!in_) throw BaselineError(path_ + ": cannot be read");
}

bool FactReader::next(Fact &fact) {
    if (!in_.is_open()) return false;
    std::string line;
    line.reserve(256);
    int c;
    std::streambuf *buffer = in_.rdbuf();
    // Read byte by byte, so that an overlong line is refused before it is held in memory whole.
    while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
        if (line.size() >= MOST_LINE_BYTES)
            throw BaselineError(path_ + ":" + std::to_string(line_ + 1) + ": a line longer than 1 MiB");
        line += static_cast<char>(c);
    }
    // End of file right after a line feed is the proper end; with bytes already read, the last
    // line was cut off and is refused below.
    if (c == std::char_traits<char>::eof() && line.empty()) return false;
    ++line_;
    // Counted again because the file may have grown since its size was checked; the 1 is the line
    // feed.
    bytes_ += line.size() + 1;
    if (bytes_ > MOST_FILE_BYTES) throw BaselineError(path_ + ": larger than a baseline's file may be (4 GiB)");
    if (c == std::char_traits<char>::eof())
        throw BaselineError(path_ + ":" + std::to_string(line_) + ": the last line has no line feed");
    // A carriage return here was put in by a checkout that ends lines so;
    // one of the run's texts is written \r.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The line is kept in its escaped form, since the order of a sorted file is that of its lines
    // as written.
    fact.line = line;
    fact.number = line_;
    fact.fields.clear();
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        // Splitting comes before unescaping, so that an escaped tab stays inside its text. A line
        // with two tabs gives where and two fields; an empty line gives an empty where and no
        // fields.
        std::size_t tab = line.find('\t', start);
        std::string piece = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start), text;
        if (!unescaped_fact(piece, text))
            throw BaselineError(path_ + ":" + std::to_string(line_) + ": a control character or a broken escape");
        if (first)
            fact.where = text;
        else
            fact.fields.push_back(text);
        first = false;
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return true;
}

// Looks only at the folder, which may not be a link, and at its mark; the files of facts are
// checked as FactReader reads them.
void check_baseline_folder(const std::string &folder) {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::file_status status = fs::symlink_status(fs::u8path(folder), failed);
    if (failed || status.type() == fs::file_type::not_found)
        throw BaselineError(folder + ": there is no such baseline");
    if (status.type() != fs::file_type::directory) throw BaselineError(folder + ": not a folder, so not a baseline");
    std::string mark;
    std::string path = (fs::u8path(folder) / BASELINE_MARK_FILE).u8string();
    // A checkout that ends lines with CR LF keeps the mark a baseline.
    bool marked = read_own_file(path, 4096, mark) == OwnFile::read &&
                  (mark.rfind(std::string(BASELINE_MARK) + "\n", 0) == 0 ||
                   mark.rfind(std::string(BASELINE_MARK) + "\r\n", 0) == 0);
    if (!marked)
        throw BaselineError(folder + ": not a baseline (its " + BASELINE_MARK_FILE + " does not start with \"" +
                            BASELINE_MARK + "\"; tcsim accept writes one)");
}

}  // namespace tcsim
