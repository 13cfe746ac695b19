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

namespace {

// The length of a character of `text` at `at`: two bytes for a GBK lead
// byte followed by another, one otherwise. UTF-8 needs no such care: a
// well-formed secret can only match where a character starts.
std::size_t gbk_character(const std::string &text, std::size_t at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    return c >= 0x81 && c <= 0xFE && at + 1 < text.size() ? 2 : 1;
}
std::size_t one_byte(const std::string &, std::size_t) {
    return 1;
}

// Walks the text a character at a time, so that a secret matches only where
// a character starts; a secret is looked for only where its first byte is.
std::string masked(const std::string &text, const std::vector<std::string> &secrets,
                   std::size_t (*character)(const std::string &, std::size_t)) {
    if (secrets.empty()) return text;
    bool starts[256] = {};
    for (const std::string &secret : secrets)
        if (!secret.empty()) starts[static_cast<unsigned char>(secret[0])] = true;
    std::string out;
    out.reserve(text.size());
    std::size_t kept_from = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::string *found = nullptr;
        if (starts[static_cast<unsigned char>(text[at])])
            for (const std::string &secret : secrets)
                if (text.compare(at, secret.size(), secret) == 0) {
                    found = &secret;
                    break;
                }
        if (found) {
            out.append(text, kept_from, at - kept_from);
            out += Secrets::MASK;
            at += found->size();
            kept_from = at;
        } else {
            at += character(text, at);
        }
    }
    out.append(text, kept_from, std::string::npos);
    return out;
}

}  // namespace

std::string Secrets::mask_utf8(const std::string &text) const {
    return masked(text, utf8_, one_byte);
}

std::string Secrets::mask_gbk(const std::string &text) const {
    return masked(text, gbk_, gbk_character);
}

bool Secrets::spans_lines() const {
    for (const std::vector<std::string> *secrets : {&utf8_, &gbk_})
        for (const std::string &secret : *secrets)
            if (secret.find('\n') != std::string::npos) return true;
    return false;
}

void Secrets::mask_values(Json::Value &value) const {
    if (utf8_.empty()) return;
    if (value.isString()) {
        value = mask_utf8(value.asString());
    } else if (value.isArray()) {
        for (Json::Value &item : value) mask_values(item);
    } else if (value.isObject()) {
        for (const std::string &name : value.getMemberNames()) mask_values(value[name]);
    }
}

}  // namespace tcsim
