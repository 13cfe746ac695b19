// Saved queries as the site defines them: a name, one entry, and the
// property the entry's value is matched against. Running one finds the
// objects of the query's type whose property holds the value, whole and
// byte for byte, as a single text or among a list's texts.
#include <qry/qry.h>

#include "server.hpp"

namespace tcs {

void define_query(const std::string &name, const std::string &entry, const std::string &property,
                  const std::string &type_name) {
    Server &s = server();
    for (Query &known : s.queries)
        if (known.name == name) {
            known = {name, entry, property, type_name};
            return;
        }
    tag_t query = create_object("ImanQuery");
    s.query_tags[query] = s.queries.size();
    s.queries.push_back({name, entry, property, type_name});
}

}  // namespace tcs

using namespace tcs;

namespace {

bool holds(const Object &object, const std::string &property, const std::string &value) {
    auto it = object.properties.find(property);
    if (it == object.properties.end() || it->second.stored.kind != Kind::text) return false;
    for (const Scalar &item : it->second.stored.items)
        if (std::get<std::string>(item) == value) return true;
    return false;
}

std::vector<tag_t> matches(const Query &query, const std::string &value) {
    std::vector<tag_t> found;
    for (const auto &o : server().objects)
        if (o && type_is_a(o->type, query.type_name) && holds(*o, query.property, value)) found.push_back(o->tag);
    return found;
}

}  // namespace

extern "C" {

int QRY_find(const char *query_name, tag_t *query) {
    *query = NULLTAG;
    TCS_ENTER("QRY_find", query_name);
    if (!query_name) return fail(err::bad_call);
    for (const auto &[tag, index] : server().query_tags)
        if (server().queries[index].name == query_name) *query = tag;
    return ITK_ok;
}

// Every entry must be the query's own; an entry given twice is matched by
// its last value, as a query form keeps one value per field.
int QRY_execute(tag_t query, int n_entries, char **entries, char **values, int *n_found, tag_t **found) {
    *n_found = 0;
    *found = nullptr;
    TCS_ENTER("QRY_execute", query, n_entries);
    auto known = server().query_tags.find(query);
    if (known == server().query_tags.end()) return fail(err::invalid_tag);
    if (n_entries < 1 || !entries || !values) return fail(err::bad_call);
    const Query &q = server().queries[known->second];
    const char *value = nullptr;
    for (int i = 0; i < n_entries; ++i) {
        if (!entries[i] || !values[i]) return fail(err::bad_call);
        if (q.entry != entries[i]) return fail(err::not_found, entries[i]);
        value = values[i];
    }
    std::vector<tag_t> hits = matches(q, value);
    *n_found = static_cast<int>(hits.size());
    *found = copy_tags(hits);
    return ITK_ok;
}

}  // extern "C"
