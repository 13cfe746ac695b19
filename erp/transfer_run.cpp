/*
 * The ERP transfer runs of the two first deployments and the collectors
 * they rely on. A run logs on to the staging database, numbers itself,
 * sorts the workflow's targets into item revisions and BOM views, collects
 * BOM rows (whose walk adds every component revision) and part rows,
 * re-marks the rows the ERP side already holds for the same keys, inserts
 * the new ones and commits once. The six handlers differ only in what the
 * table at the head of the run says; the collectors only where a target is
 * named. The second deployment has rows of its own, composed partly from
 * lists of property names that the site keeps in preferences.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include <bom/bom.h>
#include <epm/epm.h>
#include <sa/sa.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/item.h>
#include <tccore/tctype.h>
#include <tccore/uom.h>

#include "class_code_map.h"
#include "class_test.h"
#include "erp_handlers.h"
#include "row_collectors.h"
#include "preferences.h"
#include "handler_args.h"
#include "oci_session.h"
#include "platform_time.h"
#include "staging_tables.h"
#include "tc_log.h"

static const char UNIT[] = "erp_send_items";

/* ---- what both collectors read ---------------------------------------------------- */

/* The text of a property; empty when it cannot be read or holds none. */
static std::string text_property(tag_t object, const char *property, const char *call_text) {
    char *value = nullptr;
    int ifail = AOM_ask_value_string(object, property, &value);
    REPORT_ITK_FAILURE(ifail, call_text);
    std::string text = value ? value : "";
    if (value) MEM_free(value);
    return text;
}

/* A form date as the staging tables take it, the month counted from 1. An
 * unset date is no date: written out it would read "0000-01-00 00:00:00",
 * which the date columns refuse and a text column would keep as if it were one. */
static std::string date_property(tag_t form, const char *property, const char *call_text) {
    date_t p{};
    int ifail = AOM_ask_value_date(form, property, &p);
    REPORT_ITK_FAILURE(ifail, call_text);
    if (ifail != ITK_ok || (p.year == 0 && p.month == 0 && p.day == 0 && p.hour == 0 && p.minute == 0 && p.second == 0))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month + 1, p.day, p.hour, p.minute,
                  p.second);
    return text;
}

/* The symbol of the item's unit of measure; empty when it has none. */
static std::string unit_symbol(tag_t item) {
    tag_t tag_value = NULLTAG;
    int ifail = ITEM_ask_unit_of_measure(item, &tag_value);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_unit_of_measure(item,&tag_value)\n");
    if (tag_value == NULLTAG) return {};
    char *value = nullptr;
    ifail = UOM_ask_symbol(tag_value, &value);
    REPORT_ITK_FAILURE(ifail, " UOM_ask_symbol(tag_value,&value)\n");
    std::string symbol = value ? value : "";
    if (value) MEM_free(value);
    return symbol;
}

/* The user id of whoever runs the workflow; empty when it cannot be asked. */
static std::string current_user_id() {
    tag_t tag_value = NULLTAG;
    int ifail = SA_ask_current_groupmember(&tag_value);
    REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_current_groupmember(&tag_value)\n");
    tag_t user_tag = NULLTAG;
    ifail = SA_ask_groupmember_user(tag_value, &user_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_groupmember_user(tag_value,&user_tag)\n");
    char user_id_temp[SA_user_size_c + 1] = "";
    ifail = SA_ask_user_identifier(user_tag, user_id_temp);
    REPORT_ITK_FAILURE(ifail, " ifail = SA_ask_user_identifier(user_tag,user_id_temp)\n");
    return user_id_temp;
}

/* The revision's master forms; the first, when there is one, is the one read. */
static int master_forms(tag_t revision, tag_t **forms, const char *call_text) {
    int count = 0;
    int ifail = AOM_ask_value_tags(revision, "IMAN_master_form_rev", &count, forms);
    REPORT_ITK_FAILURE(ifail, call_text);
    return count;
}

/* The items a part table knows: the type name compared whole, with letter
 * case; the label goes into PART_TYPE. */
enum item_group { MATERIAL = 1, POWDER = 2, FORMULA_POWDER = 4, RAW_POWDER = 8 };

struct part_type {
    const char *type;
    const char *label;
    unsigned groups;
};

static const part_type part_types[] = {
    {"BQ2_materials", "成品", MATERIAL},
    {"BQ2_auxiliary", "配套产品", MATERIAL},
    {"BQ2_powder", "配方粉", POWDER | FORMULA_POWDER},
    {"BQ2_rawpowder", "原材料粉", POWDER | RAW_POWDER},
};

static const part_type *find_part_type(const char *type) {
    for (const part_type &t : part_types)
        if (std::strcmp(t.type, type) == 0) return &t;
    return nullptr;
}

/* Whether an item with more than one revision is sent at all: the ERP side
 * takes an item at its first revision only. */
enum revision_rule { EVERY_ITEM, ITEMS_OF_ONE_REVISION };

/* ---- part rows ---------------------------------------------------------------------- */

enum { NO_FIELD = -1 };

/* The master-form properties of each group of items, in the order read, and
 * the field each fills in the two targets' rows. */
struct form_field {
    unsigned groups;
    const char *property;
    bool is_date;
    const char *call_text;
    int erp_field;
    int qz_field;
};

static const form_field form_fields[] = {
    {MATERIAL, "bq2_ckjg", false, " AOM_ask_value_string(formtags[0],\"bq2_ckjg\",&value)\n",
     ERP_PART_INDICATIVE_PRICE, NO_FIELD},
    {MATERIAL, "bq2_khth", false, " AOM_ask_value_string(formtags[0],\"bq2_khth\",&value)\n",
     ERP_PART_CUSTOMER_PART_NUMBER, NO_FIELD},
    {MATERIAL, "bq2_cpxh", false, " AOM_ask_value_string(formtags[0],\"bq2_cpxh\",&value)\n", ERP_PART_PART_MODEL,
     NO_FIELD},
    {MATERIAL, "bq2_xsfl", false, " AOM_ask_value_string(formtags[0],\"bq2_xsfl\",&value)\n",
     ERP_PART_SALE_CLASSIFICATION, NO_FIELD},
    {MATERIAL, "bq2_sqr", false, " AOM_ask_value_string(formtags[0],\"bq2_sqr\",&value)\n", ERP_PART_APPLICANT,
     QZ_PART_APPLICANT},
    {MATERIAL, "bq2_sqsj", true, " ifail = AOM_ask_value_date(formtags[0],\"bq2_sqsj\",&p)\n",
     ERP_PART_APPLICANT_DATE, QZ_PART_APPLICANT_DATE},
    {FORMULA_POWDER, "bq2_pflx", false, " AOM_ask_value_string(formtags[0],\"bq2_pflx\",&value)\n",
     ERP_PART_FORMULA_TYPE, QZ_PART_FORMULA_TYPE},
    {RAW_POWDER, "bq2_ylfl", false, " AOM_ask_value_string(formtags[0],\"bq2_ylfl\",&value)\n",
     ERP_PART_CLASSIFICATION, QZ_PART_CLASSIFICATION},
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

/* What sets the two targets' part rows apart. */
struct part_target {
    revision_rule revisions;
    int form_field::*form_column;
    int part_number, part_name, revision, unit, part_type, status, originer, commit_time, batch_id, originer_sys;
};

static const part_target ERP_PARTS = {
    ITEMS_OF_ONE_REVISION, &form_field::erp_field, ERP_PART_PART_NAMBER, ERP_PART_PART_NAME, ERP_PART_REVISION,
    ERP_PART_STOCK_KEEPING_UNIT, ERP_PART_PART_TYPE, ERP_PART_STATUS, ERP_PART_ORIGINER, ERP_PART_COMMIT_TIME,
    ERP_PART_BATCH_ID, ERP_PART_ORIGINER_SYS};

static const part_target QZ_PARTS = {
    EVERY_ITEM, &form_field::qz_field, QZ_PART_PART_NAMBER, QZ_PART_PART_NAME, QZ_PART_REVISION,
    QZ_PART_STOCK_KEEPING_UNIT, QZ_PART_PART_TYPE, QZ_PART_STATUS, QZ_PART_ORIGINER, QZ_PART_COMMIT_TIME,
    QZ_PART_BATCH_ID, QZ_PART_ORIGINER_SYS};

static void fill_form_fields(const part_target &target, unsigned groups, tag_t form, std::string *field) {
    for (const form_field &f : form_fields) {
        int column = f.*target.form_column;
        if (!(f.groups & groups) || column == NO_FIELD) continue;
        field[column] = f.is_date ? date_property(form, f.property, f.call_text)
                                  : text_property(form, f.property, f.call_text);
    }
}

/* One revision's row; false when the revision is not sent. */
static bool fill_part_row(const part_target &target, tag_t revision, std::string *field, const std::string &batch_id,
                          const std::string &run_time) {
    tag_t item = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(revision, &item);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_item_of_rev(rev_it->first, &item)\n");
    int rev_count = 0;
    tag_t *rev_tags = nullptr;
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
    int formcount = master_forms(
        revision, &formtags, " AOM_ask_value_tags(rev_it->first,\"IMAN_master_form_rev\",&formcount,&formtags)\n");
    field[target.unit] = unit_symbol(item);
    field[target.originer] = current_user_id();
    if (formcount > 0) fill_form_fields(target, type->groups, formtags[0], field);
    if (formtags) MEM_free(formtags);

    field[target.commit_time] = run_time;
    field[target.originer_sys] = "PLM";
    field[target.batch_id] = batch_id;
    field[target.status] = "0";
    return true;
}

template <typename Row>
static void collect_part_rows(const part_target &target, const tag_set &revision_set, std::deque<Row> &rows,
                              const std::string &batch_id, const std::string &run_time) {
    for (tag_t revision : revision_set) {
        Row row;
        if (fill_part_row(target, revision, row.field, batch_id, run_time)) rows.push_back(std::move(row));
    }
}

void collect_erp_part_rows(const tag_set &revision_set, std::deque<erp_part_row> &rows, const std::string &batch_id,
                           const std::string &run_time) {
    collect_part_rows(ERP_PARTS, revision_set, rows, batch_id, run_time);
}

void collect_qz_part_rows(const tag_set &revision_set, std::deque<qz_part_row> &rows, const std::string &batch_id,
                          const std::string &run_time) {
    collect_part_rows(QZ_PARTS, revision_set, rows, batch_id, run_time);
}

/* ---- BOM rows ------------------------------------------------------------------------ */

/* Only the second target's rows have a WASTAGE column. */
static void read_wastage(tag_t, erp_bom_row &) {}
static void read_wastage(tag_t child, qz_bom_row &row) {
    row.field[BOM_WASTAGE] =
        text_property(child, "wastage", " ifail = AOM_ask_value_string(child_tags[i],\"wastage\",&wastage)\n");
}

/* The component's unit, and for powders the validity dates of its master form. */
static void fill_component_fields(tag_t rev_tag, std::string *field) {
    tag_t item_tag = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(rev_tag, &item_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_item_of_rev(rev_tag,&item_tag)\n");
    char item_type[ITEM_type_size_c + 1] = "";
    ifail = ITEM_ask_type(item_tag, item_type);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_type(item_tag,item_type)\n");
    field[BOM_UNIT] = unit_symbol(item_tag);
    const part_type *type = find_part_type(item_type);
    if (!type || !(type->groups & POWDER)) return;
    tag_t *form_tags = nullptr;
    int form_count = master_forms(
        rev_tag, &form_tags, " ifail = AOM_ask_value_tags(rev_tag,\"IMAN_master_form_rev\",&form_count,&form_tags)\n");
    if (form_count > 0) {
        field[BOM_VALID_DATE] = date_property(
            form_tags[0], "bq2_effective_date", " ifail = AOM_ask_value_date(form_tags[0],\"bq2_effective_date\",&p)\n");
        field[BOM_INVALID_DATE] = date_property(
            form_tags[0], "bq2_expiry_date", " ifail = AOM_ask_value_date(form_tags[0],\"bq2_expiry_date\",&p)\n");
    }
    if (form_tags) MEM_free(form_tags);
}

/* A component's own structure is walked before its row is appended, so a
 * sub-assembly's lines come before the line that uses it; one used twice
 * is walked, and sent, twice. */
template <typename Row>
static void walk_bom_lines(tag_t bom_line, tag_set &revision_set, std::deque<Row> &rows,
                           const std::string &batch_id, const std::string &run_time) {
    std::string user_id = current_user_id();
    if (bom_line == NULLTAG) return;
    int child_count = 0;
    tag_t *child_tags = nullptr;
    int ifail = BOM_line_ask_all_child_lines(bom_line, &child_count, &child_tags);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n");
    std::string parent_number = text_property(
        bom_line, "bl_item_item_id", " ifail = AOM_ask_value_string(bom_line,\"bl_item_item_id\",&parent_id)\n");
    std::string parent_revision =
        text_property(bom_line, "bl_rev_item_revision_id",
                      " ifail = AOM_ask_value_string(bom_line,\"bl_rev_item_revision_id\",&parent_rev)\n");

    for (int i = 0; i < child_count; ++i) {
        Row row;
        std::string *field = row.field;
        field[BOM_PART_NUMBER] =
            text_property(child_tags[i], "bl_item_item_id",
                          " ifail = AOM_ask_value_string(child_tags[i],\"bl_item_item_id\",&item_id)\n");
        field[BOM_PART_REV] =
            text_property(child_tags[i], "bl_rev_item_revision_id",
                          " ifail = AOM_ask_value_string(child_tags[i],\"bl_rev_item_revision_id\",&rev_id)\n");
        field[BOM_QUANTITY] = text_property(child_tags[i], "bl_quantity",
                                            " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n");
        field[BOM_SEQ_NUMBER] =
            text_property(child_tags[i], "bl_sequence_no",
                          " ifail = AOM_ask_value_string(child_tags[i],\"bl_sequence_no\",&seq_no)\n");
        tag_t rev_tag = NULLTAG;
        ifail = AOM_ask_value_tag(child_tags[i], "bl_line_object", &rev_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(child_tags[i],\"bl_line_object\",&rev_tag)\n");
        read_wastage(child_tags[i], row);
        fill_component_fields(rev_tag, field);

        walk_bom_lines(child_tags[i], revision_set, rows, batch_id, run_time);

        field[BOM_P_NUMBER] = parent_number;
        field[BOM_P_REV] = parent_revision;
        field[BOM_STATUS] = "0";
        field[BOM_ORIGINER] = user_id;
        field[BOM_COMMIT_TIME] = run_time;
        field[BOM_BATCH_ID] = batch_id;
        field[BOM_ORIGINER_SYS] = "PLM";
        rows.push_back(std::move(row));
        revision_set.insert(rev_tag);
    }
    if (child_tags) MEM_free(child_tags);
}

void walk_erp_bom_lines(tag_t bom_line, tag_set &revision_set, std::deque<erp_bom_row> &rows,
                        const std::string &batch_id, const std::string &run_time) {
    walk_bom_lines(bom_line, revision_set, rows, batch_id, run_time);
}

void walk_qz_bom_lines(tag_t bom_line, tag_set &revision_set, std::deque<qz_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time) {
    walk_bom_lines(bom_line, revision_set, rows, batch_id, run_time);
}

static void walk_rows(tag_t top_line, tag_set &revision_set, std::deque<erp_bom_row> &rows,
                      const std::string &batch_id, const std::string &run_time) {
    walk_erp_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}
static void walk_rows(tag_t top_line, tag_set &revision_set, std::deque<qz_bom_row> &rows,
                      const std::string &batch_id, const std::string &run_time) {
    walk_qz_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}
static void walk_rows(tag_t top_line, tag_set &revision_set, std::deque<wv_bom_row> &rows,
                      const std::string &batch_id, const std::string &run_time) {
    walk_wv_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}

/* The top line the window shows for the BOM view, or NULLTAG when the view
 * sends nothing: no structure, no revision on top, or under the rule an
 * item with more than one revision. */
static tag_t top_line_to_send(revision_rule revisions, tag_t bom_window_tag, tag_t bom_view) {
    tag_t top_bom_line_tag = NULLTAG;
    int ifail = BOM_set_window_top_line_bvr(bom_window_tag, bom_view, &top_bom_line_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_set_window_top_line_bvr(bom_window_tag,bom_it->first,&top_bom_line_tag)\n");
    if (top_bom_line_tag == NULLTAG) return NULLTAG;
    tag_t rev_tag = NULLTAG;
    ifail = AOM_ask_value_tag(top_bom_line_tag, "bl_line_object", &rev_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(top_bom_line_tag,\"bl_line_object\",&rev_tag)\n");
    if (rev_tag == NULLTAG) return NULLTAG;
    tag_t item_tag = NULLTAG;
    ifail = ITEM_ask_item_of_rev(rev_tag, &item_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_item_of_rev(rev_tag,&item_tag)\n");
    int rev_count = 0;
    if (item_tag != NULLTAG) {
        tag_t *rev_all = nullptr;
        ifail = ITEM_list_all_revs(item_tag, &rev_count, &rev_all);
        REPORT_ITK_FAILURE(ifail, " ifail = ITEM_list_all_revs(item_tag,&rev_count,&rev_all)\n");
        if (rev_all) MEM_free(rev_all);
    }
    if (revisions == ITEMS_OF_ONE_REVISION && rev_count > 1) return NULLTAG;
    return top_bom_line_tag;
}

/* Whatever ends the work on a window, the window is closed before the next. */
template <typename Row>
static void collect_bom_rows(revision_rule revisions, const tag_set &bom_view_set, tag_set &revision_set,
                             std::deque<Row> &rows, const std::string &batch_id, const std::string &run_time) {
    for (tag_t bom_view : bom_view_set) {
        tag_t bom_window_tag = NULLTAG;
        int ifail = BOM_create_window(&bom_window_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = BOM_create_window(&bom_window_tag)\n");
        tag_t top_line = top_line_to_send(revisions, bom_window_tag, bom_view);
        if (top_line != NULLTAG) walk_rows(top_line, revision_set, rows, batch_id, run_time);
        ifail = BOM_close_window(bom_window_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = BOM_close_window(bom_window_tag)\n");
    }
}

void collect_erp_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, std::deque<erp_bom_row> &rows,
                          const std::string &batch_id, const std::string &run_time) {
    collect_bom_rows(ITEMS_OF_ONE_REVISION, bom_view_set, revision_set, rows, batch_id, run_time);
}

void collect_qz_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, std::deque<qz_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time) {
    collect_bom_rows(EVERY_ITEM, bom_view_set, revision_set, rows, batch_id, run_time);
}

/* ---- the second deployment's rows ------------------------------------------------------ */

/* The second deployment's material types, and which of its property lists
 * compose each one's PART_NAME and PART_SPEC. Raw materials take their
 * PART_SPEC from one form property. */
struct wv_part_type {
    const char *type;
    std::vector<std::string> wv_property_lists::*name_list;
    std::vector<std::string> wv_property_lists::*spec_list; /* null: the form's "wv3_YCLgg" */
};

static const wv_part_type wv_part_types[] = {
    {"WV3_YCL", &wv_property_lists::ycl_name, nullptr},
    {"WV3_CP", &wv_property_lists::cp_name, &wv_property_lists::cp_spec},
    {"WV3_BCP", &wv_property_lists::bcp_name, &wv_property_lists::bcp_spec},
};

/* Finished products all go to one ERP class. */
static const char FINISHED_PRODUCT_TYPE[] = "WV3_CP";
static const char FINISHED_PRODUCT_CLASS[] = "5";

static const wv_part_type *find_wv_part_type(const char *type) {
    for (const wv_part_type &t : wv_part_types)
        if (std::strcmp(t.type, type) == 0) return &t;
    return nullptr;
}

std::string compose_property_text(tag_t form, const std::vector<std::string> &properties, tag_t item) {
    std::string text;
    for (const std::string &property : properties) {
        tag_t object = property == "object_name" ? item : form;
        char *value = nullptr;
        int ifail = AOM_UIF_ask_value(object, property.c_str(), &value);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_UIF_ask_value(object,props[i],&value)\n");
        if (ifail == ITK_ok && value && value[0] != '\0') {
            text += '/';
            text += value;
        }
        if (value) MEM_free(value);
    }
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    return text;
}

/* "S" for ids of the first series, "P" for the second, "M" for the rest. */
static const char *part_source(const char *item_id) {
    if (std::strncmp(item_id, "1.05", 4) == 0) return "S";
    if (std::strncmp(item_id, "1.06", 4) == 0) return "P";
    return "M";
}

/* The user id of whoever owns the revision; empty when it cannot be asked. */
static std::string owning_user_id(tag_t revision) {
    tag_t user = NULLTAG;
    int ifail = AOM_ask_value_tag(revision, "owning_user", &user);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(rev_it->first,\"owning_user\",&user_tag)\n");
    if (user == NULLTAG) return {};
    return text_property(user, "user_id", " ifail = AOM_ask_value_string(user_tag,\"user_id\",&user_id)\n");
}

/* "Y" once one of the revision's release statuses says it is withdrawn. */
static const char *released_status(tag_t revision) {
    int count = 0;
    tag_t *statuses = nullptr;
    int ifail = AOM_ask_value_tags(revision, "release_status_list", &count, &statuses);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tags(rev_it->first,\"release_status_list\",&count,&statuses)\n");
    bool obsolete = false;
    for (int i = 0; i < count && !obsolete; ++i) {
        std::string name = text_property(statuses[i], "object_name",
                                         " ifail = AOM_ask_value_string(statuses[i],\"object_name\",&name)\n");
        obsolete = name == "Obsolete" || name == "废弃";
    }
    if (statuses) MEM_free(statuses);
    return obsolete ? "Y" : "N";
}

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

/* One revision's row; false when the revision is not sent. */
static bool fill_wv_part_row(tag_t revision, const class_code_map &class_codes, const wv_property_lists &lists,
                             std::string *field) {
    tag_t item = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(revision, &item);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_item_of_rev(rev_it->first, &item)\n");
    int rev_count = 0;
    tag_t *rev_tags = nullptr;
    ifail = ITEM_list_all_revs(item, &rev_count, &rev_tags);
    REPORT_ITK_FAILURE(ifail, " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n");
    if (rev_tags) MEM_free(rev_tags);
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
    int formcount = master_forms(
        revision, &formtags, " AOM_ask_value_tags(rev_it->first,\"IMAN_master_form_rev\",&formcount,&formtags)\n");

    field[WV_PART_UNIT] = unit_symbol(item);
    field[WV_PART_CREATER] = owning_user_id(revision);
    if (std::strcmp(item_type, FINISHED_PRODUCT_TYPE) == 0) {
        field[WV_PART_CLASS_CODE] = FINISHED_PRODUCT_CLASS;
    } else {
        field[WV_PART_CLASS_CODE] = lookup_class_code(class_codes, item_id);
        std::printf("分群码 %s \n", field[WV_PART_CLASS_CODE].c_str());
    }
    field[WV_PART_SOURCE] = part_source(item_id);
    field[WV_PART_CREATE_DATE] = date_property(
        revision, "creation_date", " ifail = AOM_ask_value_date(rev_it->first,\"creation_date\",&create_date)\n");
    field[WV_PART_ORIGINER] = current_user_id();
    field[WV_PART_RELEASED_STATUS] = released_status(revision);
    if (formcount > 0)
        fill_wv_form_fields(*type, formtags[0], item, lists, field);
    else
        field[WV_PART_PART_NAME] = item_name;
    if (formtags) MEM_free(formtags);
    return true;
}

void collect_wv_part_rows(const tag_set &revision_set, const class_code_map &class_codes,
                          std::deque<wv_part_row> &rows, const std::string &batch_id, const std::string &run_time,
                          const wv_property_lists &lists) {
    for (tag_t revision : revision_set) {
        wv_part_row row;
        if (!fill_wv_part_row(revision, class_codes, lists, row.field)) continue;
        row.field[WV_PART_STATUS] = "0";
        row.field[WV_PART_BATCH_ID] = batch_id;
        row.field[WV_PART_COMMIT_TIME] = run_time;
        row.field[WV_PART_IS_STANDARD] = "N";
        rows.push_back(std::move(row));
    }
}

/* The walk of the first deployment, with the few line properties this
 * table takes and its constant columns. */
void walk_wv_bom_lines(tag_t bom_line, tag_set &revision_set, std::deque<wv_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time) {
    std::string user_id = current_user_id();
    if (bom_line == NULLTAG) return;
    int child_count = 0;
    tag_t *child_tags = nullptr;
    int ifail = BOM_line_ask_all_child_lines(bom_line, &child_count, &child_tags);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n");
    std::string parent_number = text_property(
        bom_line, "bl_item_item_id", " ifail = AOM_ask_value_string(bom_line,\"bl_item_item_id\",&parent_id)\n");

    for (int i = 0; i < child_count; ++i) {
        wv_bom_row row;
        std::string *field = row.field;
        field[WV_BOM_PART_NUMBER] =
            text_property(child_tags[i], "bl_item_item_id",
                          " ifail = AOM_ask_value_string(child_tags[i],\"bl_item_item_id\",&item_id)\n");
        field[WV_BOM_QUANTITY] = text_property(
            child_tags[i], "bl_quantity", " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n");
        field[WV_BOM_SEQ_NUMBER] =
            text_property(child_tags[i], "bl_sequence_no",
                          " ifail = AOM_ask_value_string(child_tags[i],\"bl_sequence_no\",&seq_no)\n");
        tag_t rev_tag = NULLTAG;
        ifail = AOM_ask_value_tag(child_tags[i], "bl_line_object", &rev_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(child_tags[i],\"bl_line_object\",&rev_tag)\n");

        walk_wv_bom_lines(child_tags[i], revision_set, rows, batch_id, run_time);

        field[WV_BOM_P_NUMBER] = parent_number;
        field[WV_BOM_RELEASED_DATE] = run_time;
        field[WV_BOM_VALID_DATE] = run_time;
        field[WV_BOM_ASSEM_QUANTITY] = "1";
        field[WV_BOM_OTHERS] = "0";
        field[WV_BOM_ULLAGE] = "0";
        field[WV_BOM_JOB_NUMBER] = "0";
        field[WV_BOM_REPLACE_TYPE] = "2";
        field[WV_BOM_BATCH_ID] = batch_id;
        field[WV_BOM_ORIGINER] = user_id;
        field[WV_BOM_COMMIT_TIME] = run_time;
        field[WV_BOM_STATUS] = "0";
        rows.push_back(std::move(row));
        revision_set.insert(rev_tag);
    }
    if (child_tags) MEM_free(child_tags);
}

void collect_wv_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, std::deque<wv_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time) {
    collect_bom_rows(ITEMS_OF_ONE_REVISION, bom_view_set, revision_set, rows, batch_id, run_time);
}

/* ---- the run --------------------------------------------------------------------------- */

/* The errors a run stores for the workflow; the site's error definitions give their texts. */
enum {
    ERROR_LOGIN_VALUES = 919001, /* the login preference does not hold exactly three values */
    ERROR_LOGON = 919002,        /* the staging database refused the logon */
    ERROR_INSERT = 919011,       /* an insert failed: nothing of the run was sent */
    ERROR_COMMIT = 919012,       /* the commit failed: nothing of the run was sent */
};

/* Rows the ERP side has not taken yet ("0") become "4", rows it took ("2")
 * become "3", before the run's own rows for the same key arrive. */
static const struct {
    const char *to;
    const char *from;
} REMARKS[] = {{"4", "0"}, {"3", "2"}};

/* What one run holds between its steps. */
struct transfer_run {
    std::string batch_id;
    std::string run_time;
    tag_set revision_set;
    tag_set bom_view_set;
    class_code_map class_codes;
    wv_property_lists property_lists;
};

/* Where a target's rows go, and who collects them. */
template <typename BomRow, typename PartRow>
struct transfer_target {
    const char *bom_table;         /* receives the BOM rows */
    const char *bom_status_table;  /* holds the BOM rows that are re-marked */
    const staging_layout *bom_layout;
    int parent_field, component_field;
    void (*collect_boms)(transfer_run &run, std::deque<BomRow> &rows);
    const char *part_table;
    const staging_layout *part_layout;
    const part_key_columns *part_keys;
    int part_number_field, revision_field;
    void (*collect_parts)(const transfer_run &run, std::deque<PartRow> &rows);
};

static const transfer_target<erp_bom_row, erp_part_row> ERP_TARGET = {
    ERP_BOM_INFO_TABLE, ERP_BOM_TABLE, &erp_bom_layout, BOM_P_NUMBER, BOM_PART_NUMBER,
    [](transfer_run &run, std::deque<erp_bom_row> &rows) {
        collect_erp_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    ERP_PART_INFO_TABLE, &erp_part_layout, &first_part_keys, ERP_PART_PART_NAMBER, ERP_PART_REVISION,
    [](const transfer_run &run, std::deque<erp_part_row> &rows) {
        collect_erp_part_rows(run.revision_set, rows, run.batch_id, run.run_time);
    }};

static const transfer_target<qz_bom_row, qz_part_row> QZ_TARGET = {
    QZ_BOM_INFO_TABLE, QZ_BOM_TABLE, &qz_bom_layout, BOM_P_NUMBER, BOM_PART_NUMBER,
    [](transfer_run &run, std::deque<qz_bom_row> &rows) {
        collect_qz_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    QZ_PART_INFO_TABLE, &qz_part_layout, &first_part_keys, QZ_PART_PART_NAMBER, QZ_PART_REVISION,
    [](const transfer_run &run, std::deque<qz_part_row> &rows) {
        collect_qz_part_rows(run.revision_set, rows, run.batch_id, run.run_time);
    }};

/* The second deployment re-marks its BOM rows in the table it inserts them into. */
static const transfer_target<wv_bom_row, wv_part_row> WV_TARGET = {
    BOM_TABLE, BOM_TABLE, &wv_bom_layout, WV_BOM_P_NUMBER, WV_BOM_PART_NUMBER,
    [](transfer_run &run, std::deque<wv_bom_row> &rows) {
        collect_wv_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    PART_INFO_TABLE, &wv_part_layout, &wv_part_keys, WV_PART_PART_NUMBER, WV_PART_PART_REV,
    [](const transfer_run &run, std::deque<wv_part_row> &rows) {
        collect_wv_part_rows(run.revision_set, run.class_codes, rows, run.batch_id, run.run_time,
                             run.property_lists);
    }};

/* The property-list preferences of the second deployment, read in this
 * order right after its login preference. */
static const struct {
    const char *preference;
    std::vector<std::string> wv_property_lists::*list;
} PROPERTY_LIST_PREFERENCES[] = {
    {"Cust_ERP_PLM_CP_Name_Props", &wv_property_lists::cp_name},
    {"Cust_ERP_PLM_CP_GG_Props", &wv_property_lists::cp_spec},
    {"Cust_ERP_PLM_BCP_Name_Props", &wv_property_lists::bcp_name},
    {"Cust_ERP_PLM_BCP_GG_Props", &wv_property_lists::bcp_spec},
    {"Cust_ERP_PLM_YCL_NAME_Props", &wv_property_lists::ycl_name},
};

/* What sets the six handlers apart. A BOM handler sorts BOM views (or, in
 * the second deployment, BOM view revisions) out of the targets. The first
 * deployment's BOM handlers load the class-code map and only echo it; the
 * second deployment's handlers use it for their part rows. */
struct transfer_handler {
    const char *start_line;
    const char *end_line;
    const char *login_preference;
    bool reads_property_lists;
    bool (*is_bom_target)(const char *class_name); /* null: the handler sends no BOMs */
    bool loads_class_codes;
    operate_time_kind part_operate_time;
    /* Collects the rows and writes them; false when an insert failed. */
    bool (*send)(const transfer_handler &handler, transfer_run &run);
};

static bool send_to_erp(const transfer_handler &handler, transfer_run &run);
static bool send_to_qz(const transfer_handler &handler, transfer_run &run);
static bool send_to_wv(const transfer_handler &handler, transfer_run &run);

static const char LOGIN_PREFERENCE[] = "BQ2_ERP_DB_Login_Info";
static const char WV_LOGIN_PREFERENCE[] = "WV3_ERP_DB_Login_Info";

static const transfer_handler ERP_ITEMS = {"向ERP传递物料 执行开始\n", "wv_erp_send_items 执行结束\n",
                                           LOGIN_PREFERENCE, false, nullptr, false, OPERATE_TIME_AS_DATE,
                                           send_to_erp};
static const transfer_handler ERP_BOMS = {"wv_erp_send_boms 执行开始\n", "wv_erp_send_boms 执行结束\n",
                                          LOGIN_PREFERENCE, false, is_bom_view_class, true, OPERATE_TIME_AS_TEXT,
                                          send_to_erp};
static const transfer_handler QZ_ITEMS = {"向ERP传递物料 执行开始\n", "wv_erp_send_items 执行结束\n",
                                          LOGIN_PREFERENCE, false, nullptr, false, OPERATE_TIME_AS_DATE,
                                          send_to_qz};
static const transfer_handler QZ_BOMS = {"wv_erp_send_boms 执行开始\n", "wv_erp_send_boms 执行结束\n",
                                         LOGIN_PREFERENCE, false, is_bom_view_class, true, OPERATE_TIME_AS_TEXT,
                                         send_to_qz};
static const transfer_handler WV_ITEMS = {"wv_erp_send_items 执行开始\n", "wv_erp_send_items 执行结束\n",
                                          WV_LOGIN_PREFERENCE, true, nullptr, true, OPERATE_TIME_AS_DATE,
                                          send_to_wv};
static const transfer_handler WV_BOMS = {"wv_erp_send_boms 执行开始\n", "wv_erp_send_boms 执行结束\n",
                                         WV_LOGIN_PREFERENCE, true, is_bom_view_revision_class, true,
                                         OPERATE_TIME_AS_TEXT, send_to_wv};

/* Every argument's name is logged. A site may set "debug" to "true" or
 * "false"; nothing follows from either, nor from any other argument. */
static void read_arguments(const EPM_action_message_t &msg) {
    int ifail = EPM_setup_parser(msg.task);
    REPORT_ITK_FAILURE(ifail, " ifail = EPM_setup_parser(task_tag)\n");
    read_handler_arguments(msg, " ifail = ITK_ask_argument_named_value((const char*)arg, &flag, &value)\n", UNIT,
                           __LINE__, [](const char *name, const char *) { log_msg("\n flag:%s", name); });
}

/* The batch number is the sequence's next value; "000" when the query
 * failed, which has closed the session. */
static std::string take_batch_number() {
    std::string batch_id = "000";
    int columns = 0, rows = 0;
    char ***table = nullptr;
    if (next_batch_id(&columns, &rows, &table) != 0) return batch_id;
    log_file_msg("batch_id_sequence: %d row(s)", rows);
    for (char ***row = table; row && *row; ++row)
        if ((*row)[0]) batch_id = (*row)[0];
    oci_free_table(table);
    return batch_id;
}

/* Sorts the workflow's targets by the class names of their types and
 * returns the run status: that of the last class name asked, or of the
 * attachments when there is no target. A target whose class name cannot be
 * asked is sorted by the one asked before it. */
static int sort_targets(tag_t task_tag, const transfer_handler &handler, transfer_run &run) {
    log_msg("\n 获得流程目标...");
    tag_t rootTask_tag = NULLTAG;
    int ifail = EPM_ask_root_task(task_tag, &rootTask_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = EPM_ask_root_task(task_tag, &rootTask_tag)\n");
    int att_cnt = 0;
    tag_t *attachments = nullptr;
    ifail = EPM_ask_attachments(rootTask_tag, EPM_target_attachment, &att_cnt, &attachments);
    REPORT_ITK_FAILURE(ifail, " ifail = EPM_ask_attachments(rootTask_tag, EPM_target_attachment, &att_cnt, &attachments)\n");
    int run_status = ifail;

    char type_class[TCTYPE_class_name_size_c + 1] = "";
    for (int i = 0; i < att_cnt; ++i) {
        tag_t type_tag = NULLTAG;
        ifail = TCTYPE_ask_object_type(attachments[i], &type_tag);
        REPORT_ITK_FAILURE(ifail, " TCTYPE_ask_object_type(attachments[i], &type_tag)\n");
        char asked[TCTYPE_class_name_size_c + 1] = "";
        ifail = TCTYPE_ask_class_name(type_tag, asked);
        REPORT_ITK_FAILURE(ifail, " ifail = TCTYPE_ask_class_name(type_tag, type_class)\n");
        run_status = ifail;
        if (ifail == ITK_ok) std::memcpy(type_class, asked, sizeof type_class);
        log_msg("type_class : %s%s", type_class, handler.is_bom_target ? "\n" : "");
        if (is_item_revision_class(type_class))
            run.revision_set.insert(attachments[i]);
        else if (handler.is_bom_target && handler.is_bom_target(type_class))
            run.bom_view_set.insert(attachments[i]);
    }
    if (attachments) MEM_free(attachments);
    return run_status;
}

static std::string run_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    local_calendar_time(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

/* An insert that fails ends the run: the session is closed, which drops
 * every row of the run, and no further row is tried. */
static bool insert_failed(const char *table_name, const std::string &insert_sql) {
    oci_quit();
    log_msg("提示:插入%s表 失败, %s \n", table_name, insert_sql.c_str());
    EMH_store_error(EMH_severity_error, ERROR_INSERT);
    return false;
}

/* First pass: the earlier rows of every parent in the run are re-marked. */
template <typename Target, typename Row>
static void remark_parents(const Target &target, const std::deque<Row> &rows, const std::string &run_time) {
    const std::string update_sql = update_bom_status_statement(target.bom_status_table);
    for (const Row &row : rows)
        for (const auto &remark : REMARKS) {
            log_msg("\nupdateqrySQL: %s", update_sql.c_str());
            if (update_bom_status(target.bom_status_table, remark.to, run_time, row.field[target.parent_field],
                                  remark.from) != 0)
                oci_quit();
        }
}

/* Second pass: each line's rows still at "0" are marked "1", then the line
 * is inserted. An insert's text is the same for every row of a table, so it
 * is made once and logged for each. */
template <typename Target, typename Row>
static bool insert_bom_rows(const Target &target, const std::deque<Row> &rows, const std::string &run_time) {
    const std::string update_sql = update_bom_line_status_statement(target.bom_status_table);
    const std::string insert_sql = insert_statement(target.bom_table, *target.bom_layout);
    for (const Row &row : rows) {
        log_msg("\n  11qrySQL: %s", insert_sql.c_str());
        log_msg("\nupdateqrySQL: %s", update_sql.c_str());
        if (update_bom_line_status(target.bom_status_table, "1", run_time, row.field[target.parent_field], "0",
                                   row.field[target.component_field]) != 0)
            oci_quit();
        log_msg("222222222 \n");
        if (run_insert(insert_sql, *target.bom_layout, row.field) != 0)
            return insert_failed("BOM_TABLE", insert_sql);
        log_msg("提示:插入BOM_TABLE表 成功, %s \n", insert_sql.c_str());
    }
    return true;
}

template <typename Target, typename Row>
static bool insert_part_rows(const Target &target, const std::deque<Row> &rows, operate_time_kind operate_time,
                             const std::string &run_time) {
    const std::string insert_sql = insert_statement(target.part_table, *target.part_layout);
    for (const Row &row : rows) {
        log_msg("\nqrySQL: %s", insert_sql.c_str());
        for (const auto &remark : REMARKS)
            if (update_part_status(target.part_table, remark.to, run_time, row.field[target.part_number_field],
                                   row.field[target.revision_field], remark.from, operate_time,
                                   *target.part_keys) != 0)
                oci_quit();
        if (run_insert(insert_sql, *target.part_layout, row.field) != 0)
            return insert_failed("PART_INFO_TABLE", insert_sql);
    }
    return true;
}

/* BOM rows come first: their walk adds the components to the revisions
 * whose part rows follow. */
template <typename BomRow, typename PartRow>
static bool send_rows(const transfer_target<BomRow, PartRow> &target, const transfer_handler &handler,
                      transfer_run &run) {
    std::deque<BomRow> bom_rows;
    if (handler.is_bom_target) target.collect_boms(run, bom_rows);
    std::deque<PartRow> part_rows;
    target.collect_parts(run, part_rows);

    remark_parents(target, bom_rows, run.run_time);
    return insert_bom_rows(target, bom_rows, run.run_time) &&
           insert_part_rows(target, part_rows, handler.part_operate_time, run.run_time);
}

static bool send_to_erp(const transfer_handler &handler, transfer_run &run) { return send_rows(ERP_TARGET, handler, run); }
static bool send_to_qz(const transfer_handler &handler, transfer_run &run) { return send_rows(QZ_TARGET, handler, run); }
static bool send_to_wv(const transfer_handler &handler, transfer_run &run) { return send_rows(WV_TARGET, handler, run); }

static int run_transfer(EPM_action_message_t msg, const transfer_handler &handler) {
    log_msg(BANNER_LINE);
    log_msg("%s", handler.start_line);
    log_msg(BANNER_LINE);

    transfer_run run;
    std::vector<std::string> login;
    read_site_preference(handler.login_preference, login);
    if (handler.reads_property_lists)
        for (const auto &p : PROPERTY_LIST_PREFERENCES) read_site_preference(p.preference, run.property_lists.*p.list);
    if (login.size() != 3) {
        EMH_store_error_s1(EMH_severity_information, ERROR_LOGIN_VALUES, handler.login_preference);
        return ERROR_LOGIN_VALUES;
    }
    if (oci_connect(login[0].c_str(), login[1].c_str(), login[2].c_str()) != 0) {
        log_msg("提示:中间数据表访问失败\n");
        EMH_store_error_s1(EMH_severity_information, ERROR_LOGON, "中间数据表访问失败");
        return ERROR_LOGON;
    }
    /* Without a task there is nothing to send, but the session is still the run's to close. */
    if (msg.task == NULLTAG) {
        oci_quit();
        return ITK_ok;
    }
    read_arguments(msg);

    if (handler.loads_class_codes) load_class_code_map(run.class_codes);

    run.batch_id = take_batch_number();
    int status = sort_targets(msg.task, handler, run);
    run.run_time = run_time_now();

    if (!handler.send(handler, run)) {
        oci_quit();
        return ERROR_INSERT;
    }
    /* A commit that fails has sent nothing: the workflow must not go on as if it had. */
    if (commit_transaction() != 0) {
        oci_quit();
        EMH_store_error(EMH_severity_error, ERROR_COMMIT);
        status = ERROR_COMMIT;
    }
    oci_quit();
    log_msg(BANNER_LINE);
    log_msg("%s", handler.end_line);
    log_msg(BANNER_LINE);
    if (status != ITK_ok) oci_quit();
    return status;
}

int erp_send_items_handler(EPM_action_message_t message) { return run_transfer(message, ERP_ITEMS); }
int erp_send_boms_handler(EPM_action_message_t message) { return run_transfer(message, ERP_BOMS); }
int qz_send_items_handler(EPM_action_message_t message) { return run_transfer(message, QZ_ITEMS); }
int qz_send_boms_handler(EPM_action_message_t message) { return run_transfer(message, QZ_BOMS); }

int wv_send_items_handler(EPM_action_message_t message) { return run_transfer(message, WV_ITEMS); }
int wv_send_boms_handler(EPM_action_message_t message) { return run_transfer(message, WV_BOMS); }
