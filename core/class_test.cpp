/*
 * The class-name test, written once for every handler that sorts targets.
 */
#include "class_test.h"

#include <cstring>
#include <initializer_list>

bool is_item_revision_class(const char *class_name) {
    if (!std::strstr(class_name, "Revision") && !std::strstr(class_name, "revision")) return false;
    for (const char *excluded : {"Master", "master", "BOM", "bom", "Bom"})
        if (std::strstr(class_name, excluded)) return false;
    return true;
}
