// "set_property": a client sets a tag list or a date on an object: the
// object is locked, the property set (its set message's post-actions run),
// saved when that succeeded, and the lock released.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/objects.hpp"
#include "site/values.hpp"

namespace tcsim {

namespace {

class SetProperty : public Step {
public:
    std::string object, property;   // GBK
    std::vector<std::string> tags;  // references, for a tag list
    bool is_date = false;
    date_t date{};

    std::optional<int> run(std::vector<std::string> &) const override {
        tcs::Value value = tcs::date_value(date);
        if (!is_date) {
            std::vector<tag_t> list;
            for (const std::string &reference : tags) list.push_back(tcs::find_object(reference));
            value = tcs::tag_list_value(list);
        }
        return tcs::set_property_as_client(tcs::find_object(object), property, value);
    }

    std::string summary() const override { return gbk_to_utf8(object) + " " + gbk_to_utf8(property); }

    void describe(Json::Value &facts) const override {
        facts["object"] = gbk_to_utf8(object);
        facts["property"] = gbk_to_utf8(property);
        if (is_date) {
            facts["date"] = tcs::format_date(date);
            return;
        }
        facts["tags"] = Json::Value(Json::arrayValue);
        for (const std::string &reference : tags) facts["tags"].append(gbk_to_utf8(reference));
    }
};

}  // namespace

std::unique_ptr<Step> read_set_property_step(const Node &node, const Names &names) {
    Node given = node.at("set_property");
    given.only_keys({"object", "property", "tags", "date"});
    auto step = std::make_unique<SetProperty>();
    step->object = read_reference(given.at("object"), names);
    given.at("property").nonempty_text();
    step->property = given.at("property").gbk();
    if (given.has("tags") == given.has("date"))
        given.fail(given.where() + " needs exactly one of \"tags\" and \"date\"");
    if (given.has("date")) {
        step->is_date = true;
        step->date = read_date(given.at("date"));
    } else {
        for (const Node &tag : given.at("tags").items()) step->tags.push_back(read_reference(tag, names));
    }
    return step;
}

}  // namespace tcsim
