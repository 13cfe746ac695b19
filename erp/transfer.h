// What the files of the ERP transfer share besides the collectors
// (row_collectors.h): the property readers every collector uses, the first
// deployment's part types, and the run that the handlers start with the
// table that sets each apart.
#ifndef ERP_TRANSFER_H
#define ERP_TRANSFER_H

#include <string>

#include <epm/epm.h>
#include <unidefs.h>

#include "staging_tables.h"

namespace erp_transfer {

// ---- property readers (property_readers.cpp) -------------------------------------------

// The text of a property; empty when it cannot be read or holds none.
std::string text_property(tag_t object, const char *property, const char *call_text);
// The same into `out`, whose room a walk keeps from one line to the next.
void read_text_property(tag_t object, const char *property, const char *call_text, std::string &out);

// A form date as the staging tables take it, the month counted from 1; empty
// for an unset date.
std::string date_property(tag_t form, const char *property, const char *call_text);
void read_date_property(tag_t form, const char *property, const char *call_text, std::string &out);

// The symbol of the item's unit of measure; empty when it has none.
std::string unit_symbol(tag_t item);

// The user id of whoever runs the workflow; empty when it cannot be asked.
std::string current_user_id();

// The revision's master forms; the first, when there is one, is the one read.
int master_forms(tag_t revision, tag_t **forms, const char *call_text);

// The items a part table knows: the type name compared whole, with letter
// case; the label goes into PART_TYPE.
enum item_group { MATERIAL = 1, POWDER = 2, FORMULA_POWDER = 4, RAW_POWDER = 8 };

struct part_type {
    const char *type;
    const char *label;
    unsigned groups;
};

// The part type of that name, or null.
const part_type *find_part_type(const char *type);

// Whether an item with more than one revision is sent at all: the ERP side
// takes an item at its first revision only.
enum revision_rule { EVERY_ITEM, ITEMS_OF_ONE_REVISION };

// ---- the run (transfer_run.cpp) and its handlers (transfer_handlers.cpp) ---------------

// What one run holds between its steps.
struct transfer_run;

// What sets the six handlers apart. A BOM handler sorts BOM views (or, in
// the second deployment, BOM view revisions) out of the targets. The first
// deployment's BOM handlers load the class-code map and only echo it; the
// second deployment's handlers use it for their part rows.
struct transfer_handler {
    const char *start_line;
    const char *end_line;
    const char *login_preference;
    bool reads_property_lists;
    bool (*is_bom_target)(const char *class_name);  // null: the handler sends no BOMs
    bool loads_class_codes;
    operate_time_kind part_operate_time;
    // Collects the rows and writes them; false when an insert failed.
    bool (*send)(const transfer_handler &handler, transfer_run &run);
};

// The three targets' sending, as the handler tables name them.
bool send_to_erp(const transfer_handler &handler, transfer_run &run);
bool send_to_qz(const transfer_handler &handler, transfer_run &run);
bool send_to_wv(const transfer_handler &handler, transfer_run &run);

// One run of a handler: logon, batch number, targets, rows, commit.
int run_transfer(EPM_action_message_t msg, const transfer_handler &handler);

}  // namespace erp_transfer

#endif
