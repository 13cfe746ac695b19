// staging_layout.h: the staging tables, each defined once.
//
// A table's columns are one list below, in the order the transfer inserts
// them: the column's name, its type and size, and whether it is a key
// column, one that says which part or BOM line a row is. From each list
// come the field positions of its row record, the column table its
// statements are built from (a DATE column's value goes through TO_DATE)
// and which columns tcsim shows as a changed row's key. A test holds every
// table against the shipped schema (erp/schema/staging.sql), which has the
// same columns in the same order; a table whose rows do not carry
// OPERATE_TIME has it last there, written only by the status updates.
//
// Only names and numbers live here, so that a host shows the rows by the
// same table the libraries write them by.
#ifndef STAGING_LAYOUT_H
#define STAGING_LAYOUT_H

#include <cstddef>
#include <cstring>
#include <string>

inline constexpr char ERP_PART_INFO_TABLE[] = "ERP_PART_INFO_TABLE";
inline constexpr char QZ_PART_INFO_TABLE[] = "QZ_PART_INFO_TABLE";
inline constexpr char ERP_BOM_INFO_TABLE[] = "ERP_BOM_INFO_TABLE";
inline constexpr char QZ_BOM_INFO_TABLE[] = "QZ_BOM_INFO_TABLE";
inline constexpr char ERP_BOM_TABLE[] = "ERP_BOM_TABLE";
inline constexpr char QZ_BOM_TABLE[] = "QZ_BOM_TABLE";
// The second deployment's tables: one for parts, one for BOM lines, whose
// rows are re-marked where they are inserted.
inline constexpr char PART_INFO_TABLE[] = "PART_INFO_TABLE";
inline constexpr char BOM_TABLE[] = "BOM_TABLE";

// The database's text-to-date conversion of the date columns.
inline constexpr char STAGING_DATE_FORMAT[] = "yyyy-MM-dd HH24:mi:ss";
// BOM_TABLE converts its dates with a format of its own.
inline constexpr char WV_BOM_DATE_FORMAT[] = "yyyy/MM/dd HH24:mi:ss";

enum staging_column_type { STAGING_VARCHAR2, STAGING_DATE };
enum staging_column_role { STAGING_DATA, STAGING_KEY };

struct staging_column {
    const char *name;
    staging_column_type type;
    int size;  // of a VARCHAR2, as the database counts it; 0 for a DATE
    staging_column_role role;
};

// Every staging table has both: STATUS, which the status updates re-mark,
// and OPERATE_TIME, which they write the run time into.
inline constexpr char STATUS_COLUMN[] = "STATUS";
inline constexpr staging_column OPERATE_TIME_COLUMN = {"OPERATE_TIME", STAGING_VARCHAR2, 32, STAGING_DATA};

// The column lists: COLUMN(NAME, TYPE, SIZE, ROLE) a line, TYPE VARCHAR2 or
// DATE, ROLE KEY or DATA. A list is expanded with the macro that makes the
// field positions of its record and with STAGING_COLUMN, which makes its
// column table.

// The first deployment's part rows (ERP_PART_INFO_TABLE), whose number
// column is spelt PART_NAMBER.
#define ERP_PART_COLUMNS(COLUMN)                      \
    COLUMN(PART_NAMBER, VARCHAR2, 128, KEY)           \
    COLUMN(PART_NAME, VARCHAR2, 256, DATA)            \
    COLUMN(REVISION, VARCHAR2, 32, KEY)               \
    COLUMN(SPECIFICATION, VARCHAR2, 256, DATA)        \
    COLUMN(CUSTOMER_PART_NUMBER, VARCHAR2, 128, DATA) \
    COLUMN(PART_MODEL, VARCHAR2, 128, DATA)           \
    COLUMN(STOCK_KEEPING_UNIT, VARCHAR2, 32, DATA)    \
    COLUMN(SHELF_LIFE, VARCHAR2, 64, DATA)            \
    COLUMN(SOURCE, VARCHAR2, 64, DATA)                \
    COLUMN(FORMULA_TYPE, VARCHAR2, 64, DATA)          \
    COLUMN(CLASSIFICATION, VARCHAR2, 64, DATA)        \
    COLUMN(SALE_CLASSIFICATION, VARCHAR2, 64, DATA)   \
    COLUMN(INDICATIVE_PRICE, VARCHAR2, 64, DATA)      \
    COLUMN(APPLICANT, VARCHAR2, 64, DATA)             \
    COLUMN(APPLICANT_DATE, VARCHAR2, 32, DATA)        \
    COLUMN(PART_TYPE, VARCHAR2, 64, DATA)             \
    COLUMN(VALID_DATE, DATE, 0, DATA)                 \
    COLUMN(INVALID_DATE, DATE, 0, DATA)               \
    COLUMN(STATUS, VARCHAR2, 4, DATA)                 \
    COLUMN(ORIGINER, VARCHAR2, 64, DATA)              \
    COLUMN(COMMIT_TIME, DATE, 0, DATA)                \
    COLUMN(BATCH_ID, VARCHAR2, 32, DATA)              \
    COLUMN(ORIGINER_SYS, VARCHAR2, 16, DATA)

// The second target's part rows (QZ_PART_INFO_TABLE).
#define QZ_PART_COLUMNS(COLUMN)                    \
    COLUMN(PART_NAMBER, VARCHAR2, 128, KEY)        \
    COLUMN(PART_NAME, VARCHAR2, 256, DATA)         \
    COLUMN(REVISION, VARCHAR2, 32, KEY)            \
    COLUMN(SPECIFICATION, VARCHAR2, 256, DATA)     \
    COLUMN(STOCK_KEEPING_UNIT, VARCHAR2, 32, DATA) \
    COLUMN(SHELF_LIFE, VARCHAR2, 64, DATA)         \
    COLUMN(SOURCE, VARCHAR2, 64, DATA)             \
    COLUMN(FORMULA_TYPE, VARCHAR2, 64, DATA)       \
    COLUMN(CLASSIFICATION, VARCHAR2, 64, DATA)     \
    COLUMN(APPLICANT, VARCHAR2, 64, DATA)          \
    COLUMN(APPLICANT_DATE, VARCHAR2, 32, DATA)     \
    COLUMN(PART_TYPE, VARCHAR2, 64, DATA)          \
    COLUMN(VALID_DATE, DATE, 0, DATA)              \
    COLUMN(INVALID_DATE, DATE, 0, DATA)            \
    COLUMN(STATUS, VARCHAR2, 4, DATA)              \
    COLUMN(ORIGINER, VARCHAR2, 64, DATA)           \
    COLUMN(COMMIT_TIME, DATE, 0, DATA)             \
    COLUMN(BATCH_ID, VARCHAR2, 32, DATA)           \
    COLUMN(ORIGINER_SYS, VARCHAR2, 16, DATA)

// The ERP target's BOM rows (ERP_BOM_INFO_TABLE, and ERP_BOM_TABLE where
// they are re-marked).
#define ERP_BOM_COLUMNS(COLUMN)              \
    COLUMN(SEQ_NUMBER, VARCHAR2, 16, KEY)    \
    COLUMN(P_NUMBER, VARCHAR2, 128, KEY)     \
    COLUMN(P_REV, VARCHAR2, 32, KEY)         \
    COLUMN(PART_NUMBER, VARCHAR2, 128, KEY)  \
    COLUMN(PART_REV, VARCHAR2, 32, KEY)      \
    COLUMN(QUANTITY, VARCHAR2, 32, DATA)     \
    COLUMN(UNIT, VARCHAR2, 32, DATA)         \
    COLUMN(ACQUISITION, VARCHAR2, 32, DATA)  \
    COLUMN(REPLACE_TYPE, VARCHAR2, 32, DATA) \
    COLUMN(VALID_DATE, DATE, 0, DATA)        \
    COLUMN(INVALID_DATE, DATE, 0, DATA)      \
    COLUMN(STATUS, VARCHAR2, 4, DATA)        \
    COLUMN(ORIGINER, VARCHAR2, 64, DATA)     \
    COLUMN(COMMIT_TIME, DATE, 0, DATA)       \
    COLUMN(BATCH_ID, VARCHAR2, 32, DATA)     \
    COLUMN(ORIGINER_SYS, VARCHAR2, 16, DATA)

// The second target's BOM rows (QZ_BOM_INFO_TABLE, QZ_BOM_TABLE): the ERP
// target's and WASTAGE.
#define QZ_BOM_COLUMNS(COLUMN) \
    ERP_BOM_COLUMNS(COLUMN)    \
    COLUMN(WASTAGE, VARCHAR2, 32, DATA)

// The second deployment's part rows (PART_INFO_TABLE).
#define WV_PART_COLUMNS(COLUMN)                       \
    COLUMN(PART_NUMBER, VARCHAR2, 128, KEY)           \
    COLUMN(PART_NAME, VARCHAR2, 512, DATA)            \
    COLUMN(PART_REV, VARCHAR2, 32, KEY)               \
    COLUMN(STATUS, VARCHAR2, 4, DATA)                 \
    COLUMN(BATCH_ID, VARCHAR2, 32, DATA)              \
    COLUMN(COMMIT_TIME, VARCHAR2, 32, DATA)           \
    COLUMN(ORIGINER, VARCHAR2, 64, DATA)              \
    COLUMN(PART_SPEC, VARCHAR2, 512, DATA)            \
    COLUMN(CLASS_CODE, VARCHAR2, 128, DATA)           \
    COLUMN(SOURCE, VARCHAR2, 4, DATA)                 \
    COLUMN(PROJ_CODE, VARCHAR2, 128, DATA)            \
    COLUMN(UNIT, VARCHAR2, 32, DATA)                  \
    COLUMN(RELEASED_STATUS, VARCHAR2, 4, DATA)        \
    COLUMN(INVALID_DATE, VARCHAR2, 32, DATA)          \
    COLUMN(CUSTOMER_PART_NUMBER, VARCHAR2, 128, DATA) \
    COLUMN(IS_STANDARD, VARCHAR2, 4, DATA)            \
    COLUMN(CREATER, VARCHAR2, 64, DATA)               \
    COLUMN(CREATE_DATE, DATE, 0, DATA)

// The second deployment's BOM rows (BOM_TABLE), which carry OPERATE_TIME
// themselves.
#define WV_BOM_COLUMNS(COLUMN)                 \
    COLUMN(SEQ_NUMBER, VARCHAR2, 16, KEY)      \
    COLUMN(P_NUMBER, VARCHAR2, 128, KEY)       \
    COLUMN(RELEASED_DATE, DATE, 0, DATA)       \
    COLUMN(PART_NUMBER, VARCHAR2, 128, KEY)    \
    COLUMN(VALID_DATE, DATE, 0, DATA)          \
    COLUMN(INVALID_DATE, DATE, 0, DATA)        \
    COLUMN(QUANTITY, VARCHAR2, 32, DATA)       \
    COLUMN(ASSEM_QUANTITY, VARCHAR2, 32, DATA) \
    COLUMN(OTHERS, VARCHAR2, 32, DATA)         \
    COLUMN(ULLAGE, VARCHAR2, 32, DATA)         \
    COLUMN(JOB_NUMBER, VARCHAR2, 32, DATA)     \
    COLUMN(REPLACE_TYPE, VARCHAR2, 32, DATA)   \
    COLUMN(BATCH_ID, VARCHAR2, 32, DATA)       \
    COLUMN(ORIGINER, VARCHAR2, 64, DATA)       \
    COLUMN(COMMIT_TIME, VARCHAR2, 32, DATA)    \
    COLUMN(OPERATE_TIME, VARCHAR2, 32, DATA)   \
    COLUMN(STATUS, VARCHAR2, 4, DATA)

// Field positions of the records, in column order: ERP_PART_STATUS is the
// position of STATUS in ERP_PART_COLUMNS. The BOM records share theirs.
#define ERP_PART_FIELD(name, type, size, role) ERP_PART_##name,
#define QZ_PART_FIELD(name, type, size, role) QZ_PART_##name,
#define BOM_FIELD(name, type, size, role) BOM_##name,
#define WV_PART_FIELD(name, type, size, role) WV_PART_##name,
#define WV_BOM_FIELD(name, type, size, role) WV_BOM_##name,
enum erp_part_field { ERP_PART_COLUMNS(ERP_PART_FIELD) ERP_PART_FIELDS };
enum qz_part_field { QZ_PART_COLUMNS(QZ_PART_FIELD) QZ_PART_FIELDS };
enum bom_field { QZ_BOM_COLUMNS(BOM_FIELD) QZ_BOM_FIELDS };
enum wv_part_field { WV_PART_COLUMNS(WV_PART_FIELD) WV_PART_FIELDS };
enum wv_bom_field { WV_BOM_COLUMNS(WV_BOM_FIELD) WV_BOM_FIELDS };
#undef ERP_PART_FIELD
#undef QZ_PART_FIELD
#undef BOM_FIELD
#undef WV_PART_FIELD
#undef WV_BOM_FIELD

#define STAGING_COUNT(name, type, size, role) +1
inline constexpr int ERP_BOM_FIELDS = 0 ERP_BOM_COLUMNS(STAGING_COUNT);
#undef STAGING_COUNT

// Row records: one text per column, every one empty to begin with.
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

// The column tables, in the order of the fields.
#define STAGING_COLUMN(name, type, size, role) {#name, STAGING_##type, size, STAGING_##role},
inline constexpr staging_column erp_part_columns[] = {ERP_PART_COLUMNS(STAGING_COLUMN)};
inline constexpr staging_column qz_part_columns[] = {QZ_PART_COLUMNS(STAGING_COLUMN)};
inline constexpr staging_column erp_bom_columns[] = {ERP_BOM_COLUMNS(STAGING_COLUMN)};
inline constexpr staging_column qz_bom_columns[] = {QZ_BOM_COLUMNS(STAGING_COLUMN)};
inline constexpr staging_column wv_part_columns[] = {WV_PART_COLUMNS(STAGING_COLUMN)};
inline constexpr staging_column wv_bom_columns[] = {WV_BOM_COLUMNS(STAGING_COLUMN)};
#undef STAGING_COLUMN

// A table's ordered columns and the format its DATE columns are converted
// with.
struct staging_layout {
    const staging_column *columns;
    int column_count;
    const char *date_format;
};

template <std::size_t N>
constexpr staging_layout layout_of(const staging_column (&columns)[N], const char *date_format) {
    return {columns, static_cast<int>(N), date_format};
}

inline constexpr staging_layout erp_part_layout = layout_of(erp_part_columns, STAGING_DATE_FORMAT);
inline constexpr staging_layout qz_part_layout = layout_of(qz_part_columns, STAGING_DATE_FORMAT);
inline constexpr staging_layout erp_bom_layout = layout_of(erp_bom_columns, STAGING_DATE_FORMAT);
inline constexpr staging_layout qz_bom_layout = layout_of(qz_bom_columns, STAGING_DATE_FORMAT);
inline constexpr staging_layout wv_part_layout = layout_of(wv_part_columns, STAGING_DATE_FORMAT);
inline constexpr staging_layout wv_bom_layout = layout_of(wv_bom_columns, WV_BOM_DATE_FORMAT);

// Every staging table, by name.
struct staging_table {
    const char *name;
    const staging_layout *layout;
};

inline constexpr staging_table staging_tables[] = {
    {ERP_PART_INFO_TABLE, &erp_part_layout}, {QZ_PART_INFO_TABLE, &qz_part_layout},
    {ERP_BOM_INFO_TABLE, &erp_bom_layout},   {QZ_BOM_INFO_TABLE, &qz_bom_layout},
    {ERP_BOM_TABLE, &erp_bom_layout},        {QZ_BOM_TABLE, &qz_bom_layout},
    {PART_INFO_TABLE, &wv_part_layout},      {BOM_TABLE, &wv_bom_layout},
};

// The staging table of that name; null for a table that is none.
inline const staging_table *find_staging_table(const char *name) {
    for (const staging_table &table : staging_tables)
        if (std::strcmp(table.name, name) == 0) return &table;
    return nullptr;
}

// Whether column is a key column of the layout.
inline bool is_key_column(const staging_layout &layout, const char *column) {
    for (int i = 0; i < layout.column_count; ++i)
        if (std::strcmp(layout.columns[i].name, column) == 0) return layout.columns[i].role == STAGING_KEY;
    return false;
}

#endif
