// The statements the transfer issues on the staging tables, built from
// their layouts (staging_layout.h). Statement texts are built from fixed
// names only; values are always bound, so a property value can never
// change what a statement does.
#include "staging_tables.h"

#include <deque>
#include <string>

#include "oci_session.h"

// The part tables' own key columns: the first deployment's two part tables
// name them alike.
const part_key_columns first_part_keys = {erp_part_columns[ERP_PART_PART_NAMBER].name,
                                          erp_part_columns[ERP_PART_REVISION].name};
const part_key_columns wv_part_keys = {wv_part_columns[WV_PART_PART_NUMBER].name,
                                       wv_part_columns[WV_PART_PART_REV].name};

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
        sql += layout.columns[i].name;
    }
    sql += ") VALUES (";
    for (int i = 0; i < layout.column_count; ++i) {
        if (i > 0) sql += ',';
        std::string placeholder = ":" + std::to_string(i + 1);
        if (layout.columns[i].type == STAGING_DATE)
            append_to_date(&sql, placeholder.c_str(), layout.date_format);
        else
            sql += placeholder;
    }
    sql += ')';
    return sql;
}

// A statement text made from fixed names, built once for the table it
// names (and the layout of an insert): a run issues the same few texts for
// every row. A run knows a few tables, so they are looked up in place, the
// name compared as the caller gives it, and asking costs no copy of it.
// Each caller keeps its own texts.
struct kept_text {
    std::string table;
    const staging_layout *layout;
    std::string statement;
};

template <typename Build>
static const std::string &kept_statement(std::deque<kept_text> &kept, const char *table,
                                         const staging_layout *layout, Build build) {
    for (const kept_text &k : kept)
        if (k.layout == layout && k.table == table) return k.statement;
    kept.push_back({table, layout, build()});
    return kept.back().statement;
}

// Every row of a table is inserted with the same text.
static const std::string &kept_insert_statement(const char *table, const staging_layout &layout) {
    static std::deque<kept_text> kept;
    return kept_statement(kept, table, &layout, [&] { return insert_statement(table, layout); });
}

int insert_row_fields(const char *table, const staging_layout &layout, const std::string *fields) {
    return run_insert(kept_insert_statement(table, layout), layout, fields);
}

int run_insert(const std::string &statement, const staging_layout &layout, const std::string *fields) {
    return oci_execute(statement.c_str(), fields, static_cast<size_t>(layout.column_count));
}

int insert_row(const char *table, const erp_part_row &row) {
    return insert_row_fields(table, erp_part_layout, row.field);
}
int insert_row(const char *table, const qz_part_row &row) {
    return insert_row_fields(table, qz_part_layout, row.field);
}
int insert_row(const char *table, const erp_bom_row &row) {
    return insert_row_fields(table, erp_bom_layout, row.field);
}
int insert_row(const char *table, const qz_bom_row &row) {
    return insert_row_fields(table, qz_bom_layout, row.field);
}
int insert_row(const char *table, const wv_part_row &row) {
    return insert_row_fields(table, wv_part_layout, row.field);
}
int insert_row(const char *table, const wv_bom_row &row) {
    return insert_row_fields(table, wv_bom_layout, row.field);
}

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

// The part update's text also names the key columns, which a caller may
// hold anywhere: they are compared by their names.
struct kept_part_status {
    std::string table;
    operate_time_kind kind;
    std::string part_number, revision;
    std::string statement;
};

static const std::string &kept_part_status_statement(const char *table, operate_time_kind kind,
                                                     const part_key_columns &keys) {
    static std::deque<kept_part_status> kept;
    for (const kept_part_status &k : kept)
        if (k.kind == kind && k.table == table && k.part_number == keys.part_number && k.revision == keys.revision)
            return k.statement;
    kept.push_back({table, kind, keys.part_number, keys.revision, update_part_status_statement(table, kind, keys)});
    return kept.back().statement;
}

int update_part_status(const char *table, const std::string &new_status, const std::string &run_time,
                       const std::string &part_number, const std::string &revision, const std::string &old_status,
                       operate_time_kind kind, const part_key_columns &keys) {
    const std::string *values[] = {&new_status, &run_time, &part_number, &revision, &old_status};
    return oci_execute(kept_part_status_statement(table, kind, keys).c_str(), values, 5);
}

int update_bom_status(const char *table, const std::string &new_status, const std::string &run_time,
                      const std::string &parent_number, const std::string &old_status) {
    static std::deque<kept_text> kept;
    const std::string &sql = kept_statement(kept, table, nullptr, [&] { return update_bom_status_statement(table); });
    const std::string *values[] = {&new_status, &run_time, &parent_number, &old_status};
    return oci_execute(sql.c_str(), values, 4);
}

int update_bom_line_status(const char *table, const std::string &new_status, const std::string &run_time,
                           const std::string &parent_number, const std::string &old_status,
                           const std::string &component_number) {
    static std::deque<kept_text> kept;
    const std::string &sql =
        kept_statement(kept, table, nullptr, [&] { return update_bom_line_status_statement(table); });
    const std::string *values[] = {&new_status, &run_time, &parent_number, &old_status, &component_number};
    return oci_execute(sql.c_str(), values, 5);
}

int next_batch_id(int *columns_out, int *rows_out, char ****table_out) {
    return oci_query("SELECT batch_id_sequence.NEXTVAL FROM DUAL", columns_out, rows_out, table_out);
}

int commit_transaction() {
    return oci_execute("COMMIT", {});
}
