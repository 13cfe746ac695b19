// What the site's items and workflows read, build and show alike, so that an
// owner, a type, a date or a reference means the same in both. Property
// values themselves are public, in site/objects.hpp.
#pragma once

#include <json/json.h>

#include <string>

#include <tcserver/host.hpp>

namespace tcsim {

class Node;
struct Names;

// ---- reading ----------------------------------------------------------------------

std::string to_gbk(const std::string &utf8);

// Every reference names one object; the GBK form is what the server keeps.
std::string claim(const Node &place, Names &names, const std::string &reference);

std::string read_owner(const Node &node, const Names &names);

// Type names are kept as written, like the site's own types.
std::string read_type(const Node &type, const Names &names);
std::string read_type_or(const Node &node, const Names &names, const char *fallback);

// The empty text is no date.
date_t read_date(const Node &node);

// ---- building -------------------------------------------------------------------------

tag_t user_of(const std::string &user_id);
void set_owner(tag_t object, const std::string &owner);

// ---- reading back -------------------------------------------------------------------------

std::string text_of(tag_t object, const char *name);
bool is_a(tag_t object, const char *type);
void add_owner(Json::Value &out, tag_t object);

}  // namespace tcsim
