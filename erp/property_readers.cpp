// What the collectors of the ERP transfer read: property texts and dates,
// units, user ids, master forms, and the first deployment's part types.
#include <cstdio>
#include <cstring>

#include <sa/sa.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/item.h>
#include <tccore/uom.h>

#include "tc_log.h"
#include "transfer.h"

// The transfer's reports all carry the unit the sites know them by.
static const char UNIT[] = "erp_send_items";

namespace erp_transfer {

// ---- what both collectors read ----------------------------------------------------

// The text of a property; empty when it cannot be read or holds none.
void read_text_property(tag_t object, const char *property, const char *call_text, std::string &out) {
    char *value = nullptr;
    int ifail = AOM_ask_value_string(object, property, &value);
    REPORT_ITK_FAILURE(ifail, call_text);
    if (value)
        out.assign(value);
    else
        out.clear();
    if (value) MEM_free(value);
}

std::string text_property(tag_t object, const char *property, const char *call_text) {
    std::string text;
    read_text_property(object, property, call_text, text);
    return text;
}

// Writes `value` in `width` digits; false when it does not fit them.
static bool put_digits(char *at, int value, int width) {
    if (value < 0) return false;
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    return value == 0;
}

// "%04d-%02d-%02d %02d:%02d:%02d", written digit by digit: a walk formats
// two dates per powder line. A field past its width goes through snprintf,
// which widens it.
static void format_date(const date_t &p, std::string &out) {
    char text[32] = "0000-00-00 00:00:00";
    bool fits = put_digits(text, p.year, 4) && put_digits(text + 5, p.month + 1, 2) && put_digits(text + 8, p.day, 2) &&
                put_digits(text + 11, p.hour, 2) && put_digits(text + 14, p.minute, 2) &&
                put_digits(text + 17, p.second, 2);
    if (!fits)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month + 1, p.day, p.hour, p.minute,
                      p.second);
    out.assign(text);
}

// A form date as the staging tables take it, the month counted from 1. An
// unset date is no date: written out it would read "0000-01-00 00:00:00",
// which the date columns refuse and a text column would keep as if it were one.
void read_date_property(tag_t form, const char *property, const char *call_text, std::string &out) {
    date_t p{};
    int ifail = AOM_ask_value_date(form, property, &p);
    REPORT_ITK_FAILURE(ifail, call_text);
    if (ifail != ITK_ok || (p.year == 0 && p.month == 0 && p.day == 0 && p.hour == 0 && p.minute == 0 && p.second == 0))
        out.clear();
    else
        format_date(p, out);
}

std::string date_property(tag_t form, const char *property, const char *call_text) {
    std::string text;
    read_date_property(form, property, call_text, text);
    return text;
}

// The symbol of the item's unit of measure; empty when it has none.
std::string unit_symbol(tag_t item) {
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

// The user id of whoever runs the workflow; empty when it cannot be asked.
std::string current_user_id() {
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

// The revision's master forms; the first, when there is one, is the one read.
int master_forms(tag_t revision, tag_t **forms, const char *call_text) {
    int count = 0;
    int ifail = AOM_ask_value_tags(revision, "IMAN_master_form_rev", &count, forms);
    REPORT_ITK_FAILURE(ifail, call_text);
    return count;
}

// The items a part table knows: the type name compared whole, with letter
// case; the label goes into PART_TYPE (transfer.h).
static const part_type part_types[] = {
    {"BQ2_materials", "成品", MATERIAL},
    {"BQ2_auxiliary", "配套产品", MATERIAL},
    {"BQ2_powder", "配方粉", POWDER | FORMULA_POWDER},
    {"BQ2_rawpowder", "原材料粉", POWDER | RAW_POWDER},
};

const part_type *find_part_type(const char *type) {
    for (const part_type &t : part_types)
        if (std::strcmp(t.type, type) == 0) return &t;
    return nullptr;
}

}  // namespace erp_transfer
