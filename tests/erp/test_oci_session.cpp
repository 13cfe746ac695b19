// The session layer against the database client: its console lines, the
// shape of a query's table, the open and closed rules, and what a closed
// run leaves in the database.
#include <cstring>
#include <memory>

#include <ocisub/handles.hpp>

#include "session_fixture.hpp"
#include "staging_tables.h"

namespace {

// oci_connect prints these lines before the outcome of the logon is known, so the success and
// refusal tests below both start from them and append the part that differs.
const char logon_lines[] = "environment create success!\n\ninit handle success!\n\n";

TEST_F(Session, LogonWritesItsThreeLines) {
    int status = -1;
    std::string out = console([&] { status = oci_connect(user, password, identifier.c_str()); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string(logon_lines) + "数据库连接成功!\n\n");
    EXPECT_TRUE(ociHandle.open);
}

TEST_F(Session, RefusedLogonEndsWithOneErrorLineWithoutLineEnd) {
    struct Case {
        const char *user;
        const char *password;
        bool registered;
        const char *error;
    };
    // A wrong password and an unknown user give the same text, so the message does not tell which
    // of the two was at fault. The last row has good credentials but an identifier that was not
    // registered.
    const Case cases[] = {
        {user, "wrong", true, "ORA-01017: invalid username/password; logon denied"},
        {user, "pA55WORD", true, "ORA-01017: invalid username/password; logon denied"},
        {"nobody", password, true, "ORA-01017: invalid username/password; logon denied"},
        {user, password, false, "ORA-12154: TNS:could not resolve the connect identifier specified"},
    };
    for (const Case &c : cases) {
        std::string database = c.registered ? identifier : identifier + "_unknown";
        int status = 0;
        std::string out = console([&] { status = oci_connect(c.user, c.password, database.c_str()); });
        EXPECT_EQ(status, -1) << c.error;
        // The expected text ends in a slash and the letter n, two ordinary characters, so no line
        // break follows the error.
        EXPECT_EQ(out, std::string(logon_lines) + "Error - " + c.error + "/n");
        EXPECT_FALSE(ociHandle.open);
        EXPECT_EQ(ocisub::live_handle_count(), 0u) << "a refused logon leaves no handle behind";
        EXPECT_EQ(ociHandle.p_env, nullptr);
    }
}

// Owns the table that oci_query hands back and frees it when the test leaves scope. The counts
// start at -1 so that a count nobody wrote differs from a real 0. The destructor also runs with
// cells still null, as after an empty result, so oci_free_table has to accept that. A copy would
// free the same table twice, hence query takes a pointer.
struct Table {
    int columns = -1;
    int rows = -1;
    char ***cells = nullptr;
    ~Table() { oci_free_table(cells); }
};

int query(const char *sql, Table *t) {
    return oci_query(sql, &t->columns, &t->rows, &t->cells);
}

// Both levels of the table end in a null pointer: for one row of one column, cells[0] is {"1",
// null} and cells[1] is null. The "1" holds only while nothing has drawn from the sequence before.
TEST_F(Session, OneRowOfOneColumnGivesTwoRowEntriesTheFirstWithTwoCells) {
    connect();
    Table t;
    std::string out = console([&] { EXPECT_EQ(query("SELECT batch_id_sequence.NEXTVAL FROM DUAL", &t), 0); });
    EXPECT_EQ(out, "execute SQL  success!\n\n");
    ASSERT_EQ(t.rows, 1);
    ASSERT_EQ(t.columns, 1);
    ASSERT_NE(t.cells[0], nullptr);
    EXPECT_STREQ(t.cells[0][0], "1");
    EXPECT_EQ(t.cells[0][1], nullptr);
    EXPECT_EQ(t.cells[1], nullptr);
}

// An empty result is a success: the status is 0 and the column count is still filled in, but cells
// stays null. A caller must look at the row count before it indexes the table.
TEST_F(Session, NoRowsGivesZeroAndNoTable) {
    connect();
    Table t;
    console([&] { EXPECT_EQ(query("SELECT STATUS FROM ERP_PART_INFO_TABLE", &t), 0); });
    EXPECT_EQ(t.rows, 0);
    EXPECT_EQ(t.columns, 1);
    EXPECT_EQ(t.cells, nullptr);
}

TEST_F(Session, QueryHandsBackEveryRowAndColumnInOrder) {
    seed("INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION) VALUES ('P1','A'),('P2','B'),('P3','C')");
    connect();
    Table t;
    console([&] { EXPECT_EQ(query("SELECT PART_NAMBER, REVISION FROM ERP_PART_INFO_TABLE ORDER BY 1", &t), 0); });
    ASSERT_EQ(t.rows, 3);
    ASSERT_EQ(t.columns, 2);
    const char *expected[3][2] = {{"P1", "A"}, {"P2", "B"}, {"P3", "C"}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_STREQ(t.cells[r][0], expected[r][0]);
        EXPECT_STREQ(t.cells[r][1], expected[r][1]);
        EXPECT_EQ(t.cells[r][2], nullptr);
    }
    EXPECT_EQ(t.cells[3], nullptr);
}

// oci_query closes the session itself when the statement fails, which is where the last console
// line comes from. A caller has to connect again before its next statement.
TEST_F(Session, FailedQueryClosesTheSession) {
    connect();
    Table t;
    std::string out = console([&] { EXPECT_EQ(query("SELECT * FROM NO_SUCH_TABLE", &t), -1); });
    EXPECT_EQ(out, "execute SQL  Error - ORA-00942: table or view does not exist\nSQL查询失败!\nQuit success!\n");
    EXPECT_FALSE(ociHandle.open);
}

TEST_F(Session, QuitTwiceWritesTwiceAndReleasesOnce) {
    connect();
    EXPECT_GT(ocisub::live_handle_count(), 0u);
    // The counter runs on across calls, so the test compares it with this snapshot. An unchanged
    // value after the second quit shows that no released handle was passed to the client again.
    std::size_t refused = ocisub::refused_handle_calls();
    EXPECT_EQ(console([] {
                  oci_quit();
                  oci_quit();
              }),
              "Quit success!\nQuit success!\n");
    EXPECT_EQ(ocisub::live_handle_count(), 0u);
    EXPECT_EQ(ocisub::refused_handle_calls(), refused);
}

TEST_F(Session, ClosedSessionFailsWithoutTouchingReleasedHandles) {
    connect();
    console(oci_quit);
    std::size_t refused = ocisub::refused_handle_calls();
    int status = 0;
    EXPECT_EQ(console([&] { status = oci_execute("COMMIT", {}); }),
              "prepare SQL statements error!\n\nexecute SQL statement Error - \n");
    EXPECT_EQ(status, -1);
    Table t;
    // On a closed session the query path still runs the quit, so its line appears a second time
    // although there is nothing left to release.
    EXPECT_EQ(console([&] { status = query("SELECT 1 FROM DUAL", &t); }),
              "SQL Preparing failed/nSQL查询失败!\nQuit success!\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ocisub::refused_handle_calls(), refused);
}

TEST_F(Session, ErrorTextLongerThan99CharactersIsCut) {
    connect();
    std::string column(120, 'X');
    std::string full = "ORA-00904: \"" + column + "\": invalid identifier";
    std::string sql = "UPDATE ERP_BOM_TABLE SET " + column + " = :1";
    int status = 0;
    std::string out = console([&] { status = oci_execute(sql.c_str(), {"v"}); });
    EXPECT_EQ(status, -1);
    // The prefix up to and including the quote is 12 characters, so the 99 that survive are that
    // prefix and 87 of the 120 X's. No quit line follows: unlike a failed query, a failed
    // oci_execute leaves the session open.
    EXPECT_EQ(out, "prepare SQL statements success!\n\nexecute SQL statement Error - " + full.substr(0, 99) + "\n");
}

// Integers take the first placeholders, texts the ones after them; a text
// input is bound with 100 bytes, so it carries 99 characters at most.
TEST_F(Session, PreparedQueryNumbersIntegersBeforeTexts) {
    connect();
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {{"abc", "abc"}, {std::string(150, 'x'), std::string(99, 'x')}};
    for (const Case &c : cases) {
        auto inputs = std::make_unique<oci_value_set>();
        auto outputs = std::make_unique<oci_value_set>();
        inputs->int_values[0] = 2;
        inputs->int_values[1] = 3;
        inputs->int_count = 2;
        std::strcpy(inputs->text_values[0], c.text.c_str());
        inputs->text_count = 1;
        console([&] { ASSERT_EQ(oci_prepare_query("SELECT :1 * :2, :3 FROM DUAL", outputs.get(), inputs.get()), 0); });
        // oci_prepare_query has already run the statement, but outputs is filled by this fetch.
        // Both value sets therefore have to stay alive until it returns. The product 2 * 3 arrives
        // as the text "6".
        ASSERT_EQ(OCIStmtFetch2(ociHandle.p_sql, ociHandle.p_err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
        EXPECT_STREQ(outputs->text_values[0], "6");
        EXPECT_EQ(outputs->text_values[1], c.expected);
    }
}

// The mend: the log-off of a closed run must not commit what the run left
// open, here rows before a failed insert.
TEST_F(Session, QuitKeepsCommittedRowsAndDropsTheRest) {
    connect();
    const char *insert = "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, STATUS) VALUES (:1, :2)";
    std::string too_long(200, 'x');
    console([&] {
        // COMMITTED is made permanent, OPEN succeeds but stays uncommitted, and FAILING is refused
        // because its status is too long. The failure leaves the session open, so oci_quit decides
        // what becomes of OPEN; had it committed, the read below would also list that row.
        EXPECT_EQ(oci_execute(insert, {"COMMITTED", "0"}), 0);
        EXPECT_EQ(commit_transaction(), 0);
        EXPECT_EQ(oci_execute(insert, {"OPEN", "0"}), 0);
        EXPECT_EQ(oci_execute(insert, {"FAILING", too_long}), -1);
        oci_quit();
    });
    EXPECT_EQ(read("SELECT group_concat(PART_NAMBER) FROM ERP_PART_INFO_TABLE"), "COMMITTED");
}

}  // namespace
