#include "secrets.hpp"

#include <algorithm>

#include "charset.hpp"

namespace tcsim {

namespace {

// Login preferences: the ERP ones hold user, password and database, the
// dashboard's user and password, in that order.
struct SecretPreference {
    const char *name_suffix;
    std::size_t value_index;
};
const SecretPreference SECRET_PREFERENCES[] = {
    {"_ERP_DB_Login_Info", 1},
    {"_Dashboard_Login_Info", 1},
};

bool ends_with(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Secrets::Secrets(const Site &site) {
    for (const PreferenceSpec &p : site.preferences)
        for (const SecretPreference &s : SECRET_PREFERENCES)
            if (ends_with(p.name, s.name_suffix) && s.value_index < p.values.size())
                add(gbk_to_utf8(p.values[s.value_index]), p.values[s.value_index]);
    for (const StagingDatabaseSpec &db : site.staging_databases)
        for (const auto &account : db.accounts) {
            std::string gbk;
            utf8_to_gbk(account.second, gbk);
            add(account.second, gbk);
        }
    auto longest_first = [](const std::string &a, const std::string &b) { return a.size() > b.size(); };
    std::sort(utf8_.begin(), utf8_.end(), longest_first);
    std::sort(gbk_.begin(), gbk_.end(), longest_first);
}

void Secrets::add(const std::string &utf8, const std::string &gbk) {
    if (!utf8.empty()) utf8_.push_back(utf8);
    if (!gbk.empty()) gbk_.push_back(gbk);
}

std::string Secrets::mask(const std::string &text, const std::vector<std::string> &secrets) {
    std::string out = text;
    for (const std::string &secret : secrets) {
        std::string masked;
        std::size_t from = 0;
        for (std::size_t at; (at = out.find(secret, from)) != std::string::npos; from = at + secret.size())
            masked.append(out, from, at - from).append(MASK);
        if (from == 0) continue;
        masked.append(out, from, std::string::npos);
        out = std::move(masked);
    }
    return out;
}

}  // namespace tcsim
