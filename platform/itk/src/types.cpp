// The type table: types with their parents and class names, the
// properties each declares, the types every site has, and the calls that
// ask an object's type and compare types.
#include <tccore/tctype.h>

#include "server.hpp"

namespace tcs {

// The name must match exactly, including case; an unknown one gives NULLTAG, which callers test
// for.
tag_t find_type(const std::string &name) {
    auto &types = server().types_by_name;
    auto it = types.find(name);
    return it == types.end() ? NULLTAG : it->second;
}

// Adds a type or redefines the one of that name. The parent has to be defined already: an unknown
// parent name gives NULLTAG, and the type then stands at the top of a tree of its own.
tag_t define_type(const std::string &name, const std::string &parent, const std::string &class_name) {
    tag_t parent_tag = parent.empty() ? NULLTAG : find_type(parent);
    TypeInfo info{name, parent_tag, class_name, {}};
    // The class name is the one given, else the parent's, else the type's own name. A type
    // "Report" below "Dataset" with no class name gets "Dataset"; without a parent it gets
    // "Report".
    if (info.class_name.empty() && parent_tag) info.class_name = find(parent_tag)->type_info->class_name;
    if (info.class_name.empty()) info.class_name = name;
    tag_t existing = find_type(name);
    if (existing) {
        // A redefined type keeps its tag, so objects and subtypes that refer to it follow the new
        // definition. Its information is replaced as a whole: properties declared earlier are gone
        // and have to be declared again.
        find(existing)->type_info = std::make_unique<TypeInfo>(info);
        return existing;
    }
    // A type is itself an object of type ImanType. While ImanType is first being defined this
    // lookup finds nothing, so that one object is made with NULLTAG as its type.
    tag_t tag = new_object(find_type("ImanType"), {});
    find(tag)->type_info = std::make_unique<TypeInfo>(info);
    server().types_by_name[name] = tag;
    return tag;
}

void declare_type_property(const std::string &type_name, const std::string &property, Kind kind, bool list) {
    Object *t = find(find_type(type_name));
    // An unknown type name is passed over without an error. Declaring a property twice adds a
    // second entry, as nothing looks for an earlier one.
    if (t && t->type_info) t->type_info->properties.emplace_back(property, Value{kind, list, {}});
}

// Starts at the type itself and climbs through the parents, so a type counts as its own ancestor:
// MSWord is a Dataset, a WorkspaceObject and a POM_object. The climb ends at a type without a
// parent, so no type may be placed below its own descendant.
bool type_is_a(tag_t type, const std::string &ancestor_name) {
    for (Object *t = find(type); t && t->type_info; t = find(t->type_info->parent))
        if (t->type_info->name == ancestor_name) return true;
    return false;
}

// The types every site has; a scenario adds its own below them.
void install_builtin_types() {
    // Each row holds name, parent and class name. The order matters: a parent must stand above its
    // children because define_type looks it up at once, and ImanType comes first because the types
    // after it are made as its objects. Name and class can differ, as in "User" with "POM_user".
    static const char *const builtin[][3] = {
        {"ImanType", "", "ImanType"},
        {"POM_object", "", "POM_object"},
        {"WorkspaceObject", "POM_object", "WorkspaceObject"},
        {"Item", "WorkspaceObject", "Item"},
        {"ItemRevision", "WorkspaceObject", "ItemRevision"},
        {"Form", "WorkspaceObject", "Form"},
        {"Item Master", "Form", "ItemMaster"},
        {"ItemRevision Master", "Form", "ItemVersionMaster"},
        {"PSBOMView", "WorkspaceObject", "PSBOMView"},
        {"PSBOMViewRevision", "WorkspaceObject", "PSBOMViewRevision"},
        {"Dataset", "WorkspaceObject", "Dataset"},
        {"MSWord", "Dataset", "Dataset"},
        {"MSWordX", "Dataset", "Dataset"},
        {"MSExcel", "Dataset", "Dataset"},
        {"MSExcelX", "Dataset", "Dataset"},
        {"PDF", "Dataset", "Dataset"},
        {"Text", "Dataset", "Dataset"},
        {"ImanFile", "POM_object", "ImanFile"},
        {"EPMJob", "WorkspaceObject", "EPMJob"},
        {"EPMTask", "WorkspaceObject", "EPMTask"},
        {"EPMReviewTask", "EPMTask", "EPMReviewTask"},
        {"EPMPerformSignoffTask", "EPMTask", "EPMPerformSignoffTask"},
        {"EPMDoTask", "EPMTask", "EPMDoTask"},
        {"Signoff", "WorkspaceObject", "Signoff"},
        {"Person", "POM_object", "Person"},
        {"User", "POM_object", "POM_user"},
        {"Group", "POM_object", "POM_group"},
        {"GroupMember", "POM_object", "GroupMember"},
        {"ImanRelation", "POM_object", "ImanRelation"},
        {"IMAN_master_form", "ImanRelation", "ImanRelation"},
        {"IMAN_specification", "ImanRelation", "ImanRelation"},
        {"IMAN_reference", "ImanRelation", "ImanRelation"},
        {"TC_Attaches", "ImanRelation", "ImanRelation"},
        {"PSBOMViewRevision_rel", "ImanRelation", "ImanRelation"},
        {"UnitOfMeasure", "POM_object", "UnitOfMeasure"},
        {"ReleaseStatus", "POM_object", "ReleaseStatus"},
        {"BOMWindow", "POM_object", "BOMWindow"},
        {"BOMLine", "POM_object", "BOMLine"},
        {"ImanProperty", "POM_object", "ImanProperty"},
        {"ImanQuery", "POM_object", "ImanQuery"},
        {"ClassificationClass", "POM_object", "ClassificationClass"},
        {"ClassificationObject", "POM_object", "ClassificationObject"},
    };
    for (auto &t : builtin) define_type(t[0], t[1], t[2]);
}

}  // namespace tcs

using namespace tcs;

extern "C" {

int TCTYPE_ask_object_type(tag_t object, tag_t *type) {
    *type = NULLTAG;
    TCS_ENTER("TCTYPE_ask_object_type", object);
    Object *o = find(object);
    if (!o) return fail(err::invalid_tag);
    *type = o->type;
    return ITK_ok;
}

int TCTYPE_ask_name(tag_t type, char name[TCTYPE_name_size_c + 1]) {
    name[0] = '\0';
    TCS_ENTER("TCTYPE_ask_name", type);
    Object *t = find(type);
    // Only an object that is a type has type_info. The tag of an ordinary object fails here; its
    // type has to be asked for first with TCTYPE_ask_object_type.
    if (!t || !t->type_info) return fail(err::invalid_tag);
    copy_name(name, TCTYPE_name_size_c, t->type_info->name);
    return ITK_ok;
}

int TCTYPE_ask_class_name(tag_t type, char class_name[TCTYPE_class_name_size_c + 1]) {
    class_name[0] = '\0';
    TCS_ENTER("TCTYPE_ask_class_name", type);
    Object *t = find(type);
    if (!t || !t->type_info) return fail(err::invalid_tag);
    copy_name(class_name, TCTYPE_class_name_size_c, t->type_info->class_name);
    return ITK_ok;
}

int TCTYPE_find_type(const char *type_name, const char *class_name, tag_t *type) {
    *type = NULLTAG;
    TCS_ENTER("TCTYPE_find_type", type_name, class_name);
    tag_t found = type_name ? find_type(type_name) : NULLTAG;
    // A null or empty class name accepts whatever class the type has. "MSWord" with "Dataset" is
    // found, while "MSWord" with "MSWord" gives NULLTAG, still with ITK_ok.
    if (found && class_name && *class_name && find(found)->type_info->class_name != class_name) found = NULLTAG;
    *type = found;
    return ITK_ok;
}

int TCTYPE_is_type_of(tag_t type, tag_t parent_type, logical *answer) {
    *answer = false;
    TCS_ENTER("TCTYPE_is_type_of", type, parent_type);
    Object *t = find(type);
    Object *p = find(parent_type);
    // Both tags must be types, or the call fails instead of answering false. A type compared with
    // itself answers true.
    if (!t || !t->type_info || !p || !p->type_info) return fail(err::invalid_tag);
    *answer = type_is_a(type, p->type_info->name);
    return ITK_ok;
}

}  // extern "C"
