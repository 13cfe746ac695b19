// The staging-table statements against a staging database: the column order
// of every insert, the date conversion, the status updates and what each
// one touches, texts in the client's code page, and values the database
// refuses.
#include <cstdio>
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
std::string error_line(const std::string &text) { return text.substr(0, OCI_ERROR_TEXT_SIZE - 1); }

const char run_time[] = "2024/03/05 08:09:10";
const char run_date[] = "2024-03-05 08:09:10";

std::vector<std::string> split(const std::string &s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = s.find(separator); at != std::string::npos; at = s.find(separator, start)) {
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::vector<std::string> named_columns(const std::string &insert) {
    size_t open = insert.find('(');
    return split(insert.substr(open + 1, insert.find(')') - open - 1), ',');
}

struct LayoutCase {
    const char *table;
    const staging_layout *layout;
    std::vector<std::string> columns;
    std::vector<int> date_positions;
};

const std::vector<std::string> bom_columns = {
    "SEQ_NUMBER", "P_NUMBER", "P_REV", "PART_NUMBER", "PART_REV", "QUANTITY", "UNIT", "ACQUISITION",
    "REPLACE_TYPE", "VALID_DATE", "INVALID_DATE", "STATUS", "ORIGINER", "COMMIT_TIME", "BATCH_ID", "ORIGINER_SYS"};

std::vector<std::string> with(std::vector<std::string> columns, const char *last) {
    columns.push_back(last);
    return columns;
}

const LayoutCase layout_cases[] = {
    {ERP_PART_INFO_TABLE, &erp_part_layout,
     {"PART_NAMBER", "PART_NAME", "REVISION", "SPECIFICATION", "CUSTOMER_PART_NUMBER", "PART_MODEL",
      "STOCK_KEEPING_UNIT", "SHELF_LIFE", "SOURCE", "FORMULA_TYPE", "CLASSIFICATION", "SALE_CLASSIFICATION",
      "INDICATIVE_PRICE", "APPLICANT", "APPLICANT_DATE", "PART_TYPE", "VALID_DATE", "INVALID_DATE", "STATUS",
      "ORIGINER", "COMMIT_TIME", "BATCH_ID", "ORIGINER_SYS"},
     {17, 18, 21}},
    {QZ_PART_INFO_TABLE, &qz_part_layout,
     {"PART_NAMBER", "PART_NAME", "REVISION", "SPECIFICATION", "STOCK_KEEPING_UNIT", "SHELF_LIFE", "SOURCE",
      "FORMULA_TYPE", "CLASSIFICATION", "APPLICANT", "APPLICANT_DATE", "PART_TYPE", "VALID_DATE", "INVALID_DATE",
      "STATUS", "ORIGINER", "COMMIT_TIME", "BATCH_ID", "ORIGINER_SYS"},
     {13, 14, 17}},
    {ERP_BOM_INFO_TABLE, &erp_bom_layout, bom_columns, {10, 11, 14}},
    {QZ_BOM_INFO_TABLE, &qz_bom_layout, with(bom_columns, "WASTAGE"), {10, 11, 14}},
};

bool is_date(const LayoutCase &c, int position) {
    for (int p : c.date_positions)
        if (p == position) return true;
    return false;
}

// Each field carries its own position, so a value in the wrong column
// shows; date fields name their position as the day.
std::string field_value(const LayoutCase &c, int position, bool as_stored) {
    if (!is_date(c, position)) return "v" + std::to_string(position);
    char text[32];
    std::snprintf(text, sizeof text, as_stored ? "2024-01-%02d 00:00:00" : "2024/01/%02d 00:00:00", position);
    return text;
}

TEST_F(Staging, InsertFillsEveryColumnInColumnTableOrder) {
    for (const LayoutCase &c : layout_cases) {
        SCOPED_TRACE(c.table);
        std::string insert = insert_statement(c.table, *c.layout);
        EXPECT_EQ(named_columns(insert), c.columns);
        std::vector<std::string> fields;
        for (int i = 1; i <= c.layout->column_count; ++i) fields.push_back(field_value(c, i, false));
        ASSERT_EQ(run([&] { return insert_row_fields(c.table, *c.layout, fields.data()); }), 0);
        ASSERT_EQ(run(commit_transaction), 0);
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(read("SELECT " + c.columns[i] + " FROM " + c.table),
                      field_value(c, static_cast<int>(i) + 1, true))
                << c.columns[i];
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
         "ORA-12899: value too large for column \"ERP_USER\".\"ERP_PART_INFO_TABLE\".\"STATUS\" (actual: 5, maximum: 4)"},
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
        EXPECT_EQ(out, "prepare SQL statements success!\n\nexecute SQL statement Error - " + error_line(c.error) + "\n");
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
        seed("DELETE FROM ERP_PART_INFO_TABLE;"
             "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS, BATCH_ID) VALUES"
             " ('PART-0000000000000-1','A','0','hit'), ('PART-0000000000000-1','B','0','other revision'),"
             " ('PART-0000000000000-2','A','0','other part'), ('PART-0000000000000-1','A','2','other status')");
        ASSERT_EQ(run([&] {
                      return update_part_status(ERP_PART_INFO_TABLE, "4", run_time, "PART-0000000000000-1", "A", "0", c.kind);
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
        seed("DELETE FROM ERP_BOM_TABLE; DELETE FROM ERP_BOM_INFO_TABLE;"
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
