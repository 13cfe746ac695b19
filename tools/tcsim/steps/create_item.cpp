// "create_item": a client creates an item with its first revision and the
// item's properties; the post-actions of ITEM_create run, and the step's
// status is what the creation returned. A refused item is not left in the
// site.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/objects.hpp"
#include "site/values.hpp"

namespace tcsim {

namespace {

// The reader fills creation, run uses it and records in created whether an item came back, and
// describe shows both. created is mutable because run is const, and it stays false until run has
// been called.
class CreateItem : public Step {
public:
    tcs::ItemCreation creation;  // GBK
    mutable bool created = false;

    std::optional<int> run(std::vector<std::string> &) const override {
        tag_t item = NULLTAG;
        int status = tcs::create_item_as_client(creation, &item);
        // Taken from the tag and not from the status, so the step shows separately whether there
        // is an item and what the creation returned.
        created = item != NULLTAG;
        return status;
    }

    std::string summary() const override { return creation.type_name + " " + gbk_to_utf8(creation.item_id); }

    void describe(Json::Value &facts) const override {
        facts["type"] = creation.type_name;
        facts["item_id"] = gbk_to_utf8(creation.item_id);
        facts["revision"] = gbk_to_utf8(creation.rev_id);
        // Starts as an object, so that an item without properties shows {} and not null.
        Json::Value properties(Json::objectValue);
        for (const auto &[name, value] : creation.properties)
            properties[gbk_to_utf8(name)] = property_value_json(value);
        facts["properties"] = properties;
        facts["created"] = created;
    }
};

}  // namespace

std::unique_ptr<Step> read_create_item_step(const Node &node, const Names &names) {
    Node given = node.at("create_item");
    given.only_keys({"type", "item_id", "name", "revision", "properties"});
    auto step = std::make_unique<CreateItem>();
    step->creation.type_name = read_type(given.at("type"), names);
    given.at("item_id").nonempty_text();
    step->creation.item_id = given.at("item_id").gbk();
    // The set holds UTF-8 references, so the GBK id is converted back for the lookup. names is
    // const here: the id is compared with it but not added.
    if (names.objects.count(gbk_to_utf8(step->creation.item_id)))
        given.at("item_id").fail("\"" + gbk_to_utf8(step->creation.item_id) + "\" names an object of the site already");
    // Without a name the item is called by its id, so this must come after the id is set.
    step->creation.name = given.has("name") ? given.at("name").gbk() : step->creation.item_id;
    step->creation.rev_id = given.has("revision") ? given.at("revision").gbk() : "A";
    // Can only be true when "revision" was given, since the default "A" is not empty;
    // at("revision") therefore has a node to report on.
    if (step->creation.rev_id.empty()) given.at("revision").fail("a revision id must not be empty");
    if (given.has("properties"))
        for (auto &[name, value] : given.at("properties").members()) {
            // These two have their own keys in the step, so giving them again as properties is
            // refused instead of leaving two values to choose from.
            if (name == "item_id" || name == "object_name")
                value.fail("the item's id and name are given as \"item_id\" and \"name\"");
            step->creation.properties.emplace_back(to_gbk(name), read_property_value(value));
        }
    return step;
}

}  // namespace tcsim
