// row_collectors.h: the collectors of the first deployment's ERP transfer
// runs. The part collectors make one row per item revision that qualifies;
// the BOM collectors walk the structure below each BOM view, one row per
// parent-component line, and add every component revision to the
// revisions whose part rows follow.
#ifndef ERP_ROW_COLLECTORS_H
#define ERP_ROW_COLLECTORS_H

#include <set>
#include <string>

#include <unidefs.h>

#include <vector>

#include "class_code_map.h"
#include "packed_rows.h"
#include "staging_tables.h"

// Item revisions or BOM views of a run: each held once, walked in ascending tag order.
typedef std::set<tag_t> tag_set;

// The rows are lists that grow without moving what they hold: a run's rows
// are many and are all held until they are written, packed.

void collect_erp_part_rows(const tag_set &revision_set, packed_rows<erp_part_row> &rows, const std::string &batch_id,
                           const std::string &run_time);
void collect_qz_part_rows(const tag_set &revision_set, packed_rows<qz_part_row> &rows, const std::string &batch_id,
                          const std::string &run_time);

void collect_erp_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<erp_bom_row> &rows,
                          const std::string &batch_id, const std::string &run_time);
void collect_qz_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<qz_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time);

// The rows below one BOM line, those of each component's own structure before the component's.
void walk_erp_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<erp_bom_row> &rows,
                        const std::string &batch_id, const std::string &run_time);
void walk_qz_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<qz_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time);

// The second deployment's PART_NAME and PART_SPEC texts are composed from
// lists of property names, one site preference each (in this order).
struct wv_property_lists {
    std::vector<std::string> cp_name, cp_spec, bcp_name, bcp_spec, ycl_name;
};

// One row per revision of an item of one revision and of the three
// material types; the class codes of all but finished products come from
// the map.
void collect_wv_part_rows(const tag_set &revision_set, const class_code_map &class_codes,
                          packed_rows<wv_part_row> &rows, const std::string &batch_id, const std::string &run_time,
                          const wv_property_lists &lists);

// The display values of the listed properties, the non-empty ones joined
// by "/": "object_name" is the item's, every other the form's.
std::string compose_property_text(tag_t form, const std::vector<std::string> &properties, tag_t item);

// The second deployment walks the structure of each BOM view revision.
void collect_wv_bom_rows(const tag_set &bom_view_set, tag_set &revision_set, packed_rows<wv_bom_row> &rows,
                         const std::string &batch_id, const std::string &run_time);
void walk_wv_bom_lines(tag_t bom_line, tag_set &revision_set, packed_rows<wv_bom_row> &rows,
                       const std::string &batch_id, const std::string &run_time);

#endif
