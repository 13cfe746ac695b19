// Values of the site that no output of a run may show: passwords. A run's
// files and its terminal output pass through mask() on their way out, so a
// secret is hidden wherever it turns up, also in a library's own prints.
//
// What counts as secret (docs/scenario-format.md lists it for site owners):
// - the second value (the password) of every preference whose name ends in
//   "_ERP_DB_Login_Info", and of every one whose name ends in
//   "_Dashboard_Login_Info";
// - the password of every staging database account.
#pragma once

#include <string>
#include <vector>

#include "scenario.hpp"

namespace tcsim {

class Secrets {
public:
    Secrets() = default;
    explicit Secrets(const Site &site);

    // Every occurrence of a secret replaced by MASK; `gbk` picks the secrets'
    // form to look for.
    std::string mask_utf8(const std::string &text) const { return mask(text, utf8_); }
    std::string mask_gbk(const std::string &text) const { return mask(text, gbk_); }

    static constexpr const char *MASK = "********";

private:
    static std::string mask(const std::string &text, const std::vector<std::string> &secrets);
    void add(const std::string &utf8, const std::string &gbk);

    std::vector<std::string> utf8_, gbk_;  // longest first, so that a secret inside another is not half-masked
};

}  // namespace tcsim
