// The class-name test, written once for every handler that sorts targets.
#include "class_test.h"

#include <cstring>
#include <initializer_list>

// The search is case-sensitive and finds a part anywhere in the name, so "REVISION" matches
// neither listed spelling. class_name must not be null, because strstr reads it.
static bool contains_any(const char *class_name, std::initializer_list<const char *> parts) {
    for (const char *part : parts)
        if (std::strstr(class_name, part)) return true;
    return false;
}

bool is_item_revision_class(const char *class_name) {
    return contains_any(class_name, {"Revision", "revision"}) &&
           !contains_any(class_name, {"Master", "master", "BOM", "bom", "Bom"});
}

bool is_bom_view_class(const char *class_name) {
    return contains_any(class_name, {"BOM", "bom", "Bom"}) &&
           !contains_any(class_name, {"Revision", "revision", "Master", "master"});
}

// "PSBOMViewRevision" passes here, while is_item_revision_class() rejects it for its "BOM"; no
// name satisfies both.
bool is_bom_view_revision_class(const char *class_name) {
    return contains_any(class_name, {"BOM", "bom", "Bom"}) && contains_any(class_name, {"Revision", "revision"}) &&
           !contains_any(class_name, {"Master", "master"});
}
