// "missing_methods": the methods a site's types lack, so that a rehearsal
// shows what a library does when its lookup finds nothing.
#include <tcserver/host.hpp>

#include "json_node.hpp"
#include "site/object_events.hpp"
#include "site/values.hpp"

namespace tcsim {

std::vector<MissingMethodSpec> read_missing_methods(const Node &node, const Names &names) {
    std::vector<MissingMethodSpec> methods;
    for (const Node &item : node.items()) {
        item.only_keys({"type", "property", "message"});
        MissingMethodSpec m;
        m.type = read_type(item.at("type"), names);
        if (item.has("property")) m.property = item.at("property").gbk();
        m.message = item.at("message").nonempty_text();
        methods.push_back(m);
    }
    return methods;
}

void build_missing_methods(const std::vector<MissingMethodSpec> &methods) {
    for (const MissingMethodSpec &m : methods) tcs::withhold_method(m.type, m.property, m.message);
}

}  // namespace tcsim
