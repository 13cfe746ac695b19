// "login": the session changes hands: later steps run as this user, acting
// in this group, as when another person works the next workflow task.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"

namespace tcsim {

namespace {

class Login : public Step {
public:
    LoginSpec login;  // user UTF-8, group GBK

    std::optional<int> run(std::vector<std::string> &) const override {
        std::string user_id;
        utf8_to_gbk(login.user, user_id);
        tcs::login(tcs::find_object("user:" + user_id), tcs::find_object("group:" + login.group));
        return std::nullopt;
    }

    std::string summary() const override { return login.user + "/" + gbk_to_utf8(login.group); }

    void describe(Json::Value &facts) const override {
        facts["user"] = login.user;
        facts["group"] = gbk_to_utf8(login.group);
    }
};

}  // namespace

std::unique_ptr<Step> read_login_step(const Node &node, const Names &names) {
    auto step = std::make_unique<Login>();
    step->login = read_login(node.at("login"), names);
    return step;
}

}  // namespace tcsim
