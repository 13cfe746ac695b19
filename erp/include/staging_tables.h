/*
 * staging_tables.h: what the ERP transfer and the ERP side share: the row
 * records of the staging tables, their ordered column tables, which columns
 * carry dates, and the statements the transfer issues (insert of a row,
 * status updates, batch number, commit).
 *
 * Every value reaches the database as a bind parameter; only table and
 * column names are statement text, and they come from here.
 */
#ifndef STAGING_TABLES_H
#define STAGING_TABLES_H

#include <string>

inline constexpr char ERP_PART_INFO_TABLE[] = "ERP_PART_INFO_TABLE";
inline constexpr char QZ_PART_INFO_TABLE[] = "QZ_PART_INFO_TABLE";
inline constexpr char ERP_BOM_INFO_TABLE[] = "ERP_BOM_INFO_TABLE";
inline constexpr char QZ_BOM_INFO_TABLE[] = "QZ_BOM_INFO_TABLE";
inline constexpr char ERP_BOM_TABLE[] = "ERP_BOM_TABLE";
inline constexpr char QZ_BOM_TABLE[] = "QZ_BOM_TABLE";
/* The second deployment's tables: one for parts, one for BOM lines, whose
 * rows are re-marked where they are inserted. */
inline constexpr char PART_INFO_TABLE[] = "PART_INFO_TABLE";
inline constexpr char BOM_TABLE[] = "BOM_TABLE";

/* The database's text-to-date conversion of the date columns. */
inline constexpr char STAGING_DATE_FORMAT[] = "yyyy-MM-dd HH24:mi:ss";
/* BOM_TABLE converts its dates with a format of its own. */
inline constexpr char WV_BOM_DATE_FORMAT[] = "yyyy/MM/dd HH24:mi:ss";

enum { COLUMN_NAME_SLOT = 40 };

/* A table's ordered column names and the 1-based positions of its date
 * columns, whose placeholders are wrapped in TO_DATE with date_format. */
struct staging_layout {
    const char (*columns)[COLUMN_NAME_SLOT];
    int column_count;
    const int *date_positions;
    int date_count;
    const char *date_format;
};

/* Field positions of the records, in column order. */
enum erp_part_field {
    ERP_PART_PART_NAMBER, ERP_PART_PART_NAME, ERP_PART_REVISION, ERP_PART_SPECIFICATION,
    ERP_PART_CUSTOMER_PART_NUMBER, ERP_PART_PART_MODEL, ERP_PART_STOCK_KEEPING_UNIT, ERP_PART_SHELF_LIFE,
    ERP_PART_SOURCE, ERP_PART_FORMULA_TYPE, ERP_PART_CLASSIFICATION, ERP_PART_SALE_CLASSIFICATION,
    ERP_PART_INDICATIVE_PRICE, ERP_PART_APPLICANT, ERP_PART_APPLICANT_DATE, ERP_PART_PART_TYPE,
    ERP_PART_VALID_DATE, ERP_PART_INVALID_DATE, ERP_PART_STATUS, ERP_PART_ORIGINER, ERP_PART_COMMIT_TIME,
    ERP_PART_BATCH_ID, ERP_PART_ORIGINER_SYS, ERP_PART_FIELDS
};

enum qz_part_field {
    QZ_PART_PART_NAMBER, QZ_PART_PART_NAME, QZ_PART_REVISION, QZ_PART_SPECIFICATION,
    QZ_PART_STOCK_KEEPING_UNIT, QZ_PART_SHELF_LIFE, QZ_PART_SOURCE, QZ_PART_FORMULA_TYPE,
    QZ_PART_CLASSIFICATION, QZ_PART_APPLICANT, QZ_PART_APPLICANT_DATE, QZ_PART_PART_TYPE,
    QZ_PART_VALID_DATE, QZ_PART_INVALID_DATE, QZ_PART_STATUS, QZ_PART_ORIGINER, QZ_PART_COMMIT_TIME,
    QZ_PART_BATCH_ID, QZ_PART_ORIGINER_SYS, QZ_PART_FIELDS
};

/* The BOM records share their first 16 fields; the second target's adds
 * WASTAGE. */
enum bom_field {
    BOM_SEQ_NUMBER, BOM_P_NUMBER, BOM_P_REV, BOM_PART_NUMBER, BOM_PART_REV, BOM_QUANTITY, BOM_UNIT,
    BOM_ACQUISITION, BOM_REPLACE_TYPE, BOM_VALID_DATE, BOM_INVALID_DATE, BOM_STATUS, BOM_ORIGINER,
    BOM_COMMIT_TIME, BOM_BATCH_ID, BOM_ORIGINER_SYS, ERP_BOM_FIELDS, BOM_WASTAGE = ERP_BOM_FIELDS,
    QZ_BOM_FIELDS
};

enum wv_part_field {
    WV_PART_PART_NUMBER, WV_PART_PART_NAME, WV_PART_PART_REV, WV_PART_STATUS, WV_PART_BATCH_ID,
    WV_PART_COMMIT_TIME, WV_PART_ORIGINER, WV_PART_PART_SPEC, WV_PART_CLASS_CODE, WV_PART_SOURCE,
    WV_PART_PROJ_CODE, WV_PART_UNIT, WV_PART_RELEASED_STATUS, WV_PART_INVALID_DATE,
    WV_PART_CUSTOMER_PART_NUMBER, WV_PART_IS_STANDARD, WV_PART_CREATER, WV_PART_CREATE_DATE, WV_PART_FIELDS
};

enum wv_bom_field {
    WV_BOM_SEQ_NUMBER, WV_BOM_P_NUMBER, WV_BOM_RELEASED_DATE, WV_BOM_PART_NUMBER, WV_BOM_VALID_DATE,
    WV_BOM_INVALID_DATE, WV_BOM_QUANTITY, WV_BOM_ASSEM_QUANTITY, WV_BOM_OTHERS, WV_BOM_ULLAGE,
    WV_BOM_JOB_NUMBER, WV_BOM_REPLACE_TYPE, WV_BOM_BATCH_ID, WV_BOM_ORIGINER, WV_BOM_COMMIT_TIME,
    WV_BOM_OPERATE_TIME, WV_BOM_STATUS, WV_BOM_FIELDS
};

/* Row records: one text per column, every one empty to begin with. */
struct erp_part_row {
    std::string field[ERP_PART_FIELDS];
};
struct qz_part_row {
    std::string field[QZ_PART_FIELDS];
};
struct erp_bom_row {
    std::string field[ERP_BOM_FIELDS];
};
struct qz_bom_row {
    std::string field[QZ_BOM_FIELDS];
};
struct wv_part_row {
    std::string field[WV_PART_FIELDS];
};
struct wv_bom_row {
    std::string field[WV_BOM_FIELDS];
};

extern const char erp_part_columns[ERP_PART_FIELDS][COLUMN_NAME_SLOT];
extern const char qz_part_columns[QZ_PART_FIELDS][COLUMN_NAME_SLOT];
extern const char erp_bom_columns[ERP_BOM_FIELDS][COLUMN_NAME_SLOT];
extern const char qz_bom_columns[QZ_BOM_FIELDS][COLUMN_NAME_SLOT];
extern const char wv_part_columns[WV_PART_FIELDS][COLUMN_NAME_SLOT];
extern const char wv_bom_columns[WV_BOM_FIELDS][COLUMN_NAME_SLOT];

extern const staging_layout erp_part_layout;
extern const staging_layout qz_part_layout;
extern const staging_layout erp_bom_layout;
extern const staging_layout qz_bom_layout;
extern const staging_layout wv_part_layout;
extern const staging_layout wv_bom_layout;

/* The insert of one row into table: the columns in layout order, one
 * placeholder each. This text is also what the transfer logs. */
std::string insert_statement(const char *table, const staging_layout &layout);

/* Runs that insert with the fields bound in order (layout.column_count of
 * them). The typed forms pick the record's layout. */
int insert_row_fields(const char *table, const staging_layout &layout, const std::string *fields);
/* The same with the statement made already, for a run that inserts many
 * rows into one table. */
int run_insert(const std::string &statement, const staging_layout &layout, const std::string *fields);
int insert_row(const char *table, const erp_part_row &row);
int insert_row(const char *table, const qz_part_row &row);
int insert_row(const char *table, const erp_bom_row &row);
int insert_row(const char *table, const qz_bom_row &row);
int insert_row(const char *table, const wv_part_row &row);
int insert_row(const char *table, const wv_bom_row &row);

/* Whether OPERATE_TIME takes the run time as it is or converted to a date. */
enum operate_time_kind { OPERATE_TIME_AS_TEXT, OPERATE_TIME_AS_DATE };

/* The columns that name a part in a part table: the first deployment's
 * tables spell the number PART_NAMBER, the second's have their own names. */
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

/* Re-marks the rows of part_number and revision at old_status. */
int update_part_status(const char *table, const std::string &new_status, const std::string &run_time,
                       const std::string &part_number, const std::string &revision,
                       const std::string &old_status, operate_time_kind kind,
                       const part_key_columns &keys = first_part_keys);

/* Re-marks the rows of a parent at old_status. */
int update_bom_status(const char *table, const std::string &new_status, const std::string &run_time,
                      const std::string &parent_number, const std::string &old_status);

/* The same, for the rows of one component of the parent. */
int update_bom_line_status(const char *table, const std::string &new_status, const std::string &run_time,
                           const std::string &parent_number, const std::string &old_status,
                           const std::string &component_number);

/* The next number of batch_id_sequence, as a table of oci_query: the value
 * is the first cell of the first row. */
int next_batch_id(int *columns_out, int *rows_out, char ****table_out);

/* Ends the run's transaction. */
int commit_transaction();

#endif
