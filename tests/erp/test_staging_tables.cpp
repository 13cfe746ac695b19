// The staging tables' layouts against the shipped schema, and their
// statements against a staging database: the column order of every insert,
// the date conversion, the status updates and what each one touches, texts
// in the client's code page, and values the database refuses.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include "commands.hpp"
#include "session_fixture.hpp"
#include "staging_tables.h"

namespace {

class Staging : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        connect();
    }

    int run(const std::function<int()> &statement, std::string *out = nullptr) {
        int status = 0;
        std::string text = console([&] { status = statement(); });
        if (out) *out = text;
        return status;
    }
};

// An error text as the layer prints it: its 100-byte buffer holds 99.
std::string error_line(const std::string &text) {
    return text.substr(0, OCI_ERROR_TEXT_SIZE - 1);
}

const char run_time[] = "2024/03/05 08:09:10";
const char run_date[] = "2024-03-05 08:09:10";

// A column as the shipped schema declares it.
struct SchemaColumn {
    std::string name;
    std::string type;  // "VARCHAR2(n)" or "DATE"
    bool operator==(const SchemaColumn &other) const { return name == other.name && type == other.type; }
};

std::ostream &operator<<(std::ostream &out, const SchemaColumn &c) {
    return out << c.name << " " << c.type;
}

SchemaColumn declared(const staging_column &c) {
    return {c.name, c.type == STAGING_DATE ? "DATE" : "VARCHAR2(" + std::to_string(c.size) + ")"};
}

// The check that holds a column to its type and size, as the schema names
// it after its table and column.
std::string column_check(const char *table, const staging_column &c) {
    std::string name = std::string("CONSTRAINT \"") + table + "." + c.name + "\" CHECK (";
    if (c.type == STAGING_DATE)
        return name + c.name + " IS NULL OR strftime('%Y-%m-%d %H:%M:%S', " + c.name + ") IS " + c.name + ")";
    return name + "length(" + c.name + ") <= " + std::to_string(c.size) + ")";
}

// A table's columns as the layout has them, and OPERATE_TIME last where
// its rows do not carry it.
std::vector<staging_column> table_columns(const staging_layout &layout) {
    std::vector<staging_column> columns(layout.columns, layout.columns + layout.column_count);
    bool carries_operate_time = false;
    for (const staging_column &c : columns) carries_operate_time |= c.name == std::string(OPERATE_TIME_COLUMN.name);
    if (!carries_operate_time) columns.push_back(OPERATE_TIME_COLUMN);
    return columns;
}

// What the shipped schema made of the fixture's database, read on a
// connection of its own: the staging tables (not the client's dictionary),
// each table's columns and its indexes' columns.
class Schema {
public:
    explicit Schema(const std::string &path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
    ~Schema() { sqlite3_close(db_); }
    Schema(const Schema &) = delete;
    Schema &operator=(const Schema &) = delete;

    std::vector<std::string> tables() const {
        return texts(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT GLOB 'OCISUB_*' "
            "AND name NOT GLOB 'sqlite_*' ORDER BY name",
            0);
    }
    std::vector<SchemaColumn> columns(const std::string &table) const {
        std::vector<std::string> names = texts("PRAGMA table_info(" + table + ")", 1);
        std::vector<std::string> types = texts("PRAGMA table_info(" + table + ")", 2);
        std::vector<SchemaColumn> columns;
        for (size_t i = 0; i < names.size(); ++i) columns.push_back({names[i], types[i]});
        return columns;
    }
    std::string statement(const std::string &table) const {
        std::vector<std::string> sql = texts("SELECT sql FROM sqlite_master WHERE name = '" + table + "'", 0);
        return sql.empty() ? std::string() : sql[0];
    }
    std::vector<std::string> indexed_columns(const std::string &table) const {
        std::vector<std::string> columns;
        for (const std::string &index : texts("PRAGMA index_list(" + table + ")", 1))
            for (const std::string &column : texts("PRAGMA index_info(" + index + ")", 2)) columns.push_back(column);
        return columns;
    }

private:
    sqlite3 *db_ = nullptr;

    std::vector<std::string> texts(const std::string &sql, int column) const {
        std::vector<std::string> out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(stmt, column);
            out.push_back(text ? reinterpret_cast<const char *>(text) : "");
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

// The layouts and the shipped schema are one: the same tables, each with
// the same columns in the same order, of the same types and sizes, each
// held to its size by the schema's check, and indexes only on the key
// columns the status updates match and STATUS.
TEST_F(Staging, EveryTableIsTheShippedSchemasTable) {
    Schema schema(path);
    std::vector<std::string> names;
    for (const staging_table &t : staging_tables) names.push_back(t.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(schema.tables(), names);
    for (const staging_table &t : staging_tables) {
        SCOPED_TRACE(t.name);
        std::vector<SchemaColumn> expected;
        for (const staging_column &c : table_columns(*t.layout)) expected.push_back(declared(c));
        EXPECT_EQ(schema.columns(t.name), expected);
        std::string create = schema.statement(t.name);
        for (const staging_column &c : table_columns(*t.layout))
            EXPECT_TRUE(create.find(column_check(t.name, c)) != std::string::npos) << "no " << column_check(t.name, c);
        for (const std::string &column : schema.indexed_columns(t.name))
            EXPECT_TRUE(column == STATUS_COLUMN || is_key_column(*t.layout, column.c_str())) << column;
    }
}

// Each field carries its own position, so a value in the wrong column
// shows; a field of a column the schema declares DATE names its position
// as the day, which only TO_DATE stores as a date.
std::string field_value(const SchemaColumn &column, int position, bool as_stored) {
    if (column.type != "DATE") return "v" + std::to_string(position);
    char text[32];
    std::snprintf(text, sizeof text, as_stored ? "2024-01-%02d 00:00:00" : "2024/01/%02d 00:00:00", position);
    return text;
}

TEST_F(Staging, InsertFillsEverySchemaColumnInItsOrder) {
    Schema schema(path);
    for (const staging_table &t : staging_tables) {
        SCOPED_TRACE(t.name);
        std::vector<SchemaColumn> columns = schema.columns(t.name);
        ASSERT_GE(columns.size(), static_cast<size_t>(t.layout->column_count));
        std::vector<std::string> fields;
        for (int i = 0; i < t.layout->column_count; ++i)
            fields.push_back(field_value(columns[static_cast<size_t>(i)], i + 1, false));
        ASSERT_EQ(run([&] { return insert_row_fields(t.name, *t.layout, fields.data()); }), 0);
        ASSERT_EQ(run(commit_transaction), 0);
        for (int i = 0; i < t.layout->column_count; ++i) {
            const SchemaColumn &column = columns[static_cast<size_t>(i)];
            EXPECT_EQ(read("SELECT " + column.name + " FROM " + t.name), field_value(column, i + 1, true))
                << column.name;
        }
    }
}

TEST_F(Staging, SameMomentWithSlashesOrHyphensIsTheSameDate) {
    erp_part_row row;
    row.field[ERP_PART_PART_NAMBER] = "P1";
    row.field[ERP_PART_VALID_DATE] = run_date;
    row.field[ERP_PART_COMMIT_TIME] = run_time;
    ASSERT_EQ(run([&] { return insert_row(ERP_PART_INFO_TABLE, row); }), 0);
    ASSERT_EQ(run(commit_transaction), 0);
    EXPECT_EQ(read("SELECT COMMIT_TIME FROM ERP_PART_INFO_TABLE"), run_date);
    EXPECT_EQ(read("SELECT VALID_DATE = COMMIT_TIME FROM ERP_PART_INFO_TABLE"), "1");
}

// APPLICANT_DATE holds a formatted date but is a text column.
TEST_F(Staging, EmptyDateStoresNullAndTextDatesStayText) {
    qz_part_row row;
    row.field[QZ_PART_PART_NAMBER] = "P1";
    row.field[QZ_PART_APPLICANT_DATE] = run_time;
    row.field[QZ_PART_COMMIT_TIME] = run_time;
    ASSERT_EQ(run([&] { return insert_row(QZ_PART_INFO_TABLE, row); }), 0);
    ASSERT_EQ(run(commit_transaction), 0);
    EXPECT_EQ(read("SELECT VALID_DATE FROM QZ_PART_INFO_TABLE"), "<null>");
    EXPECT_EQ(read("SELECT INVALID_DATE FROM QZ_PART_INFO_TABLE"), "<null>");
    EXPECT_EQ(read("SELECT APPLICANT_DATE FROM QZ_PART_INFO_TABLE"), run_time);
}

TEST_F(Staging, ValuesTheDatabaseCannotTakeFailTheInsertWithItsMessage) {
    struct Case {
        int field;
        std::string value;
        const char *error;  // nullptr: taken
    };
    const Case cases[] = {
        {ERP_PART_PART_NAMBER, std::string(128, 'x'), nullptr},
        {ERP_PART_PART_NAMBER, std::string(129, 'x'),
         "ORA-12899: value too large for column \"ERP_USER\".\"ERP_PART_INFO_TABLE\".\"PART_NAMBER\" (actual: 129, "
         "maximum: 128)"},
        {ERP_PART_STATUS, "12345",
         "ORA-12899: value too large for column \"ERP_USER\".\"ERP_PART_INFO_TABLE\".\"STATUS\" (actual: 5, maximum: "
         "4)"},
        {ERP_PART_VALID_DATE, "2024-13-05 00:00:00", "ORA-01843: not a valid month"},
        {ERP_PART_COMMIT_TIME, "05.03.2024", "ORA-01861: literal does not match format string"},
    };
    for (const Case &c : cases) {
        erp_part_row row;
        row.field[c.field] = c.value;
        std::string out;
        int status = run([&] { return insert_row(ERP_PART_INFO_TABLE, row); }, &out);
        if (!c.error) {
            EXPECT_EQ(status, 0) << out;
            continue;
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(out,
                  "prepare SQL statements success!\n\nexecute SQL statement Error - " + error_line(c.error) + "\n");
    }
}

// Sizes count the bytes of the database's character set, AL32UTF8 by
// default, whatever the bytes of the client's code page: 85 Chinese
// characters fill 255 bytes of a VARCHAR2(256).
TEST_F(Staging, ChineseTextsAreStoredAsUtf8AndReadBackInTheClientsCodePage) {
    erp_part_row row;
    row.field[ERP_PART_PART_NAMBER] = "P1";
    row.field[ERP_PART_PART_NAME] = "粉末涂料";
    row.field[ERP_PART_PART_TYPE] = "原材料";
    std::string name_of_85;
    for (int i = 0; i < 17; ++i) name_of_85 += "环氧粉末料";
    row.field[ERP_PART_SPECIFICATION] = name_of_85;
    ASSERT_EQ(run([&] { return insert_row(ERP_PART_INFO_TABLE, row); }), 0);
    ASSERT_EQ(run(commit_transaction), 0);

    std::string read_back = scratch_dir->file("sqlite3.txt");
    EXPECT_EQ(testsupport::run_program({SQLITE3_PROGRAM, path,
                                        "SELECT PART_NAME || '|' || PART_TYPE || '|' || length(SPECIFICATION) "
                                        "FROM ERP_PART_INFO_TABLE"},
                                       read_back),
              0);
    EXPECT_EQ(testsupport::read_all(read_back), u8"粉末涂料|原材料|85\n");

    int columns = 0;
    int rows = 0;
    char ***table = nullptr;
    ASSERT_EQ(run([&] { return oci_query("SELECT PART_NAME FROM ERP_PART_INFO_TABLE", &columns, &rows, &table); }), 0);
    ASSERT_EQ(rows, 1);
    EXPECT_STREQ(table[0][0], "粉末涂料");
    oci_free_table(table);
}

TEST_F(Staging, ValuesAreBoundNeverPartOfTheStatement) {
    erp_part_row row;
    row.field[ERP_PART_PART_NAMBER] = "P1";
    row.field[ERP_PART_PART_NAME] = "x'); DELETE FROM ERP_PART_INFO_TABLE; --";
    ASSERT_EQ(run([&] { return insert_row(ERP_PART_INFO_TABLE, row); }), 0);
    ASSERT_EQ(run(commit_transaction), 0);
    EXPECT_EQ(read("SELECT PART_NAME FROM ERP_PART_INFO_TABLE"), row.field[ERP_PART_PART_NAME]);
}

// The keys are compared in full: the ids share their first 19 characters.
TEST_F(Staging, PartStatusUpdateMatchesPartRevisionAndOldStatus) {
    struct Case {
        operate_time_kind kind;
        const char *operate_time;
    };
    const Case cases[] = {{OPERATE_TIME_AS_DATE, run_date}, {OPERATE_TIME_AS_TEXT, run_time}};
    for (const Case &c : cases) {
        seed(
            "DELETE FROM ERP_PART_INFO_TABLE;"
            "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS, BATCH_ID) VALUES"
            " ('PART-0000000000000-1','A','0','hit'), ('PART-0000000000000-1','B','0','other revision'),"
            " ('PART-0000000000000-2','A','0','other part'), ('PART-0000000000000-1','A','2','other status')");
        ASSERT_EQ(run([&] {
                      return update_part_status(ERP_PART_INFO_TABLE, "4", run_time, "PART-0000000000000-1", "A", "0",
                                                c.kind);
                  }),
                  0);
        ASSERT_EQ(run(commit_transaction), 0);
        EXPECT_EQ(read("SELECT group_concat(BATCH_ID) FROM ERP_PART_INFO_TABLE WHERE STATUS = '4'"), "hit");
        EXPECT_EQ(read("SELECT OPERATE_TIME FROM ERP_PART_INFO_TABLE WHERE STATUS = '4'"), c.operate_time);
        EXPECT_EQ(read("SELECT count(*) FROM ERP_PART_INFO_TABLE WHERE OPERATE_TIME IS NULL"), "3");
    }
}

TEST_F(Staging, BomStatusUpdatesChangeTheStatusTableOnly) {
    struct Case {
        const char *name;
        std::function<int()> update;
        const char *changed;
    };
    const Case cases[] = {
        {"parent", [] { return update_bom_status(ERP_BOM_TABLE, "4", run_time, "PARENT-000000000001", "0"); },
         "P1-C1,P1-C2"},
        {"line", [] { return update_bom_line_status(ERP_BOM_TABLE, "1", run_time, "PARENT-000000000001", "0", "C1"); },
         "P1-C1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seed(
            "DELETE FROM ERP_BOM_TABLE; DELETE FROM ERP_BOM_INFO_TABLE;"
            "INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS, BATCH_ID) VALUES"
            " ('PARENT-000000000001','C1','0','P1-C1'), ('PARENT-000000000001','C2','0','P1-C2'),"
            " ('PARENT-000000000002','C1','0','P2-C1'), ('PARENT-000000000001','C1','2','P1-C1 at 2');"
            "INSERT INTO ERP_BOM_INFO_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('PARENT-000000000001','C1','0')");
        ASSERT_EQ(run(c.update), 0);
        ASSERT_EQ(run(commit_transaction), 0);
        EXPECT_EQ(read("SELECT group_concat(BATCH_ID) FROM (SELECT BATCH_ID FROM ERP_BOM_TABLE "
                       "WHERE STATUS NOT IN ('0', '2') AND OPERATE_TIME = '2024/03/05 08:09:10' ORDER BY 1)"),
                  c.changed);
        EXPECT_EQ(read("SELECT STATUS FROM ERP_BOM_INFO_TABLE"), "0");
    }
}

// A run that ends without a commit gives its batch number up; the next run
// gets a new one, as from an Oracle sequence.
TEST_F(Staging, BatchNumbersCountUpAcrossRunsThatRolledBack) {
    std::vector<std::string> numbers;
    for (int run_number = 0; run_number < 2; ++run_number) {
        if (!ociHandle.open) connect();
        int columns = 0;
        int rows = 0;
        char ***table = nullptr;
        ASSERT_EQ(run([&] { return next_batch_id(&columns, &rows, &table); }), 0);
        numbers.push_back(table[0][0]);
        oci_free_table(table);
        console(oci_quit);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
}

TEST_F(Staging, OthersSeeTheRunsRowsOnlyAfterTheCommit) {
    erp_bom_row row;
    row.field[BOM_P_NUMBER] = "P";
    ASSERT_EQ(run([&] { return insert_row(ERP_BOM_INFO_TABLE, row); }), 0);
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_INFO_TABLE"), "0");
    ASSERT_EQ(run(commit_transaction), 0);
    EXPECT_EQ(read("SELECT count(*) FROM ERP_BOM_INFO_TABLE"), "1");
}

}  // namespace
