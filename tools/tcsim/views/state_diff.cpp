// What a run changed in the site: state-before.json against state.json.
// Entries of a list are matched by what names them (an id, a name, a
// revision), not by their position, so that one entry added in the middle
// is one change and not a change of everything after it.
#include "views/state.hpp"

#include <map>
#include <set>

namespace tcsim {

namespace {

// Where a copy of a file was laid out after the run says nothing of the site.
const char *const LAYOUT_ONLY[] = {"path"};

const char *const NAMING_KEYS[] = {"id", "item_id", "rev", "user_id", "reference", "name"};

}  // namespace

std::string entry_name(const Json::Value &entry, std::size_t index) {
    if (entry.isObject())
        for (const char *key : NAMING_KEYS)
            if (entry.isMember(key) && entry[key].isString()) return entry[key].asString();
    if (entry.isString()) return entry.asString();
    return std::to_string(index);
}

namespace {

bool layout_only(const std::string &key) {
    for (const char *k : LAYOUT_ONLY)
        if (key == k) return true;
    return false;
}

void compare(const std::string &place, const Json::Value &before, const Json::Value &after,
             std::vector<StateChange> &changes);

void compare_objects(const std::string &place, const Json::Value &before, const Json::Value &after,
                     std::vector<StateChange> &changes) {
    std::set<std::string> keys;
    for (const std::string &k : before.getMemberNames()) keys.insert(k);
    for (const std::string &k : after.getMemberNames()) keys.insert(k);
    for (const std::string &k : keys) {
        if (layout_only(k)) continue;
        compare(place.empty() ? k : place + "." + k, before.isMember(k) ? before[k] : Json::Value(),
                after.isMember(k) ? after[k] : Json::Value(), changes);
    }
}

// A list of named entries compares entry by entry; any other list (the
// values of a preference, say) is one value.
bool has_named_entries(const Json::Value &list) {
    for (const Json::Value &entry : list)
        if (!entry.isObject()) return false;
    return !list.empty();
}

void compare_lists(const std::string &place, const Json::Value &before, const Json::Value &after,
                   std::vector<StateChange> &changes) {
    // The entries are looked at where they are: a list may hold a site's
    // hundred thousand structure lines.
    std::vector<std::string> order;
    std::map<std::string, const Json::Value *> old_entries, new_entries;
    for (Json::ArrayIndex i = 0; i < before.size(); ++i) {
        std::string name = entry_name(before[i], i);
        if (!old_entries.count(name)) order.push_back(name);
        old_entries[name] = &before[i];
    }
    for (Json::ArrayIndex i = 0; i < after.size(); ++i) {
        std::string name = entry_name(after[i], i);
        if (!old_entries.count(name) && !new_entries.count(name)) order.push_back(name);
        new_entries[name] = &after[i];
    }
    const Json::Value none;
    for (const std::string &name : order)
        compare(place + "[" + name + "]", old_entries.count(name) ? *old_entries[name] : none,
                new_entries.count(name) ? *new_entries[name] : none, changes);
}

void compare(const std::string &place, const Json::Value &before, const Json::Value &after,
             std::vector<StateChange> &changes) {
    if (before == after) return;
    if (before.isObject() && after.isObject()) return compare_objects(place, before, after, changes);
    if (before.isArray() && after.isArray() && (has_named_entries(before) || has_named_entries(after)))
        return compare_lists(place, before, after, changes);
    changes.push_back({place, before, after});
}

}  // namespace

std::vector<StateChange> state_changes(const Json::Value &before, const Json::Value &after) {
    std::vector<StateChange> changes;
    compare("", before, after, changes);
    return changes;
}

}  // namespace tcsim
