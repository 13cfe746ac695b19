// The BOM walks of the three layouts: the structure below each BOM view (or
// BOM view revision) is walked in a window of its own, one row per
// parent-component line, and every component revision is added to the
// revisions whose part rows follow.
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

// ---- BOM rows ------------------------------------------------------------------------

// Only the second target's rows have a WASTAGE column.
static void read_wastage(tag_t, erp_bom_row &) {}
// Turns a set of BOM views into transfer rows by a depth-first walk. Each collect function picks a
// revision rule and a row type for collect_bom_rows, which asks top_line_to_send for a starting
// line and lets the walk_rows overloads choose the walk for that row type. Two layouts share the
// template walk_bom_lines and differ there only in read_wastage; the third has a walk of its own.
// The walks append to the caller's `rows` and `revision_set`, so results add up over all views,
// and a failed platform call is reported without stopping the walk.
static void read_wastage(tag_t child, qz_bom_row &row) {
    read_text_property(child, "wastage", " ifail = AOM_ask_value_string(child_tags[i],\"wastage\",&wastage)\n",
                       row.field[BOM_WASTAGE]);
}

// The component's unit, and for powders the validity dates of its master form.
static void fill_component_fields(tag_t rev_tag, std::string *field) {
    tag_t item_tag = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(rev_tag, &item_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_item_of_rev(rev_tag,&item_tag)\n");
    char item_type[ITEM_type_size_c + 1] = "";
    ifail = ITEM_ask_type(item_tag, item_type);
    REPORT_ITK_FAILURE(ifail, " ifail = ITEM_ask_type(item_tag,item_type)\n");
    field[BOM_UNIT] = unit_symbol(item_tag);
    const part_type *type = find_part_type(item_type);
    // `groups` is a set of bits, so a type can belong to several groups. An unknown type, or one
    // without the POWDER bit, keeps only its unit and leaves both dates empty.
    if (!type || !(type->groups & POWDER)) return;
    tag_t *form_tags = nullptr;
    int form_count = master_forms(
        rev_tag, &form_tags, " ifail = AOM_ask_value_tags(rev_tag,\"IMAN_master_form_rev\",&form_count,&form_tags)\n");
    // Only the first form is read, even when the revision has several.
    if (form_count > 0) {
        read_date_property(form_tags[0], "bq2_effective_date",
                           " ifail = AOM_ask_value_date(form_tags[0],\"bq2_effective_date\",&p)\n",
                           field[BOM_VALID_DATE]);
        read_date_property(form_tags[0], "bq2_expiry_date",
                           " ifail = AOM_ask_value_date(form_tags[0],\"bq2_expiry_date\",&p)\n",
                           field[BOM_INVALID_DATE]);
    }
    if (form_tags) MEM_free(form_tags);
}

// A component's own structure is walked before its row is appended, so a
// sub-assembly's lines come before the line that uses it; one used twice
// is walked, and sent, twice.
template <typename Row>
static void walk_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<Row> &rows, const std::string &batch_id,
                           const std::string &run_time) {
    std::string user_id = current_user_id();
    if (bom_line == NULLTAG) return;
    int child_count = 0;
    tag_t *child_tags = nullptr;
    int ifail = BOM_line_ask_all_child_lines(bom_line, &child_count, &child_tags);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n");
    // The parent's number and revision are the same for all lines of this level, so they are read
    // once here and copied into each row below.
    std::string parent_number = text_property(
        bom_line, "bl_item_item_id", " ifail = AOM_ask_value_string(bom_line,\"bl_item_item_id\",&parent_id)\n");
    std::string parent_revision =
        text_property(bom_line, "bl_rev_item_revision_id",
                      " ifail = AOM_ask_value_string(bom_line,\"bl_rev_item_revision_id\",&parent_rev)\n");

    // One record for the lines of this level, its texts' room kept from one
    // line to the next.
    Row row;
    for (int i = 0; i < child_count; ++i) {
        // The record is shared by all lines of the level. Without this, a component that is no
        // powder would carry the validity dates of a powder handled before it.
        for (std::string &f : row.field) f.clear();
        std::string *field = row.field;
        read_text_property(child_tags[i], "bl_item_item_id",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_item_item_id\",&item_id)\n",
                           field[BOM_PART_NUMBER]);
        read_text_property(child_tags[i], "bl_rev_item_revision_id",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_rev_item_revision_id\",&rev_id)\n",
                           field[BOM_PART_REV]);
        read_text_property(child_tags[i], "bl_quantity",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n",
                           field[BOM_QUANTITY]);
        read_text_property(child_tags[i], "bl_sequence_no",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_sequence_no\",&seq_no)\n",
                           field[BOM_SEQ_NUMBER]);
        // The line tag stands for a place in the structure; the revision behind it is what the
        // unit, the dates and `revision_set` need.
        tag_t rev_tag = NULLTAG;
        ifail = AOM_ask_value_tag(child_tags[i], "bl_line_object", &rev_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(child_tags[i],\"bl_line_object\",&rev_tag)\n");
        read_wastage(child_tags[i], row);
        fill_component_fields(rev_tag, field);

        // The recursion fills a `row` of its own, so the half-filled record here survives it. For
        // A with the children B and D, where B contains C, the rows come out as B-C, A-B, A-D. A
        // line without children ends the descent, as its loop runs zero times.
        walk_bom_lines(child_tags[i], revision_set, rows, batch_id, run_time);

        // These columns do not depend on the component; the batch id and run time are passed down
        // unchanged, so the rows of one run share them.
        field[BOM_P_NUMBER] = parent_number;
        field[BOM_P_REV] = parent_revision;
        field[BOM_STATUS] = "0";
        field[BOM_ORIGINER] = user_id;
        field[BOM_COMMIT_TIME] = run_time;
        field[BOM_BATCH_ID] = batch_id;
        field[BOM_ORIGINER_SYS] = "PLM";
        rows.push_back(row);
        revision_set.insert(rev_tag);
    }
    // Freed only after the loop, since each pass, including its recursion, still reads from this
    // array.
    if (child_tags) MEM_free(child_tags);
}

// The template is static to this unit; this function and the next give it a plain name with a
// fixed row type.
void walk_erp_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<erp_bom_row> &rows,
                        const std::string &batch_id, const std::string &run_time) {
    walk_bom_lines(bom_line, revision_set, rows, batch_id, run_time);
}

void walk_qz_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<qz_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time) {
    walk_bom_lines(bom_line, revision_set, rows, batch_id, run_time);
}

// The three overloads let collect_bom_rows stay one template: the type of `rows` selects the walk
// at compile time. They stand before the template so that ordinary name lookup finds them there. A
// new row type needs its own overload.
static void walk_rows(tag_t top_line, tag_set &revision_set, packed_rows<erp_bom_row> &rows,
                      const std::string &batch_id, const std::string &run_time) {
    walk_erp_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}
static void walk_rows(tag_t top_line, tag_set &revision_set, packed_rows<qz_bom_row> &rows, const std::string &batch_id,
                      const std::string &run_time) {
    walk_qz_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}
// Leads to the separate walk further down, because this layout has its own column indexes and
// fills fewer of them from the BOM line.
static void walk_rows(tag_t top_line, tag_set &revision_set, packed_rows<wv_bom_row> &rows, const std::string &batch_id,
                      const std::string &run_time) {
    walk_wv_bom_lines(top_line, revision_set, rows, batch_id, run_time);
}

// The top line the window shows for the BOM view, or NULLTAG when the view
// sends nothing: no structure, no revision on top, or under the rule an
// item with more than one revision.
static tag_t top_line_to_send(revision_rule revisions, tag_t bom_window_tag, tag_t bom_view) {
    tag_t top_bom_line_tag = NULLTAG;
    // The top line belongs to the window passed in, so the caller must keep that window open for
    // as long as it uses the result.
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
    // Stays 0 when the revision's item cannot be found, and the rule below then lets the view
    // through.
    int rev_count = 0;
    if (item_tag != NULLTAG) {
        // Only the number of revisions matters here, so the list is freed at once.
        tag_t *rev_all = nullptr;
        ifail = ITEM_list_all_revs(item_tag, &rev_count, &rev_all);
        REPORT_ITK_FAILURE(ifail, " ifail = ITEM_list_all_revs(item_tag,&rev_count,&rev_all)\n");
        if (rev_all) MEM_free(rev_all);
    }
    // Under ITEMS_OF_ONE_REVISION a count of 1 passes and a count of 2 stops the view. The test
    // concerns the top item alone; components further down are not checked for it.
    if (revisions == ITEMS_OF_ONE_REVISION && rev_count > 1) return NULLTAG;
    return top_bom_line_tag;
}

// Whatever ends the work on a window, the window is closed before the next.
template <typename Row>
static void collect_bom_rows(revision_rule revisions, const tag_set &bom_view_set, tag_set &revision_set,
                             packed_rows<Row> &rows, const std::string &batch_id, const std::string &run_time) {
    // A view that sends nothing is skipped by way of a NULLTAG top line instead of an early exit
    // from the loop, so that each pass reaches the close below.
    for (tag_t bom_view : bom_view_set) {
        tag_t bom_window_tag = NULLTAG;
        int ifail = BOM_create_window(&bom_window_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = BOM_create_window(&bom_window_tag)\n");
        tag_t top_line = top_line_to_send(revisions, bom_window_tag, bom_view);
        if (top_line != NULLTAG) walk_rows(top_line, revision_set, rows, batch_id, run_time);
        // Closing has to wait for the walk, which reads its line tags through this window. What
        // remains afterwards does not depend on it: the rows hold texts, and the set holds
        // revision tags, not line tags.
        ifail = BOM_close_window(bom_window_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = BOM_close_window(bom_window_tag)\n");
    }
}

void collect_erp_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<erp_bom_row> &rows,
                          const std::string &batch_id, const std::string &run_time) {
    // An item on top with three revisions is left out here, while the next function, with
    // EVERY_ITEM, sends the same view.
    collect_bom_rows(ITEMS_OF_ONE_REVISION, bom_view_set, revision_set, rows, batch_id, run_time);
}

void collect_qz_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<qz_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time) {
    collect_bom_rows(EVERY_ITEM, bom_view_set, revision_set, rows, batch_id, run_time);
}

// The walk of the first deployment, with the few line properties this
// table takes and its constant columns.
void walk_wv_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<wv_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time) {
    std::string user_id = current_user_id();
    if (bom_line == NULLTAG) return;
    int child_count = 0;
    tag_t *child_tags = nullptr;
    int ifail = BOM_line_ask_all_child_lines(bom_line, &child_count, &child_tags);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n");
    // Only the parent's number is read; this walk writes no revision column, neither for the
    // parent nor for the component.
    std::string parent_number = text_property(
        bom_line, "bl_item_item_id", " ifail = AOM_ask_value_string(bom_line,\"bl_item_item_id\",&parent_id)\n");

    wv_bom_row row;
    for (int i = 0; i < child_count; ++i) {
        // Emptied on each pass so that no text of the previous line can remain in a column.
        for (std::string &f : row.field) f.clear();
        std::string *field = row.field;
        read_text_property(child_tags[i], "bl_item_item_id",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_item_item_id\",&item_id)\n",
                           field[WV_BOM_PART_NUMBER]);
        read_text_property(child_tags[i], "bl_quantity",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n",
                           field[WV_BOM_QUANTITY]);
        read_text_property(child_tags[i], "bl_sequence_no",
                           " ifail = AOM_ask_value_string(child_tags[i],\"bl_sequence_no\",&seq_no)\n",
                           field[WV_BOM_SEQ_NUMBER]);
        tag_t rev_tag = NULLTAG;
        ifail = AOM_ask_value_tag(child_tags[i], "bl_line_object", &rev_tag);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(child_tags[i],\"bl_line_object\",&rev_tag)\n");

        // As in the template walk, the rows of a sub-assembly are appended before the row that
        // uses it, and the nested call has its own record.
        walk_wv_bom_lines(child_tags[i], revision_set, rows, batch_id, run_time);

        // From here on nothing is read from the component: the run's time fills the released,
        // valid and commit columns alike, and the fixed texts are equal in each row.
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
        rows.push_back(row);
        // Added after the component's own structure, so the revisions below it are put in first.
        revision_set.insert(rev_tag);
    }
    if (child_tags) MEM_free(child_tags);
}

void collect_wv_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<wv_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time) {
    // Uses the same rule as the erp layout; the type of `rows` alone leads it to the wv walk.
    collect_bom_rows(ITEMS_OF_ONE_REVISION, bom_view_set, revision_set, rows, batch_id, run_time);
}
