// "queries": the site's saved queries. Each has one entry; running it finds
// the objects of its type (Item when none is given) whose property holds
// the entry's value (docs/server-substitute.md).
#include <tcserver/host.hpp>

#include "json_node.hpp"
#include "site/object_events.hpp"
#include "site/values.hpp"

namespace tcsim {

std::vector<QuerySpec> read_queries(const Node &node, const Names &names) {
    std::vector<QuerySpec> queries;
    for (const Node &item : node.items()) {
        item.only_keys({"name", "entry", "property", "type"});
        QuerySpec q;
        q.name = item.at("name").nonempty_text();
        for (const QuerySpec &known : queries)
            if (known.name == to_gbk(q.name)) item.at("name").fail("query \"" + q.name + "\" is defined twice");
        q.name = to_gbk(q.name);
        item.at("entry").nonempty_text();
        q.entry = item.at("entry").gbk();
        item.at("property").nonempty_text();
        q.property = item.at("property").gbk();
        q.type = read_type_or(item, names, "Item");
        queries.push_back(q);
    }
    return queries;
}

void build_queries(const std::vector<QuerySpec> &queries) {
    for (const QuerySpec &q : queries) tcs::define_query(q.name, q.entry, q.property, q.type);
}

}  // namespace tcsim
