// What values.hpp declares, and the property values of site/objects.hpp,
// which live here because expectations and result.json read and show a value
// just as the site's properties are read and shown.
#include "site/values.hpp"

#include <cctype>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/objects.hpp"

namespace tcsim {

namespace {

// Exactly "2026-03-05 08:04:09" or "2026-03-05", place by place.
bool has_site_date_form(const std::string &text) {
    static const std::string form = "dddd-dd-dd dd:dd:dd";
    // Only 10 or 19 characters get past this test, so form[i] below stays within the form, and a
    // bare date is compared with its first ten places.
    if (text.size() != 10 && text.size() != form.size()) return false;
    // Only the shape is tested: "2026/03/05" fails at index 4, where the form has '-', while
    // "2026-99-99" passes. The cast is needed because std::isdigit is undefined for the negative
    // values a plain char can have.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
    return true;
}

// Dates and tags are wrapped in an object with one key, so that the JSON keeps them apart from
// plain texts.
Json::Value scalar_json(const tcs::Scalar &item) {
    if (auto s = std::get_if<std::string>(&item)) return gbk_to_utf8(*s);
    if (auto d = std::get_if<date_t>(&item)) {
        Json::Value date;
        date["date"] = tcs::format_date(*d);
        return date;
    }
    if (auto t = std::get_if<tag_t>(&item)) {
        Json::Value tag;
        tag["tag"] = gbk_to_utf8(tcs::reference_of(*t));
        return tag;
    }
    if (auto i = std::get_if<int>(&item)) return *i;
    if (auto b = std::get_if<bool>(&item)) return *b;
    // double is taken last and untested; std::get throws std::bad_variant_access if the scalar
    // holds another kind.
    return std::get<double>(item);
}

}  // namespace

// ---- reading ----------------------------------------------------------------------

std::string to_gbk(const std::string &utf8) {
    std::string gbk;
    utf8_to_gbk(utf8, gbk);
    return gbk;
}

// The set keeps the reference as passed in, in UTF-8, and only the returned copy is GBK, so later
// lookups in names.objects must use the UTF-8 form.
std::string claim(const Node &place, Names &names, const std::string &reference) {
    if (!names.objects.insert(reference).second) place.fail("\"" + reference + "\" names two objects of the site");
    return to_gbk(reference);
}

// An absent owner comes back as the empty text, which set_owner takes to mean that the owner is
// left alone. The id is looked up in UTF-8 and returned in GBK.
std::string read_owner(const Node &node, const Names &names) {
    if (!node.has("owner")) return {};
    Node owner = node.at("owner");
    std::string user_id = owner.nonempty_text();
    if (!names.user_groups.count(user_id)) owner.fail("unknown user \"" + user_id + "\"");
    return owner.gbk();
}

// A type passes if the site declares it or if tcs::find_type knows it; either one is enough.
std::string read_type(const Node &type, const Names &names) {
    std::string name = type.nonempty_text();
    if (!names.types.count(name) && !tcs::find_type(name))
        type.fail("unknown type \"" + name +
                  "\" (declare the type under \"types\" with its parent, for example "
                  "{\"name\": \"" +
                  name + "\", \"parent\": \"ItemRevision\"})");
    return name;
}

// The fallback is returned as it is, without the check that read_type makes.
std::string read_type_or(const Node &node, const Names &names, const char *fallback) {
    return node.has("type") ? read_type(node.at("type"), names) : fallback;
}

date_t read_date(const Node &node) {
    std::string text = node.text();
    date_t date{};
    if (text.empty()) return date;
    if (!has_site_date_form(text) || !tcs::parse_date(text, date))
        node.fail(node.where() + " must be a date written as 2026-03-05 08:04:09 or 2026-03-05");
    return date;
}

// A text, a whole number, {"date": "2026-03-05 08:04:09"}, or a list of texts.
tcs::Value read_property_value(const Node &node) {
    if (node.is_string()) return tcs::text_value(node.gbk());
    if (node.is_array()) return tcs::text_list_value(gbk_texts(node));
    if (node.is_integer()) return tcs::int_value(node.integer());
    if (node.is_object()) {
        node.only_keys({"date"});
        return tcs::date_value(read_date(node.at("date")));
    }
    // Nothing is returned after this call, so the function relies on fail not coming back.
    node.fail(node.where() + " must be a text, a whole number, {\"date\": \"2026-03-05 08:04:09\"} or a list of texts");
}

// ---- building -------------------------------------------------------------------------

tag_t user_of(const std::string &user_id) {
    return tcs::find_object("user:" + user_id);
}

void set_owner(tag_t object, const std::string &owner) {
    if (!owner.empty()) tcs::set_owner(object, user_of(owner));
}

// ---- reading back -------------------------------------------------------------------------

std::string text_of(tag_t object, const char *name) {
    auto v = tcs::stored_property(object, name);
    // A missing property, another kind, a list and an empty value all give the empty text, so
    // std::get below is reached only for a single text.
    if (!v || v->kind != tcs::Kind::text || v->list || v->items.empty()) return {};
    return gbk_to_utf8(std::get<std::string>(v->items[0]));
}

bool is_a(tag_t object, const char *type) {
    return tcs::type_is_a(tcs::find_type(tcs::type_name_of(object)), type);
}

void add_owner(Json::Value &out, tag_t object) {
    if (tag_t owner = tcs::owner_of(object)) out["owner"] = text_of(owner, "user_id");
}

Json::Value property_value_json(const tcs::Value &value) {
    // A single value without items becomes JSON null, while an empty list stays an empty array.
    if (!value.list) return value.items.empty() ? Json::Value() : scalar_json(value.items[0]);
    Json::Value list(Json::arrayValue);
    for (const tcs::Scalar &item : value.items) list.append(scalar_json(item));
    return list;
}

}  // namespace tcsim
