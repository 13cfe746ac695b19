// Finding a revision's master form through its relation.
#include "master_form.h"

#include <tc/tc.h>
#include <tccore/grm.h>

#include "tc_log.h"

tag_t find_master_form(tag_t revision, const char *unit, int line) {
    tag_t master_form_rel_type = NULLTAG;
    int ifail = GRM_find_relation_type(TC_master_form_rtype, &master_form_rel_type);
    report_itk_failure(ifail, " GRM_find_relation_type( TC_master_form_rtype, &master_form_rel_type )\n", unit, line);
    // Without the relation type the list would hold the revision's objects
    // under every relation, and the first of them is no master form.
    if (ifail != ITK_ok) return NULLTAG;
    int form_count = 0;
    tag_t *form_list = nullptr;
    ifail = GRM_list_secondary_objects_only(revision, master_form_rel_type, &form_count, &form_list);
    report_itk_failure(
        ifail, " GRM_list_secondary_objects_only(itemrevision, master_form_rel_type, &form_count, &form_list )\n", unit,
        line);
    tag_t master_form = form_count > 0 ? form_list[0] : NULLTAG;
    if (form_list) MEM_free(form_list);
    return master_form;
}
