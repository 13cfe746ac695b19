// What the steps' checks share with check: kept apart from check's own
// work, which needs child processes, so that every build has the steps.
#include "check.hpp"

#include "charset.hpp"

namespace tcsim {

bool registered(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &n : names)
        if (n == name) return true;
    return false;
}

std::string names_of(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &n : names) list += (list.empty() ? "" : ", ") + gbk_to_utf8(n);
    return list.empty() ? "none" : list;
}

}  // namespace tcsim
