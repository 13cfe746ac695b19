// "call_service": a client calls a registered user service by name, with
// arguments of the kinds the service mechanism carries: a text, a whole
// number, or an object of the site.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"
#include "nearest_name.hpp"

namespace tcsim {

namespace {

// The kind decides which field counts: integer for a whole number, text for the other two. The
// field not in use keeps its default.
struct ServiceArgSpec {
    enum class Kind { tag, text, integer } kind = Kind::text;
    std::string text;  // GBK; the reference for a tag
    int integer = 0;
};

class CallService : public Step {
public:
    std::string name;
    std::vector<ServiceArgSpec> arguments;

    // References are resolved here and not while reading, so a tag argument finds the object as
    // the site stands when the step runs. The order of the arguments is kept.
    std::optional<int> run(std::vector<std::string> &problems) const override {
        std::vector<tcs::ServiceArgument> values;
        for (const ServiceArgSpec &a : arguments) {
            switch (a.kind) {
            case ServiceArgSpec::Kind::tag: values.emplace_back(tcs::find_object(a.text)); break;
            case ServiceArgSpec::Kind::text: values.emplace_back(a.text); break;
            case ServiceArgSpec::Kind::integer: values.emplace_back(a.integer); break;
            }
        }
        auto status = tcs::call_service(name, values);
        // An empty status means that no service of this name was found, which is different from a
        // service returning a failure code. It is reported as a problem and passed on empty.
        if (!status)
            problems.push_back("no user service named \"" + gbk_to_utf8(name) + "\" is registered" +
                               did_you_mean(gbk_to_utf8(name), utf8_names(tcs::service_names())));
        return status;
    }

    std::string summary() const override { return gbk_to_utf8(name); }

    // Makes the same complaint as run, but from the services listed in the context and without
    // calling anything, so a wrong name shows up as a finding with the known services beside it.
    void check(const CheckContext &context, std::vector<Finding> &findings) const override {
        if (!registered(context.services, name))
            findings.push_back({at, false,
                                "no loaded deliverable registers a user service named \"" + gbk_to_utf8(name) +
                                    "\" (the services: " + names_of(context.services) + ")" +
                                    did_you_mean(gbk_to_utf8(name), utf8_names(context.services))});
    }

    void describe(Json::Value &facts) const override {
        facts["name"] = gbk_to_utf8(name);
        // Set to an array at once, so that a call without arguments shows an empty list and not a
        // missing key.
        facts["arguments"] = Json::Value(Json::arrayValue);
        for (const ServiceArgSpec &a : arguments) {
            switch (a.kind) {
            // Wrapped as {"tag": ...}, the form read_argument accepts, so that a reference is not
            // mistaken for a text with the same letters.
            case ServiceArgSpec::Kind::tag: {
                Json::Value tag;
                tag["tag"] = gbk_to_utf8(a.text);
                facts["arguments"].append(tag);
                break;
            }
            case ServiceArgSpec::Kind::text: facts["arguments"].append(gbk_to_utf8(a.text)); break;
            case ServiceArgSpec::Kind::integer: facts["arguments"].append(a.integer); break;
            }
        }
    }
};

// The JSON type alone chooses the kind: "5" in quotes is a text and 5 is a whole number. An object
// may hold only "tag", whose reference is checked against the names of the site.
ServiceArgSpec read_argument(const Node &item, const Names &names) {
    ServiceArgSpec a;
    if (item.is_string()) {
        a.kind = ServiceArgSpec::Kind::text;
        a.text = item.gbk();
    } else if (item.is_integer()) {
        a.kind = ServiceArgSpec::Kind::integer;
        a.integer = item.integer();
    } else if (item.is_object()) {
        item.only_keys({"tag"});
        a.kind = ServiceArgSpec::Kind::tag;
        a.text = read_reference(item.at("tag"), names);
    } else {
        item.fail(item.where() + " must be a text, a whole number or {\"tag\": reference}");
    }
    return a;
}

}  // namespace

std::unique_ptr<Step> read_call_service_step(const Node &node, const Names &names) {
    auto step = std::make_unique<CallService>();
    step->name = node.at("call_service").nonempty_text();
    // Without "arguments" the list stays empty and the service is called with none.
    if (node.has("arguments"))
        for (const Node &item : node.at("arguments").items()) step->arguments.push_back(read_argument(item, names));
    return step;
}

}  // namespace tcsim
