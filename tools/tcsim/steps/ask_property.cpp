// "ask_property": a client asks a property's text, through the property's
// method where a library registered one (a runtime property); the answer
// is shown with the step.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"

namespace tcsim {

namespace {

class AskProperty : public Step {
public:
    std::string object, property;  // GBK
    mutable std::optional<std::string> answer;

    std::optional<int> run(std::vector<std::string> &) const override {
        return tcs::ask_property_as_client(tcs::find_object(object), property, answer);
    }

    std::string summary() const override { return gbk_to_utf8(object) + " " + gbk_to_utf8(property); }

    void describe(Json::Value &facts) const override {
        facts["object"] = gbk_to_utf8(object);
        facts["property"] = gbk_to_utf8(property);
        facts["value"] = answer ? Json::Value(gbk_to_utf8(*answer)) : Json::Value(Json::nullValue);
    }
};

}  // namespace

std::unique_ptr<Step> read_ask_property_step(const Node &node, const Names &names) {
    Node given = node.at("ask_property");
    given.only_keys({"object", "property"});
    auto step = std::make_unique<AskProperty>();
    step->object = read_reference(given.at("object"), names);
    given.at("property").nonempty_text();
    step->property = given.at("property").gbk();
    return step;
}

}  // namespace tcsim
