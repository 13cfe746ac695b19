// "classification": the site's classes and the objects sent to them, each
// with its attribute values in the class's order.
#include <set>

#include <tcserver/host.hpp>

#include "json_node.hpp"
#include "scenario.hpp"
#include "site/object_events.hpp"
#include "site/values.hpp"

namespace tcsim {

namespace {

// Fills `ids` with the UTF-8 ids, against which read_classified checks its classes; the specs
// themselves hold GBK.
std::vector<ClassSpec> read_classes(const Node &node, std::set<std::string> &ids) {
    std::vector<ClassSpec> classes;
    for (const Node &item : node.items()) {
        item.only_keys({"id", "name"});
        std::string id = item.at("id").nonempty_text();
        if (!ids.insert(id).second) item.at("id").fail("class \"" + id + "\" is defined twice");
        classes.push_back({item.at("id").gbk(), item.at("name").gbk()});
    }
    return classes;
}

// `classified` is shared by all entries of the list, so a second entry for the same object fails
// even when it names another class.
ClassifiedSpec read_classified(const Node &item, const Names &names, const std::set<std::string> &ids,
                               std::set<std::string> &classified) {
    item.only_keys({"object", "class", "attributes"});
    ClassifiedSpec c;
    c.object = read_reference(item.at("object"), names);
    if (!classified.insert(c.object).second) item.at("object").fail("an object is classified once");
    std::string class_id = item.at("class").nonempty_text();
    if (!ids.count(class_id)) item.at("class").fail("unknown class \"" + class_id + "\" (list it under \"classes\")");
    c.class_id = item.at("class").gbk();
    if (item.has("attributes"))
        for (const Node &attribute : item.at("attributes").items()) {
            attribute.only_keys({"name", "value"});
            // Called only for its check: an attribute needs a name, while its value may be empty.
            attribute.at("name").nonempty_text();
            c.attributes.emplace_back(attribute.at("name").gbk(), attribute.at("value").gbk());
        }
    return c;
}

}  // namespace

// Reads the classes first, wherever they stand in the file, because the objects are checked
// against their ids. Without "classes" the set stays empty and every classified object is refused.
ClassificationSpec read_classification(const Node &node, const Names &names) {
    node.only_keys({"classes", "objects"});
    ClassificationSpec read;
    std::set<std::string> ids, classified;
    if (node.has("classes")) read.classes = read_classes(node.at("classes"), ids);
    if (node.has("objects"))
        for (const Node &item : node.at("objects").items())
            read.objects.push_back(read_classified(item, names, ids, classified));
    return read;
}

// Defines the classes before objects are sent to them. The objects must have been created by then,
// as they are looked up by reference.
void build_classification(const ClassificationSpec &classification) {
    for (const ClassSpec &c : classification.classes) tcs::define_classification_class(c.id, c.name);
    for (const ClassifiedSpec &c : classification.objects)
        tcs::classify(tcs::find_object(c.object), c.class_id, c.attributes);
}

}  // namespace tcsim
