/*
 * Turns a stretch of a part's server calls into one readable line per registration, in call order.
 * A call's key arguments are converted from GBK to UTF-8 and cut into their quoted names, and the
 * function's name picks a label from a table. An added method action is described by the latest
 * method lookup before it in the same stretch.
 */
#include "registrations.hpp"

#include "charset.hpp"

namespace tcsim {

namespace {

// The quoted arguments of a call's key arguments, as the trace shows them:
// REGISTER("bq-signoff-form", "bq-signoff-form") gives both names.
std::vector<std::string> quoted_arguments(const std::string &text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        std::size_t end = text.find('"', at + 1);
        // An opening quote without a partner ends the scan; the names found so far stand.
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        // Resume after the closing quote, or it would be taken for the next opening one.
        at = end;
    }
    return out;
}

std::string first_or_empty(const std::vector<std::string> &items) {
    return items.empty() ? std::string() : items[0];
}

// Empty items are skipped, so "a", "", "b" with a space gives "a b".
std::string joined(const std::vector<std::string> &items, const char *separator) {
    std::string out;
    for (const std::string &item : items)
        if (!item.empty()) out += (out.empty() ? "" : separator) + item;
    return out;
}

struct Registration {
    const char *function;
    const char *label;
};

const Registration REGISTRATIONS[] = {
    {"CUSTOM_register_exit", "exit"},
    {"EPM_register_action_handler", "action handler"},
    {"EPM_register_rule_handler", "rule handler"},
    {"USERSERVICE_register_method", "user service"},
    {"METHOD_register_method", "method"},
    {"METHOD_register_prop_method", "property method"},
};

// Null means the call is no registration, and registrations_since passes over it.
const char *label_of(const std::string &function) {
    for (const Registration &r : REGISTRATIONS)
        if (function == r.function) return r.label;
    return nullptr;
}

std::string failed_suffix(const tcs::Event &e) {
    return e.code ? " (refused with status " + std::to_string(e.code) + ")" : std::string();
}

}  // namespace

// `from` is an index into the part's server events, such as their count before an entry ran; at or
// past the end the result is empty.
std::vector<std::string> registrations_since(const PartRecord &part, std::size_t from) {
    std::vector<std::string> out;
    std::string method_found;  // the method METHOD_find_*method named, for the action added to it
    for (std::size_t i = from; i < part.server_events.size(); ++i) {
        const tcs::Event &e = part.server_events[i];
        if (e.kind != tcs::Event::Kind::call) continue;
        std::vector<std::string> names = quoted_arguments(gbk_to_utf8(e.text));
        if (e.function == "METHOD_find_method" || e.function == "METHOD_find_prop_method") {
            // Each lookup replaces the last; one without quoted names leaves this empty, and the
            // action then reads "a method".
            method_found = joined(names, " ");
        } else if (e.function == "METHOD_add_action") {
            out.push_back("method action on " + (method_found.empty() ? std::string("a method") : method_found) +
                          failed_suffix(e));
        } else if (const char *label = label_of(e.function)) {
            // An exit goes by its second quoted name, so ("lib", "USER_init_module") gives "exit
            // USER_init_module"; with fewer than two, the first or nothing serves.
            std::string name = e.function == "CUSTOM_register_exit" && names.size() > 1 ? names[1]
                               : e.function == "METHOD_register_prop_method"            ? joined(names, " ")
                                                                                        : first_or_empty(names);
            out.push_back(std::string(label) + " " + name + failed_suffix(e));
        }
    }
    return out;
}

}  // namespace tcsim
