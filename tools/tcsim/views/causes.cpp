#include "views/causes.hpp"

#include <optional>

#include "charset.hpp"

namespace tcsim {

namespace {

bool is_expectation(const std::string &problem) {
    return problem.rfind("expectation failed: ", 0) == 0;
}

// EMH_store_error_s1(SEVERITY, CODE, "PARAMETER", ...): the texts after the
// number, as the call's key arguments show them.
std::string parameters_of(const tcs::Event &call) {
    std::string text = gbk_to_utf8(call.text);
    std::size_t quote = text.find('"');
    if (quote == std::string::npos) return {};
    std::size_t end = text.rfind('"');
    return end > quote ? text.substr(quote, end - quote + 1) : std::string();
}

// The events are unpacked one at a time as they are read, so what is kept
// of the last store call is its parameters, not the event.
void stored_without_text(const PartRecord &part, std::vector<std::string> &out) {
    std::optional<std::string> store_parameters;  // of the store call just before, if any
    for (const tcs::Event &e : part.server_events) {
        if (e.kind == tcs::Event::Kind::call && e.function.rfind("EMH_store_error", 0) == 0)
            store_parameters = parameters_of(e);
        if (e.kind != tcs::Event::Kind::error_stored) continue;
        // An error the server stored itself (a refused call) has no call of its own.
        if (e.text.empty() && store_parameters) {
            const std::string &parameters = *store_parameters;
            out.push_back(
                "error " + std::to_string(e.code) + " was stored, for which the site defines no text" +
                (parameters.empty() ? std::string(", without a parameter") : "; its parameter: " + parameters));
        }
        store_parameters.reset();
    }
}

void refused_by_database(const PartRecord &part, std::vector<std::string> &out) {
    for (const ocisub::Event &e : part.database_events) {
        if (e.error.empty()) continue;
        if (e.kind == ocisub::Event::Kind::logon)
            out.push_back("the database " + e.database + " refused the logon of " + e.user + ": " + e.error);
        else if (e.kind == ocisub::Event::Kind::statement)
            out.push_back("the database " + e.database + " refused a statement: " + e.error);
    }
}

}  // namespace

std::vector<std::string> causes(const PartRecord &part) {
    std::vector<std::string> out;
    for (const std::string &p : part.problems)
        if (!is_expectation(p)) out.push_back(p);
    refused_by_database(part, out);
    stored_without_text(part, out);
    return out;
}

}  // namespace tcsim
