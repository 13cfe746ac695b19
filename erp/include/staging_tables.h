// staging_tables.h: the statements the ERP transfer issues on the staging
// tables (insert of a row, status updates, batch number, commit). The
// tables themselves, their columns and row records, are in
// staging_layout.h.
//
// Every value reaches the database as a bind parameter; only table and
// column names are statement text, and they come from the layout.
#ifndef STAGING_TABLES_H
#define STAGING_TABLES_H

#include <string>

#include "staging_layout.h"

// The insert of one row into table: the columns in layout order, one
// placeholder each, a DATE column's wrapped in TO_DATE with the layout's
// date format. This text is also what the transfer logs.
std::string insert_statement(const char *table, const staging_layout &layout);

// Runs that insert with the fields bound in order (layout.column_count of
// them). The typed forms pick the record's layout.
int insert_row_fields(const char *table, const staging_layout &layout, const std::string *fields);
// The same with the statement made already, for a run that inserts many
// rows into one table.
int run_insert(const std::string &statement, const staging_layout &layout, const std::string *fields);
int insert_row(const char *table, const erp_part_row &row);
int insert_row(const char *table, const qz_part_row &row);
int insert_row(const char *table, const erp_bom_row &row);
int insert_row(const char *table, const qz_bom_row &row);
int insert_row(const char *table, const wv_part_row &row);
int insert_row(const char *table, const wv_bom_row &row);

// Whether OPERATE_TIME takes the run time as it is or converted to a date.
enum operate_time_kind { OPERATE_TIME_AS_TEXT, OPERATE_TIME_AS_DATE };

// The columns that name a part in a part table: the first deployment's
// tables spell the number PART_NAMBER, the second's have their own names.
struct part_key_columns {
    const char *part_number;
    const char *revision;
};
extern const part_key_columns first_part_keys;
extern const part_key_columns wv_part_keys;

std::string update_part_status_statement(const char *table, operate_time_kind kind,
                                         const part_key_columns &keys = first_part_keys);
std::string update_bom_status_statement(const char *table);
std::string update_bom_line_status_statement(const char *table);

// Re-marks the rows of part_number and revision at old_status.
int update_part_status(const char *table, const std::string &new_status, const std::string &run_time,
                       const std::string &part_number, const std::string &revision, const std::string &old_status,
                       operate_time_kind kind, const part_key_columns &keys = first_part_keys);

// Re-marks the rows of a parent at old_status.
int update_bom_status(const char *table, const std::string &new_status, const std::string &run_time,
                      const std::string &parent_number, const std::string &old_status);

// The same, for the rows of one component of the parent.
int update_bom_line_status(const char *table, const std::string &new_status, const std::string &run_time,
                           const std::string &parent_number, const std::string &old_status,
                           const std::string &component_number);

// The next number of batch_id_sequence, as a table of oci_query: the value
// is the first cell of the first row.
int next_batch_id(int *columns_out, int *rows_out, char ****table_out);

// Ends the run's transaction.
int commit_transaction();

#endif
