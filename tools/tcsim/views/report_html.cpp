/*
 * Turns text, paths and JSON values into HTML fragments and writes tables made of them. Text is
 * escaped once, where it enters a fragment: absent and readable return finished markup, and
 * escaping that again would show its tags as text. The table functions write headers and cells
 * exactly as given, so the caller must have escaped them.
 */
#include "views/report_html.hpp"

#include <cctype>

namespace tcsim {

// A single quote passes through unchanged, so the result fits element text and attributes in
// double quotes only.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string link_target(const std::string &path) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative value would be invalid for isalnum and would index
    // before HEX. Byte 0xE4 becomes "%E4".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else
            out += std::string("%") + HEX[c >> 4] + HEX[c & 15];
    }
    return out;
}

std::string absent(const std::string &what) {
    return "<span class=\"none\">" + escaped(what) + "</span>";
}

namespace {

// An object with further members beside "date" is not a date and is written member by member.
bool is_date(const Json::Value &value) {
    return value.isObject() && value.size() == 1 && value.isMember("date") && value["date"].isString();
}

bool is_plain(const Json::Value &value) {
    return !value.isObject() && !value.isArray();
}

}  // namespace

std::string readable(const Json::Value &value) {
    if (value.isNull()) return absent("(none)");
    if (value.isString()) return value.asString().empty() ? absent("(empty)") : escaped(value.asString());
    if (value.isBool()) return value.asBool() ? "yes" : "no";
    // Has to come before the object branch, which would write "date: ..." instead.
    if (is_date(value))
        return value["date"].asString().empty() ? absent("(no date)") : escaped(value["date"].asString());
    if (value.isArray()) {
        if (value.empty()) return absent("(none)");
        std::string out;
        for (const Json::Value &item : value) out += (out.empty() ? "" : ", ") + readable(item);
        return out;
    }
    if (value.isObject()) {
        std::string out;
        // Nested lists and objects are left out: {"a": 1, "b": [2]} reads "a: 1".
        for (const std::string &key : value.getMemberNames())
            if (is_plain(value[key]) || is_date(value[key]))
                out += (out.empty() ? "" : "; ") + escaped(key) + ": " + readable(value[key]);
        return out.empty() ? absent("(nothing)") : out;
    }
    return escaped(value.asString());  // a number
}

void table_head(std::ostream &out, const std::vector<std::string> &header) {
    out << "<table><tr>";
    for (const std::string &h : header) out << "<th>" << h << "</th>";
    out << "</tr>\n";
}

void table_row(std::ostream &out, const std::vector<std::string> &row) {
    out << "<tr>";
    for (const std::string &cell : row) out << "<td>" << cell << "</td>";
    out << "</tr>\n";
}

void table_end(std::ostream &out) {
    out << "</table>\n";
}

void table(std::ostream &out, const std::vector<std::string> &header,
           const std::vector<std::vector<std::string>> &rows) {
    table_head(out, header);
    for (const auto &row : rows) table_row(out, row);
    table_end(out);
}

std::string counted(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tcsim
