// The staging tables' column tables and the statements the transfer issues
// on them. Statement texts are built from fixed names only; values are
// always bound, so a property value can never change what a statement does.
#include "staging_tables.h"

#include <map>
#include <string>
#include <utility>

#include "oci_session.h"

const char erp_part_columns[ERP_PART_FIELDS][COLUMN_NAME_SLOT] = {
    "PART_NAMBER", "PART_NAME", "REVISION", "SPECIFICATION", "CUSTOMER_PART_NUMBER", "PART_MODEL",
    "STOCK_KEEPING_UNIT", "SHELF_LIFE", "SOURCE", "FORMULA_TYPE", "CLASSIFICATION", "SALE_CLASSIFICATION",
    "INDICATIVE_PRICE", "APPLICANT", "APPLICANT_DATE", "PART_TYPE", "VALID_DATE", "INVALID_DATE", "STATUS",
    "ORIGINER", "COMMIT_TIME", "BATCH_ID", "ORIGINER_SYS"};

const char qz_part_columns[QZ_PART_FIELDS][COLUMN_NAME_SLOT] = {
    "PART_NAMBER", "PART_NAME", "REVISION", "SPECIFICATION", "STOCK_KEEPING_UNIT", "SHELF_LIFE", "SOURCE",
    "FORMULA_TYPE", "CLASSIFICATION", "APPLICANT", "APPLICANT_DATE", "PART_TYPE", "VALID_DATE",
    "INVALID_DATE", "STATUS", "ORIGINER", "COMMIT_TIME", "BATCH_ID", "ORIGINER_SYS"};

const char erp_bom_columns[ERP_BOM_FIELDS][COLUMN_NAME_SLOT] = {
    "SEQ_NUMBER", "P_NUMBER", "P_REV", "PART_NUMBER", "PART_REV", "QUANTITY", "UNIT", "ACQUISITION",
    "REPLACE_TYPE", "VALID_DATE", "INVALID_DATE", "STATUS", "ORIGINER", "COMMIT_TIME", "BATCH_ID",
    "ORIGINER_SYS"};

const char qz_bom_columns[QZ_BOM_FIELDS][COLUMN_NAME_SLOT] = {
    "SEQ_NUMBER", "P_NUMBER", "P_REV", "PART_NUMBER", "PART_REV", "QUANTITY", "UNIT", "ACQUISITION",
    "REPLACE_TYPE", "VALID_DATE", "INVALID_DATE", "STATUS", "ORIGINER", "COMMIT_TIME", "BATCH_ID",
    "ORIGINER_SYS", "WASTAGE"};

const char wv_part_columns[WV_PART_FIELDS][COLUMN_NAME_SLOT] = {
    "PART_NUMBER", "PART_NAME", "PART_REV", "STATUS", "BATCH_ID", "COMMIT_TIME", "ORIGINER", "PART_SPEC",
    "CLASS_CODE", "SOURCE", "PROJ_CODE", "UNIT", "RELEASED_STATUS", "INVALID_DATE", "CUSTOMER_PART_NUMBER",
    "IS_STANDARD", "CREATER", "CREATE_DATE"};

const char wv_bom_columns[WV_BOM_FIELDS][COLUMN_NAME_SLOT] = {
    "SEQ_NUMBER", "P_NUMBER", "RELEASED_DATE", "PART_NUMBER", "VALID_DATE", "INVALID_DATE", "QUANTITY",
    "ASSEM_QUANTITY", "OTHERS", "ULLAGE", "JOB_NUMBER", "REPLACE_TYPE", "BATCH_ID", "ORIGINER", "COMMIT_TIME",
    "OPERATE_TIME", "STATUS"};

static const int erp_part_dates[] = {17, 18, 21};
static const int qz_part_dates[] = {13, 14, 17};
static const int bom_dates[] = {10, 11, 14};
static const int wv_part_dates[] = {18};
static const int wv_bom_dates[] = {3, 5, 6};

const staging_layout erp_part_layout = {erp_part_columns, ERP_PART_FIELDS, erp_part_dates, 3, STAGING_DATE_FORMAT};
const staging_layout qz_part_layout = {qz_part_columns, QZ_PART_FIELDS, qz_part_dates, 3, STAGING_DATE_FORMAT};
const staging_layout erp_bom_layout = {erp_bom_columns, ERP_BOM_FIELDS, bom_dates, 3, STAGING_DATE_FORMAT};
const staging_layout qz_bom_layout = {qz_bom_columns, QZ_BOM_FIELDS, bom_dates, 3, STAGING_DATE_FORMAT};
const staging_layout wv_part_layout = {wv_part_columns, WV_PART_FIELDS, wv_part_dates, 1, STAGING_DATE_FORMAT};
const staging_layout wv_bom_layout = {wv_bom_columns, WV_BOM_FIELDS, wv_bom_dates, 3, WV_BOM_DATE_FORMAT};

const part_key_columns first_part_keys = {"PART_NAMBER", "REVISION"};
const part_key_columns wv_part_keys = {"PART_NUMBER", "PART_REV"};

static bool is_date_position(const staging_layout &layout, int position) {
    for (int i = 0; i < layout.date_count; ++i)
        if (layout.date_positions[i] == position) return true;
    return false;
}

static void append_to_date(std::string *sql, const char *placeholder, const char *format) {
    *sql += "TO_DATE(";
    *sql += placeholder;
    *sql += ",'";
    *sql += format;
    *sql += "')";
}

// Built per insert, as the log shows each; in one buffer, since a run
// builds one per row.
std::string insert_statement(const char *table, const staging_layout &layout) {
    std::string sql = "INSERT INTO ";
    sql.reserve(1024);
    sql += table;
    sql += " (";
    for (int i = 0; i < layout.column_count; ++i) {
        if (i > 0) sql += ',';
        sql += layout.columns[i];
    }
    sql += ") VALUES (";
    for (int i = 0; i < layout.column_count; ++i) {
        if (i > 0) sql += ',';
        std::string placeholder = ":" + std::to_string(i + 1);
        if (is_date_position(layout, i + 1))
            append_to_date(&sql, placeholder.c_str(), layout.date_format);
        else
            sql += placeholder;
    }
    sql += ')';
    return sql;
}

// Every row of a table is inserted with the same text: it is built once
// per table and layout.
static const std::string &kept_insert_statement(const char *table, const staging_layout &layout) {
    static std::map<std::pair<std::string, const staging_layout *>, std::string> kept;
    auto key = std::make_pair(std::string(table), &layout);
    auto known = kept.find(key);
    if (known == kept.end()) known = kept.emplace(key, insert_statement(table, layout)).first;
    return known->second;
}

int insert_row_fields(const char *table, const staging_layout &layout, const std::string *fields) {
    return run_insert(kept_insert_statement(table, layout), layout, fields);
}

int run_insert(const std::string &statement, const staging_layout &layout, const std::string *fields) {
    return oci_execute(statement.c_str(), fields, static_cast<size_t>(layout.column_count));
}

int insert_row(const char *table, const erp_part_row &row) { return insert_row_fields(table, erp_part_layout, row.field); }
int insert_row(const char *table, const qz_part_row &row) { return insert_row_fields(table, qz_part_layout, row.field); }
int insert_row(const char *table, const erp_bom_row &row) { return insert_row_fields(table, erp_bom_layout, row.field); }
int insert_row(const char *table, const qz_bom_row &row) { return insert_row_fields(table, qz_bom_layout, row.field); }
int insert_row(const char *table, const wv_part_row &row) { return insert_row_fields(table, wv_part_layout, row.field); }
int insert_row(const char *table, const wv_bom_row &row) { return insert_row_fields(table, wv_bom_layout, row.field); }

std::string update_part_status_statement(const char *table, operate_time_kind kind, const part_key_columns &keys) {
    std::string sql = std::string("UPDATE ") + table + " SET STATUS = :1, OPERATE_TIME = ";
    if (kind == OPERATE_TIME_AS_DATE)
        append_to_date(&sql, ":2", STAGING_DATE_FORMAT);
    else
        sql += ":2";
    return sql + " WHERE " + keys.part_number + " = :3 AND " + keys.revision + " = :4 AND STATUS = :5";
}

std::string update_bom_status_statement(const char *table) {
    return std::string("UPDATE ") + table + " SET STATUS = :1, OPERATE_TIME = :2 WHERE P_NUMBER = :3 AND STATUS = :4";
}

std::string update_bom_line_status_statement(const char *table) {
    return update_bom_status_statement(table) + " AND PART_NUMBER = :5";
}

int update_part_status(const char *table, const std::string &new_status, const std::string &run_time,
                       const std::string &part_number, const std::string &revision,
                       const std::string &old_status, operate_time_kind kind, const part_key_columns &keys) {
    return oci_execute(update_part_status_statement(table, kind, keys).c_str(),
                       {new_status, run_time, part_number, revision, old_status});
}

int update_bom_status(const char *table, const std::string &new_status, const std::string &run_time,
                      const std::string &parent_number, const std::string &old_status) {
    return oci_execute(update_bom_status_statement(table).c_str(), {new_status, run_time, parent_number, old_status});
}

int update_bom_line_status(const char *table, const std::string &new_status, const std::string &run_time,
                           const std::string &parent_number, const std::string &old_status,
                           const std::string &component_number) {
    return oci_execute(update_bom_line_status_statement(table).c_str(),
                       {new_status, run_time, parent_number, old_status, component_number});
}

int next_batch_id(int *columns_out, int *rows_out, char ****table_out) {
    return oci_query("SELECT batch_id_sequence.NEXTVAL FROM DUAL", columns_out, rows_out, table_out);
}

int commit_transaction() { return oci_execute("COMMIT", {}); }
