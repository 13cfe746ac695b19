// The type test of the BOM-save report: is an object of the named type or
// of a type below it. Its reports carry this unit's name, which the site
// knows them by.
#include <cstdio>

#include <tc/tc.h>
#include <tccore/tctype.h>

#include "dn_extensions.h"
#include "tc_log.h"

static const char UNIT[] = "talvik_util";

bool is_type_or_subtype(tag_t object, const char *type_name) {
    std::printf("判断是否是%s及其子类\n", type_name);
    tag_t object_type = NULLTAG;
    int ifail = TCTYPE_ask_object_type(object, &object_type);
    REPORT_ITK_FAILURE(ifail, " ifail = TCTYPE_ask_object_type(object, &object_type)\n");

    tag_t named_type = NULLTAG;
    ifail = TCTYPE_find_type(type_name, "", &named_type);
    REPORT_ITK_FAILURE(ifail, " ifail = TCTYPE_find_type(type_name, \"\", &named_type)\n");
    if (named_type == NULLTAG) {
        std::printf("没有找到%s类\n", type_name);
        return false;
    }
    std::printf("找到%s类\n", type_name);

    logical answer = false;
    ifail = TCTYPE_is_type_of(object_type, named_type, &answer);
    REPORT_ITK_FAILURE(ifail, " ifail = TCTYPE_is_type_of(object_type, named_type, &answer)\n");
    if (ifail == ITK_ok && answer) {
        std::printf("是%s类及其子类\n", type_name);
        return true;
    }
    std::printf("不是%s类及其子类\n", type_name);
    return false;
}
