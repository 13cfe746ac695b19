// The first deployment's part rows, for its two targets: one row per item
// revision of a known part type, filled from the master form by the groups
// of items each property belongs to.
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

// ---- part rows ----------------------------------------------------------------------

enum { NO_FIELD = -1 };

// The master-form properties of each group of items, in the order read, and
// the field each fills in the two targets' rows.
struct form_field {
    // A bit mask tested against the groups of the item's part type: one shared bit is enough for
    // the property to be read.
    unsigned groups;
    const char *property;
    bool is_date;
    // Passed along with the read as the text a failed call is reported with, so it has to name the
    // same property as this entry.
    const char *call_text;
    // Both columns index the row's field array of their own target. NO_FIELD marks a property that
    // target has no place for.
    int erp_field;
    int qz_field;
};

// A type that carries two groups collects the entries of both. BQ2_powder, with POWDER and
// FORMULA_POWDER, reads bq2_pflx and the four POWDER properties. A BQ2_materials item reads the
// six MATERIAL entries for the ERP row, but only bq2_sqr and bq2_sqsj for the QZ row, where the
// other four are NO_FIELD.
static const form_field form_fields[] = {
    {MATERIAL, "bq2_ckjg", false, " AOM_ask_value_string(formtags[0],\"bq2_ckjg\",&value)\n", ERP_PART_INDICATIVE_PRICE,
     NO_FIELD},
    {MATERIAL, "bq2_khth", false, " AOM_ask_value_string(formtags[0],\"bq2_khth\",&value)\n",
     ERP_PART_CUSTOMER_PART_NUMBER, NO_FIELD},
    {MATERIAL, "bq2_cpxh", false, " AOM_ask_value_string(formtags[0],\"bq2_cpxh\",&value)\n", ERP_PART_PART_MODEL,
     NO_FIELD},
    {MATERIAL, "bq2_xsfl", false, " AOM_ask_value_string(formtags[0],\"bq2_xsfl\",&value)\n",
     ERP_PART_SALE_CLASSIFICATION, NO_FIELD},
    {MATERIAL, "bq2_sqr", false, " AOM_ask_value_string(formtags[0],\"bq2_sqr\",&value)\n", ERP_PART_APPLICANT,
     QZ_PART_APPLICANT},
    {MATERIAL, "bq2_sqsj", true, " ifail = AOM_ask_value_date(formtags[0],\"bq2_sqsj\",&p)\n", ERP_PART_APPLICANT_DATE,
     QZ_PART_APPLICANT_DATE},
    {FORMULA_POWDER, "bq2_pflx", false, " AOM_ask_value_string(formtags[0],\"bq2_pflx\",&value)\n",
     ERP_PART_FORMULA_TYPE, QZ_PART_FORMULA_TYPE},
    {RAW_POWDER, "bq2_ylfl", false, " AOM_ask_value_string(formtags[0],\"bq2_ylfl\",&value)\n", ERP_PART_CLASSIFICATION,
     QZ_PART_CLASSIFICATION},
    {RAW_POWDER, "bq2_gg", false, " AOM_ask_value_string(formtags[0],\"bq2_gg\",&value)\n", ERP_PART_SPECIFICATION,
     QZ_PART_SPECIFICATION},
    {POWDER, "bq2_effective_date", true, " ifail = AOM_ask_value_date(formtags[0],\"bq2_effective_date\",&p)\n",
     ERP_PART_VALID_DATE, QZ_PART_VALID_DATE},
    {POWDER, "bq2_expiry_date", true, " ifail = AOM_ask_value_date(formtags[0],\"bq2_expiry_date\",&p)\n",
     ERP_PART_INVALID_DATE, QZ_PART_INVALID_DATE},
    {POWDER, "bq2_bzq", false, " AOM_ask_value_string(formtags[0],\"bq2_bzq\",&value)\n", ERP_PART_SHELF_LIFE,
     QZ_PART_SHELF_LIFE},
    {POWDER, "bq2_lpxtlx", false, " AOM_ask_value_string(formtags[0],\"bq2_lpxtlx\",&value)\n", ERP_PART_SOURCE,
     QZ_PART_SOURCE},
};

// What sets the two targets' part rows apart.
struct part_target {
    revision_rule revisions;
    // A pointer to member that picks which of form_field's two columns applies, so one table and
    // one loop serve both targets.
    int form_field::*form_column;
    // Positions in the target's own row. The initializers below are positional and these are all
    // plain ints, so a swapped pair would compile and fill the wrong columns.
    int part_number, part_name, revision, unit, part_type, status, originer, commit_time, batch_id, originer_sys;
};

// ITEMS_OF_ONE_REVISION makes fill_part_row drop the revisions of an item that has more than one.
static const part_target ERP_PARTS = {ITEMS_OF_ONE_REVISION, &form_field::erp_field, ERP_PART_PART_NAMBER,
                                      ERP_PART_PART_NAME,    ERP_PART_REVISION,      ERP_PART_STOCK_KEEPING_UNIT,
                                      ERP_PART_PART_TYPE,    ERP_PART_STATUS,        ERP_PART_ORIGINER,
                                      ERP_PART_COMMIT_TIME,  ERP_PART_BATCH_ID,      ERP_PART_ORIGINER_SYS};

// EVERY_ITEM lets a revision through however many its item has.
static const part_target QZ_PARTS = {EVERY_ITEM,          &form_field::qz_field, QZ_PART_PART_NAMBER,
                                     QZ_PART_PART_NAME,   QZ_PART_REVISION,      QZ_PART_STOCK_KEEPING_UNIT,
                                     QZ_PART_PART_TYPE,   QZ_PART_STATUS,        QZ_PART_ORIGINER,
                                     QZ_PART_COMMIT_TIME, QZ_PART_BATCH_ID,      QZ_PART_ORIGINER_SYS};

// Fields without a matching entry are left as they are, so the caller has to hand in a cleared
// row.
static void fill_form_fields(const part_target &target, unsigned groups, tag_t form, std::string *field) {
    for (const form_field &f : form_fields) {
        int column = f.*target.form_column;
        // NO_FIELD is -1 and must be skipped before the write below, which would otherwise land in
        // front of the array.
        if (!(f.groups & groups) || column == NO_FIELD) continue;
        // Either reader gives an empty string when the property holds nothing, and an unset date
        // comes back empty too.
        field[column] =
            f.is_date ? date_property(form, f.property, f.call_text) : text_property(form, f.property, f.call_text);
    }
}

// One revision's row; false when the revision is not sent.
static bool fill_part_row(const part_target &target, tag_t revision, std::string *field, const std::string &batch_id,
                          const std::string &run_time) {
    tag_t item = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(revision, &item);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_item_of_rev(rev_it->first, &item)\n");
    int rev_count = 0;
    tag_t *rev_tags = nullptr;
    // Only the count matters here; the array of tags is released straight after the call.
    ifail = ITEM_list_all_revs(item, &rev_count, &rev_tags);
    REPORT_ITK_FAILURE(ifail, " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n");
    if (rev_tags) MEM_free(rev_tags);
    if (target.revisions == ITEMS_OF_ONE_REVISION && rev_count > 1) return false;

    char item_id[ITEM_id_size_c + 1] = "";
    ifail = ITEM_ask_id(item, item_id);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_id(item, item_id)\n");
    char item_name[ITEM_name_size_c + 1] = "";
    ifail = ITEM_ask_name(item, item_name);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_name(item, item_name)\n");
    char item_type[ITEM_type_size_c + 1] = "";
    ifail = ITEM_ask_type(item, item_type);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_type(item,item_type)\n");
    // The lookup compares the whole type name with letter case. A type outside the table is
    // printed and gets no row.
    const part_type *type = find_part_type(item_type);
    if (!type) {
        std::printf("[%s]不属于物料类型\n", item_type);
        return false;
    }
    field[target.part_number] = item_id;
    field[target.part_name] = item_name;
    field[target.part_type] = type->label;

    char rev_id[ITEM_id_size_c + 1] = "";
    ifail = ITEM_ask_rev_id(revision, rev_id);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_rev_id(rev_it->first, rev_id)\n");
    field[target.revision] = rev_id;

    tag_t *formtags = nullptr;
    int formcount = master_forms(revision, &formtags,
                                 " AOM_ask_value_tags(rev_it->first,\"IMAN_master_form_rev\",&formcount,&formtags)\n");
    field[target.unit] = unit_symbol(item);
    field[target.originer] = current_user_id();
    // Only the first master form is read. With none, the row is still sent, its form fields empty.
    // The form tags may be freed only after this.
    if (formcount > 0) fill_form_fields(target, type->groups, formtags[0], field);
    if (formtags) MEM_free(formtags);

    field[target.commit_time] = run_time;
    field[target.originer_sys] = "PLM";
    field[target.batch_id] = batch_id;
    // The status updates select rows by their present STATUS, so a change to a new row must be
    // asked for with "0" as the old status.
    field[target.status] = "0";
    return true;
}

template <typename Row>
static void collect_part_rows(const part_target &target, const tag_set &revision_set, packed_rows<Row> &rows,
                              const std::string &batch_id, const std::string &run_time) {
    // One row serves the whole loop, so its strings can keep their storage between revisions.
    Row row;
    for (tag_t revision : revision_set) {
        // fill_part_row writes only the fields that apply to the item. Without the clearing, a
        // powder row following a material row would still show that material's applicant.
        for (std::string &f : row.field) f.clear();
        // A revision that is turned down adds nothing, so there can be fewer rows than revisions
        // in the set.
        if (fill_part_row(target, revision, row.field, batch_id, run_time)) rows.push_back(row);
    }
}

// Rows are added to those the caller already has; nothing here empties the collection first.
void collect_erp_part_rows(const tag_set &revision_set, packed_rows<erp_part_row> &rows, const std::string &batch_id,
                           const std::string &run_time) {
    collect_part_rows(ERP_PARTS, revision_set, rows, batch_id, run_time);
}

// Differs from the ERP collector only in its target record and row type, so a change to the shared
// template reaches both.
void collect_qz_part_rows(const tag_set &revision_set, packed_rows<qz_part_row> &rows, const std::string &batch_id,
                          const std::string &run_time) {
    collect_part_rows(QZ_PARTS, revision_set, rows, batch_id, run_time);
}
