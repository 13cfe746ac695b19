// The second deployment's part rows: its three material types, their
// PART_NAME and PART_SPEC texts composed from the site's property lists,
// and the class codes of the map.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <bom/bom.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/item.h>

#include "class_code_map.h"
#include "row_collectors.h"
#include "staging_tables.h"
#include "tc_log.h"
#include "transfer.h"

// The transfer's reports all carry the unit the sites know them by.
static const char UNIT[] = "erp_send_items";

using namespace erp_transfer;

// ---- the second deployment's rows ------------------------------------------------------

// The second deployment's material types, and which of its property lists
// compose each one's PART_NAME and PART_SPEC. Raw materials take their
// PART_SPEC from one form property.
struct wv_part_type {
    // Compared with strcmp, so letter case counts and a longer name with the same start does not
    // match.
    const char *type;
    std::vector<std::string> wv_property_lists::*name_list;
    std::vector<std::string> wv_property_lists::*spec_list;  // null: the form's "wv3_YCLgg"
};

// A type missing from this table is not sent at all, since fill_wv_part_row drops the revision
// when the lookup gives null.
static const wv_part_type wv_part_types[] = {
    {"WV3_YCL", &wv_property_lists::ycl_name, nullptr},
    {"WV3_CP", &wv_property_lists::cp_name, &wv_property_lists::cp_spec},
    {"WV3_BCP", &wv_property_lists::bcp_name, &wv_property_lists::bcp_spec},
};

// Finished products all go to one ERP class.
static const char FINISHED_PRODUCT_TYPE[] = "WV3_CP";
static const char FINISHED_PRODUCT_CLASS[] = "5";

// The result points into the static table, so it stays valid and must not be freed.
static const wv_part_type *find_wv_part_type(const char *type) {
    for (const wv_part_type &t : wv_part_types)
        if (std::strcmp(t.type, type) == 0) return &t;
    return nullptr;
}

// Joins the non-empty values with slashes, in the order of the list. Values "A", "" and "B" build
// "/A/B", which is returned as "A/B"; an empty list, or one whose values are all empty, gives an
// empty text.
std::string compose_property_text(tag_t form, const std::vector<std::string> &properties, tag_t item) {
    std::string text;
    for (const std::string &property : properties) {
        // The name "object_name" is read from the item, every other property from the form, so a
        // site's list can mix the two.
        tag_t object = property == "object_name" ? item : form;
        char *value = nullptr;
        int ifail = AOM_UIF_ask_value(object, property.c_str(), &value);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_UIF_ask_value(object,props[i],&value)\n");
        // A failed or empty value adds no slash either, so no gap shows where a property is
        // missing.
        if (ifail == ITK_ok && value && value[0] != '\0') {
            text += '/';
            text += value;
        }
        if (value) MEM_free(value);
    }
    // Each value was added behind a slash, so a non-empty text starts with one; only that first
    // character goes, and slashes inside the values stay.
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    return text;
}

// "S" for ids of the first series, "P" for the second, "M" for the rest.
static const char *part_source(const char *item_id) {
    // Only the first four characters count: "1.0512" gives "S", "1.0612" gives "P", and "1.15"
    // falls through to "M".
    if (std::strncmp(item_id, "1.05", 4) == 0) return "S";
    if (std::strncmp(item_id, "1.06", 4) == 0) return "P";
    return "M";
}

// The user id of whoever owns the revision; empty when it cannot be asked.
static std::string owning_user_id(tag_t revision) {
    // Starts as NULLTAG so that a revision without an owner, as well as a failed query that sets
    // nothing, ends in the empty result below.
    tag_t user = NULLTAG;
    int ifail = AOM_ask_value_tag(revision, "owning_user", &user);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(rev_it->first,\"owning_user\",&user_tag)\n");
    if (user == NULLTAG) return {};
    return text_property(user, "user_id", " ifail = AOM_ask_value_string(user_tag,\"user_id\",&user_id)\n");
}

// "Y" once one of the revision's release statuses says it is withdrawn.
static const char *released_status(tag_t revision) {
    int count = 0;
    tag_t *statuses = nullptr;
    int ifail = AOM_ask_value_tags(revision, "release_status_list", &count, &statuses);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tags(rev_it->first,\"release_status_list\",&count,&statuses)\n");
    bool obsolete = false;
    // Stops at the first match, so one such status among several is enough; a revision with no
    // status at all gives "N".
    for (int i = 0; i < count && !obsolete; ++i) {
        std::string name = text_property(statuses[i], "object_name",
                                         " ifail = AOM_ask_value_string(statuses[i],\"object_name\",&name)\n");
        // The whole name is compared, in either language; a name that merely contains one of these
        // words does not count.
        obsolete = name == "Obsolete" || name == "废弃";
    }
    if (statuses) MEM_free(statuses);
    return obsolete ? "Y" : "N";
}

// Called only when the revision has a master form. The type decides which lists compose the texts,
// and the item is passed along for "object_name".
static void fill_wv_form_fields(const wv_part_type &type, tag_t form, tag_t item, const wv_property_lists &lists,
                                std::string *field) {
    field[WV_PART_PROJ_CODE] =
        text_property(form, "wv3_xmdh", " AOM_ask_value_string(formtags[0],\"wv3_xmdh\",&value)\n");
    field[WV_PART_CUSTOMER_PART_NUMBER] =
        text_property(form, "wv3_khljh", " AOM_ask_value_string(formtags[0],\"wv3_khljh\",&value)\n");
    field[WV_PART_PART_NAME] = compose_property_text(form, lists.*type.name_list, item);
    field[WV_PART_PART_SPEC] =
        type.spec_list ? compose_property_text(form, lists.*type.spec_list, item)
                       : text_property(form, "wv3_YCLgg", " AOM_ask_value_string(formtags[0],\"wv3_YCLgg\",&value)\n");
}

// One revision's row; false when the revision is not sent.
static bool fill_wv_part_row(tag_t revision, const class_code_map &class_codes, const wv_property_lists &lists,
                             std::string *field) {
    tag_t item = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(revision, &item);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_item_of_rev(rev_it->first, &item)\n");
    int rev_count = 0;
    tag_t *rev_tags = nullptr;
    // Only the count is wanted, so the array is freed at once, before any early return.
    ifail = ITEM_list_all_revs(item, &rev_count, &rev_tags);
    REPORT_ITK_FAILURE(ifail, " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n");
    if (rev_tags) MEM_free(rev_tags);
    // Counts all revisions of the item, not just those among the targets: an item with revisions A
    // and B is skipped even when only B was sent.
    if (rev_count > 1) return false;

    char item_id[ITEM_id_size_c + 1] = "";
    ifail = ITEM_ask_id(item, item_id);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_id(item, item_id)\n");
    char item_name[ITEM_name_size_c + 1] = "";
    ifail = ITEM_ask_name(item, item_name);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_name(item, item_name)\n");
    char item_type[ITEM_type_size_c + 1] = "";
    ifail = ITEM_ask_type(item, item_type);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_type(item,item_type)\n");
    // Both reasons for skipping are settled before the first field is written, so a skipped
    // revision leaves the row empty.
    const wv_part_type *type = find_wv_part_type(item_type);
    if (!type) {
        std::printf("[%s]不属于物料类型\n", item_type);
        return false;
    }
    field[WV_PART_PART_NUMBER] = item_id;

    char rev_id[ITEM_id_size_c + 1] = "";
    ifail = ITEM_ask_rev_id(revision, rev_id);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_rev_id(rev_it->first, rev_id)\n");
    field[WV_PART_PART_REV] = rev_id;
    tag_t *formtags = nullptr;
    int formcount = master_forms(revision, &formtags,
                                 " AOM_ask_value_tags(rev_it->first,\"IMAN_master_form_rev\",&formcount,&formtags)\n");

    field[WV_PART_UNIT] = unit_symbol(item);
    field[WV_PART_CREATER] = owning_user_id(revision);
    // Finished products bypass the map, so an entry there for such an item has no effect on its
    // row.
    if (std::strcmp(item_type, FINISHED_PRODUCT_TYPE) == 0) {
        field[WV_PART_CLASS_CODE] = FINISHED_PRODUCT_CLASS;
    } else {
        field[WV_PART_CLASS_CODE] = lookup_class_code(class_codes, item_id);
        std::printf("分群码 %s \n", field[WV_PART_CLASS_CODE].c_str());
    }
    field[WV_PART_SOURCE] = part_source(item_id);
    field[WV_PART_CREATE_DATE] = date_property(
        revision, "creation_date", " ifail = AOM_ask_value_date(rev_it->first,\"creation_date\",&create_date)\n");
    // Taken from the session's user, unlike WV_PART_CREATER above, which is the owner of the
    // revision; the two can differ in one row.
    field[WV_PART_ORIGINER] = current_user_id();
    field[WV_PART_RELEASED_STATUS] = released_status(revision);
    // Without a form the item's own name stands in for the composed one, while project code,
    // customer part number and spec stay empty.
    if (formcount > 0)
        fill_wv_form_fields(*type, formtags[0], item, lists, field);
    else
        field[WV_PART_PART_NAME] = item_name;
    // The tags in the array are used up to this point, so it can be freed only after the form
    // fields are filled.
    if (formtags) MEM_free(formtags);
    return true;
}

// Appends one row for each revision that qualifies and leaves rows already present in place. The
// class codes and property lists must be loaded beforehand, as they are only read here.
void collect_wv_part_rows(const tag_set &revision_set, const class_code_map &class_codes,
                          packed_rows<wv_part_row> &rows, const std::string &batch_id, const std::string &run_time,
                          const wv_property_lists &lists) {
    wv_part_row row;
    for (tag_t revision : revision_set) {
        // The one row is reused for all revisions. Without clearing, a revision lacking a form
        // would carry the previous one's project code and spec into its own row.
        for (std::string &f : row.field) f.clear();
        if (!fill_wv_part_row(revision, class_codes, lists, row.field)) continue;
        // "0" marks a row the ERP side has not taken yet; a later run sending the same part number
        // and revision turns it into "4" before inserting its own.
        row.field[WV_PART_STATUS] = "0";
        row.field[WV_PART_BATCH_ID] = batch_id;
        row.field[WV_PART_COMMIT_TIME] = run_time;
        row.field[WV_PART_IS_STANDARD] = "N";
        rows.push_back(row);
    }
}
