// What the report's pages share: escaping, links, tables and values written
// as a person reads them.
#pragma once

#include <json/json.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tcsim {

std::string escaped(const std::string &text);

// A relative path as a link: "#", "?", blanks and the like are file-name
// characters here, not parts of a URL.
std::string link_target(const std::string &path);

// A placeholder for a value that is not there ("(empty)", "NULL"), greyed.
std::string absent(const std::string &what);

// A value as a person reads it, escaped: a text as itself, "(empty)" for
// the empty text, a date ({"date": "..."}) as its date, a list one entry
// after another, an object as "KEY: VALUE; ..." of its plain members.
std::string readable(const Json::Value &value);

// A table from a header and rows of cells already escaped; every column has
// a header. A long table is written a row at a time: its head, each row,
// its end.
void table(std::ostream &out, const std::vector<std::string> &header,
           const std::vector<std::vector<std::string>> &rows);
void table_head(std::ostream &out, const std::vector<std::string> &header);
void table_row(std::ostream &out, const std::vector<std::string> &row);
void table_end(std::ostream &out);

// "1 step", "3 steps".
std::string counted(std::size_t n, const char *one, const char *many);

// The tables of a report are cut here: the first rows stand in the page,
// the rest in a page of their own beside it.
constexpr std::size_t ROWS_IN_PAGE = 200;

}  // namespace tcsim
