// Relations between objects: those a scenario adds, and the calls that
// find a relation type and list an object's secondary objects.
#include <tccore/grm.h>

#include "server.hpp"

namespace tcs {

void add_relation(tag_t primary, const std::string &relation_type, tag_t secondary) {
    // The type name is looked up now, so the type must be defined before the relation is added.
    // Relating the same pair twice keeps two entries, and both are listed.
    server().relations[primary].push_back({primary, find_type(relation_type), secondary});
}

}  // namespace tcs

using namespace tcs;

extern "C" {

int GRM_find_relation_type(const char *name, tag_t *relation_type) {
    *relation_type = NULLTAG;
    TCS_ENTER("GRM_find_relation_type", name);
    tag_t type = name ? find_type(name) : NULLTAG;
    // A type outside the ImanRelation tree, such as "Item", fails just like an unknown name;
    // ImanRelation itself passes.
    if (!type || !type_is_a(type, "ImanRelation")) return fail(err::not_found, name ? name : "");
    *relation_type = type;
    return ITK_ok;
}

int GRM_list_secondary_objects_only(tag_t primary, tag_t relation_type, int *count, tag_t **secondaries) {
    *count = 0;
    *secondaries = nullptr;
    TCS_ENTER("GRM_list_secondary_objects_only", primary, relation_type);
    if (!find(primary)) return fail(err::invalid_tag);
    std::vector<tag_t> found;
    auto related = server().relations.find(primary);
    // The match is on the exact type: asking for ImanRelation does not list an IMAN_reference
    // relation, while NULLTAG takes all types. A primary without relations succeeds with count 0.
    if (related != server().relations.end())
        for (auto &r : related->second)
            if (relation_type == NULLTAG || r.relation_type == relation_type) found.push_back(r.secondary);
    *count = static_cast<int>(found.size());
    *secondaries = copy_tags(found);
    return ITK_ok;
}

}  // extern "C"
