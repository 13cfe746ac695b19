// "save_bom_window": a client opens a BOM window on a revision's structure
// and saves it; the post-actions of BOMWindow_save run, and the window is
// closed again.
#include "steps/step.hpp"

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"

namespace tcsim {

namespace {

class SaveBomWindow : public Step {
public:
    std::string top;  // the revision, GBK

    std::optional<int> run(std::vector<std::string> &problems) const override {
        tag_t revision = tcs::find_object(top);
        if (tcs::bom_view_revisions_of(revision).empty()) {
            problems.push_back(gbk_to_utf8(top) + " has no structure to open a BOM window on (give it a \"bom\")");
            return std::nullopt;
        }
        return tcs::save_bom_window_as_client(revision);
    }

    std::string summary() const override { return gbk_to_utf8(top); }

    void describe(Json::Value &facts) const override { facts["top"] = gbk_to_utf8(top); }
};

}  // namespace

std::unique_ptr<Step> read_save_bom_window_step(const Node &node, const Names &names) {
    Node given = node.at("save_bom_window");
    given.only_keys({"top"});
    auto step = std::make_unique<SaveBomWindow>();
    step->top = read_reference(given.at("top"), names);
    return step;
}

}  // namespace tcsim
