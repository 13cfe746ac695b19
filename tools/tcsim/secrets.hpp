// Values of the site that no output of a run may show: passwords. They are
// masked in the values a run's outputs are made of, before any of them is
// written as JSON, HTML or a line of text: the record masks what a part
// holds once the part is over (the libraries' own prints among it), the
// state views mask the site's values, and the views mask what they read off
// the server themselves (the names of objects). A secret therefore never
// meets an escaped form of itself, and masking never touches the syntax of
// a file.
//
// What counts as secret (docs/scenario-format.md lists it for site owners):
// - the second value (the password) of every preference whose name ends in
//   "_ERP_DB_Login_Info", and of every one whose name ends in
//   "_Dashboard_Login_Info";
// - the password of every staging database account.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "scenario.hpp"

namespace tcsim {

class Secrets {
public:
    Secrets() = default;
    explicit Secrets(const Site &site);

    // Every occurrence of a secret replaced by MASK, in one pass: at each
    // place the longest secret that starts there is masked, and a mask is
    // never looked into again. In a GBK text only whole characters match, so
    // a secret never takes the second byte of a double-byte character.
    std::string mask_utf8(const std::string &text) const;
    std::string mask_gbk(const std::string &text) const;

    // True when a secret holds a line feed: only then may a text masked a
    // line at a time differ from the text masked whole.
    bool spans_lines() const;

    // Every text value of a JSON value (UTF-8) masked; the names of members
    // are the shape of a file and stay as they are.
    void mask_values(Json::Value &value) const;

    static constexpr const char *MASK = "********";

private:
    void add(const std::string &utf8, const std::string &gbk);

    std::vector<std::string> utf8_, gbk_;  // longest first, so that a secret inside another is not half-masked
};

}  // namespace tcsim
