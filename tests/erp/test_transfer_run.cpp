// The transfer runs end to end against a staging database: login values,
// logon, sorting of the targets, the statements in their order, what each
// handler touches, the stored errors, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <bom/bom.h>
#include <ocisub/handles.hpp>
#include <tc/emh.h>

#include "transfer_site.hpp"

namespace {

using transfer_test::date;
using transfer_test::Form;

// Shared by the parts of class BQ2_materials and BQ2_auxiliary that p_c1_c2 builds. The price
// bq2_ckjg must stay the first entry: the failed-insert test copies this form and replaces form[0]
// to make the price too long.
const Form material_form = {{"bq2_ckjg", tcs::text_value("9.90")}, {"bq2_khth", tcs::text_value("")},
                            {"bq2_cpxh", tcs::text_value("")},     {"bq2_xsfl", tcs::text_value("")},
                            {"bq2_sqr", tcs::text_value("李四")},  {"bq2_sqsj", tcs::date_value(date("2026-03-01"))}};

// Given to C1 in p_c1_c2. The injected-failures test expects the fourth date read of its run to be
// bq2_effective_date, so adding or moving date values in these forms can shift the count it relies
// on.
const Form powder_form = {{"bq2_pflx", tcs::text_value("F")},
                          {"bq2_bzq", tcs::text_value("12")},
                          {"bq2_lpxtlx", tcs::text_value("S")},
                          {"bq2_effective_date", tcs::date_value(date("2026-01-01"))},
                          {"bq2_expiry_date", tcs::date_value(date("2028-01-01"))}};

// The tests compare this text in full with the first entry of statement_list(), whereas updates
// and inserts are listed there as short forms of table, statuses and keys.
const char batch_query[] = "SELECT batch_id_sequence.NEXTVAL FROM DUAL";

// Adds to the transfer site a small product structure and two readers for what a run leaves
// behind: the order of its statement lines on the console and the errors it stored. The console
// text is that of the latest run, but stored errors pile up, so a test that runs twice clears them
// in between.
class TransferRun : public transfer_test::TransferSite {
protected:
    // P/A with C1 and C2, each item of one revision; returns P's BOM view.
    tag_t p_c1_c2() {
        p = add_part("P", "BQ2_materials", &material_form, "套");
        c1 = add_part("C1", "BQ2_powder", &powder_form, "kg");
        // C2 gets no unit, which is why the BOM run's test expects its STOCK_KEEPING_UNIT to be
        // null, while P and C1 show theirs.
        c2 = add_part("C2", "BQ2_auxiliary", &material_form);
        // line() takes the quantity before the sequence number: C1 with "2" and "10" is later read
        // back as QUANTITY 2 and SEQ_NUMBER 10.
        return add_structure(p, {line("C1", "2", "10"), line("C2", "1", "20")});
    }
    // Null until p_c1_c2() has run; googletest builds a new fixture object for each test, so no
    // tag carries over from one test to the next.
    tag_t p = NULLTAG, c1 = NULLTAG, c2 = NULLTAG;

    // Turns each "qrySQL: " on the console into one letter, judged by the characters directly
    // before it: "update" gives u, "11" gives b, and other text gives p. At least six characters
    // must precede a marker, because at - 6 would otherwise wrap round and compare() would throw.
    std::string console_statement_lines() const {
        std::string order;
        // The ++at moves off the marker just found; without it the next find would return the same
        // position and the loop would not end.
        for (std::size_t at = 0; (at = console.find("qrySQL: ", at)) != std::string::npos; ++at)
            order += console.compare(at - 6, 6, "update") == 0 ? "u"
                     : console.compare(at - 2, 2, "11") == 0   ? "b"
                                                               : "p";
        return order;
    }

    // Looks through the whole list for one entry that matches both code and severity, so it holds
    // wherever the error stands; tests that care about the position read back() or the first entry
    // themselves.
    bool stored(int code, int severity) const {
        for (const tcs::StoredError &e : tcs::stored_errors())
            if (e.code == code && e.severity == severity) return true;
        return false;
    }
};

TEST_F(TransferRun, TheLoginPreferenceMustHoldExactlyThreeValuesOrNoLogonIsTried) {
    // The %1$ stands for the first parameter: the text expected below has the preference's name in
    // its place.
    tcs::define_error_text(919001, "登录信息 %1$ 不全");
    tag_t task = workflow({add_part("P", "BQ2_materials", nullptr)});
    // No value at all, then one too few and one too many around the required three. The first
    // values are valid logon data, so the count alone is what stops the run.
    const std::vector<std::vector<std::string>> cases = {{}, {user, password}, {user, password, identifier, "more"}};
    for (const auto &values : cases) {
        SCOPED_TRACE(values.size());
        // Without this, the error left by the previous case would satisfy the checks on back()
        // even if this case stored nothing.
        tcs::clear_stored_errors();
        tcs::define_preference("BQ2_ERP_DB_Login_Info", tcs::Scope::site, values);
        EXPECT_EQ(run("bq-erp-send-items", task), 919001);
        EXPECT_TRUE(database_events.empty()) << "no logon is tried";
        EXPECT_EQ(console.find("environment create"), std::string::npos);
        ASSERT_FALSE(tcs::stored_errors().empty());
        EXPECT_EQ(tcs::stored_errors().back().code, 919001);
        // The error is stored as information although the handler itself returns 919001; the two
        // are separate results and both are checked.
        EXPECT_EQ(tcs::stored_errors().back().severity, EMH_severity_information);
        EXPECT_EQ(tcs::stored_errors().back().text, "登录信息 BQ2_ERP_DB_Login_Info 不全");
        expect_nothing_left();
    }
}

TEST_F(TransferRun, ARefusedLogonStores919002WithTheDatabasesTextOnTheConsole) {
    // User and identifier are right and the password alone is wrong, so the refusal is ORA-01017
    // and not a failure to reach the database.
    tcs::define_preference("BQ2_ERP_DB_Login_Info", tcs::Scope::site, {user, "wrong", identifier});
    EXPECT_EQ(run("bq-erp-send-boms", workflow({})), 919002);
    EXPECT_NE(console.find("Error - ORA-01017: invalid username/password; logon denied/n提示:中间数据表访问失败\n"),
              std::string::npos)
        << console;
    ASSERT_EQ(tcs::stored_errors().size(), 1u);
    EXPECT_EQ(tcs::stored_errors()[0].code, 919002);
    EXPECT_EQ(tcs::stored_errors()[0].severity, EMH_severity_information);
    expect_nothing_left();
}

// Without a task the run has nothing to send, and closes its session.
TEST_F(TransferRun, WithoutATaskTheRunReturns0AndClosesItsSession) {
    EXPECT_EQ(run("bq-erp-send-items", NULLTAG), 0);
    // Not even the batch query is issued, unlike a run whose task exists but has no targets, which
    // takes a number and commits.
    EXPECT_TRUE(statements.empty());
    // "Quit success!" and its newline are 14 characters, so this requires the quit message to be
    // the last thing the run prints.
    EXPECT_EQ(console.substr(console.size() - 14), "Quit success!\n");
    expect_nothing_left();
}

// An entry reads as table, new status, key and old status, so "4 P 0" sets P's rows from 0 to 4,
// and "1 P 0 C1" sets the line C1 of P from 0 to 1. For parts, the updates must precede the
// insert: the new row has STATUS 0 and an update from 0 to 4 run after it would re-mark it too.
TEST_F(TransferRun, TheBomRunIssuesItsStatementsInOrder) {
    tag_t view = p_c1_c2();
    EXPECT_EQ(run("bq-erp-send-boms", workflow({p, view})), 0);
    const std::vector<std::string> expected = {batch_query,
                                               "UPDATE ERP_BOM_TABLE 4 P 0",
                                               "UPDATE ERP_BOM_TABLE 3 P 2",
                                               "UPDATE ERP_BOM_TABLE 4 P 0",
                                               "UPDATE ERP_BOM_TABLE 3 P 2",
                                               "UPDATE ERP_BOM_TABLE 1 P 0 C1",
                                               "INSERT ERP_BOM_INFO_TABLE P C1",
                                               "UPDATE ERP_BOM_TABLE 1 P 0 C2",
                                               "INSERT ERP_BOM_INFO_TABLE P C2",
                                               "UPDATE ERP_PART_INFO_TABLE 4 P A 0",
                                               "UPDATE ERP_PART_INFO_TABLE 3 P A 2",
                                               "INSERT ERP_PART_INFO_TABLE P A",
                                               "UPDATE ERP_PART_INFO_TABLE 4 C1 A 0",
                                               "UPDATE ERP_PART_INFO_TABLE 3 C1 A 2",
                                               "INSERT ERP_PART_INFO_TABLE C1 A",
                                               "UPDATE ERP_PART_INFO_TABLE 4 C2 A 0",
                                               "UPDATE ERP_PART_INFO_TABLE 3 C2 A 2",
                                               "INSERT ERP_PART_INFO_TABLE C2 A",
                                               "COMMIT"};
    EXPECT_EQ(statement_list(), expected);
    // The string is shorter than the list above, as some statements leave no qrySQL line. The ppp
    // at its end are the part inserts for P, C1 and C2.
    EXPECT_EQ(console_statement_lines(), "uuuububuppp") << "the statement lines of the console, in the same order";
    // Ordering by rowid gives the order of insertion, so this also checks that C1's line was
    // written before C2's.
    EXPECT_EQ(rows("SELECT P_NUMBER, PART_NUMBER, SEQ_NUMBER, QUANTITY, STATUS FROM ERP_BOM_INFO_TABLE ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"P", "C1", "10", "2", "0"}, {"P", "C2", "20", "1", "0"}}));
    // The expected texts are u8 literals because rows() yields what the database stores, which is
    // UTF-8, while console texts are compared with plain literals in the client's code page.
    EXPECT_EQ(rows("SELECT PART_NAMBER, PART_TYPE, STOCK_KEEPING_UNIT, STATUS FROM ERP_PART_INFO_TABLE ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"P", u8"成品", u8"套", "0"}, {"C1", u8"配方粉", "kg", "0"}, {"C2", u8"配套产品", "<null>", "0"}}));
    EXPECT_NE(console.find("=========================================================\nwv_erp_send_boms 执行结束\n"
                           "========================================================="),
              std::string::npos);
    expect_nothing_left();
}

// Earlier rows of the same keys: "0" becomes "4" and "2" becomes "3"; the
// BOM status table is re-marked, the rows inserted are never touched. The
// item handlers write the run time into OPERATE_TIME as a date, the BOM
// handlers as the text of the run time.
TEST_F(TransferRun, EarlierRowsAreReMarkedAndOperateTimeIsADateOnlyForTheItemHandlers) {
    tag_t view = p_c1_c2();
    // Each table gets rows that must change and rows that must not: P/C1 at 0 and 2 are re-marked,
    // while P/C2 at 1 has another status, Q/C1 another parent, and part C1 revision B another
    // revision.
    const char earlier[] =
        "INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('P', 'C1', '0'), ('P', 'C1', '2'), "
        "('P', 'C2', '1'), ('Q', 'C1', '0');"
        "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES ('C1', 'A', '0'), ('C1', 'A', '2'), "
        "('C1', 'B', '0');";
    seed(earlier);
    // The view is the sole target, so its components C1 and C2 are sent but P's own revision is
    // not; the item run further down relies on there being no part row for P yet.
    EXPECT_EQ(run("bq-erp-send-boms", workflow({view})), 0);
    // The fifth character of OPERATE_TIME tells the two forms apart: "2024/03/05 08:09:10" gives
    // "/", the text of the run time, and "2024-03-05 08:09:10" gives "-", a stored date.
    EXPECT_EQ(
        rows("SELECT P_NUMBER, PART_NUMBER, STATUS, substr(OPERATE_TIME, 5, 1) FROM ERP_BOM_TABLE ORDER BY rowid"),
        (std::vector<std::vector<std::string>>{
            {"P", "C1", "4", "/"}, {"P", "C1", "3", "/"}, {"P", "C2", "1", "<null>"}, {"Q", "C1", "0", "<null>"}}));
    // The rows this run inserted have no OPERATE_TIME and are of revision A, so the condition
    // leaves them out and keeps the two re-marked rows and the untouched revision B.
    EXPECT_EQ(rows("SELECT PART_NAMBER, REVISION, STATUS, substr(OPERATE_TIME, 5, 1) FROM ERP_PART_INFO_TABLE "
                   "WHERE OPERATE_TIME IS NOT NULL OR REVISION = 'B' ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{
                  {"C1", "A", "4", "/"}, {"C1", "A", "3", "/"}, {"C1", "B", "0", "<null>"}}));

    seed("INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES ('P', 'A', '0')");
    EXPECT_EQ(run("bq-erp-send-items", workflow({p})), 0);
    // Two rows are expected: the seeded one, now 4 with a date, and the new one at 0, whose
    // OPERATE_TIME is still null.
    EXPECT_EQ(rows("SELECT STATUS, substr(OPERATE_TIME, 5, 1) FROM ERP_PART_INFO_TABLE WHERE PART_NAMBER = 'P' "
                   "ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"4", "-"}, {"0", "<null>"}}));
}

// Item revisions, BOM views, and what the class names leave aside.
TEST_F(TransferRun, TargetsAreSortedByTheSubstringsOfTheirClassNames) {
    // The class name contains "Revision" but also "Master", so a sort that looked for "Revision"
    // alone would wrongly send the form as an item revision.
    tcs::define_type("BQ2_partRevision Master", "ItemRevision Master", "BQ2_partRevisionMaster");
    tag_t view = p_c1_c2();
    tag_t bvr = tcs::bom_view_revisions_of(p)[0];  // PSBOMViewRevision: "BOM" and "Revision"
    tag_t form = tcs::create_object("BQ2_partRevision Master", "P/A-form");
    const struct {
        const char *handler;
        std::vector<tag_t> targets;
        std::vector<std::string> sent;
        // The class names as printed, in the order of the targets. The BOM handler ends each with
        // a newline and the item handler runs them together, so the two kinds of text can't be
        // shared.
        const char *class_lines;
    } cases[] = {
        {"bq-erp-send-boms",
         {bvr, form},
         {batch_query, "COMMIT"},
         "type_class : PSBOMViewRevision\ntype_class : BQ2_partRevisionMaster\n"},
        {"bq-erp-send-items",
         {bvr, form, view},
         {batch_query, "COMMIT"},
         "type_class : PSBOMViewRevisiontype_class : BQ2_partRevisionMastertype_class : PSBOMView"},
        {"bq-erp-send-boms",
         {p},
         {batch_query, "UPDATE ERP_PART_INFO_TABLE 4 P A 0", "UPDATE ERP_PART_INFO_TABLE 3 P A 2",
          "INSERT ERP_PART_INFO_TABLE P A", "COMMIT"},
         "type_class : BQ2_materialsRevision\n"},
    };
    // The first two cases send nothing but still take a batch number and commit. The third shows
    // that the BOM handler also sends an item revision that is a target itself, with no BOM
    // statements.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.handler);
        EXPECT_EQ(run(c.handler, workflow(c.targets)), 0);
        EXPECT_EQ(statement_list(), c.sent);
        // The class lines are searched together with the heading before them, so an additional
        // target printed ahead of the first would be noticed.
        EXPECT_NE(console.find(std::string("\n 获得流程目标...") + c.class_lines), std::string::npos) << console;
    }
}

TEST_F(TransferRun, EveryArgumentLogsItsNameAndChangesNothing) {
    tag_t task = workflow({add_part("P", "BQ2_auxiliary", nullptr)});
    // The three arguments with a dash log their names without their values, so both debug settings
    // print the same line. "no-dash" can't be parsed and logs the failed call with 515006, yet the
    // run still returns 0.
    EXPECT_EQ(run("bq-qz-send-items", task, {"-debug=true", "-debug=false", "-other=1", "no-dash"}), 0);
    // Copied before the second run, since statement_list() then describes that run.
    std::vector<std::string> with_arguments = statement_list();
    EXPECT_NE(console.find("\n flag:debug\n flag:debug\n flag:other ifail = ITK_ask_argument_named_value((const "
                           "char*)arg, &flag, &value)\n  returns [515006]\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(run("bq-qz-send-items", task), 0);
    EXPECT_EQ(statement_list(), with_arguments);
    EXPECT_EQ(console.find(" flag:"), std::string::npos);
}

TEST_F(TransferRun, TheSecondTargetsItemRunTouchesItsPartTableOnly) {
    add_part("P", "BQ2_auxiliary", nullptr);
    seed(
        "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES ('P', 'A', '0'), ('P', 'A', '2');"
        "INSERT INTO QZ_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES ('P', 'A', '0'), ('P', 'A', '2');");
    // Keeps the text before the first "[QZ_" as the part that must not change. If that mark were
    // absent, find() would give npos and the whole text would be compared.
    std::string erp_before = staging_contents().substr(0, staging_contents().find("[QZ_"));
    EXPECT_EQ(run("bq-qz-send-items", workflow({tcs::find_object("P/A")})), 0);
    EXPECT_EQ(statement_list(), (std::vector<std::string>{batch_query, "UPDATE QZ_PART_INFO_TABLE 4 P A 0",
                                                          "UPDATE QZ_PART_INFO_TABLE 3 P A 2",
                                                          "INSERT QZ_PART_INFO_TABLE P A", "COMMIT"}));
    EXPECT_EQ(staging_contents().substr(0, staging_contents().find("[QZ_")), erp_before);
    // The seeded rows went from 0 to 4 and from 2 to 3. The new row comes last and keeps its 0,
    // because it was inserted after those updates.
    EXPECT_EQ(rows("SELECT STATUS FROM QZ_PART_INFO_TABLE ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"4"}, {"3"}, {"0"}}));
}

TEST_F(TransferRun, WithNoRowsARunStillTakesABatchNumberAndCommits) {
    EXPECT_EQ(run("bq-qz-send-boms", workflow({})), 0);
    // A task without targets differs from no task at all: the session takes its batch number and
    // commits, though there is no row to send.
    EXPECT_EQ(statement_list(), (std::vector<std::string>{batch_query, "COMMIT"}));
    expect_nothing_left();
}

TEST_F(TransferRun, ARevisionThatIsTargetAndComponentIsSentOnce) {
    // Must come before the run is set up, because this call also sets c1, which is used as a
    // target below.
    tag_t view = p_c1_c2();
    EXPECT_EQ(run("bq-qz-send-boms", workflow({c1, view})), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM QZ_PART_INFO_TABLE WHERE PART_NAMBER = 'C1'"),
              (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(rows("SELECT PART_NUMBER, WASTAGE FROM QZ_BOM_INFO_TABLE ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"C1", "<null>"}, {"C2", "<null>"}}));
}

// A value the table cannot take fails the insert: the run ends with 919011,
// nothing of it is committed, and no further row is tried.
TEST_F(TransferRun, AFailedInsertStores919011AndLeavesTheTablesAsTheyWere) {
    // Each case spoils one value and keeps the other valid, so one known table refuses its row: a
    // sequence of 17 digits stops the BOM insert, and a price of 300 digits passes the BOM rows
    // and stops the part insert.
    const struct {
        const char *what;
        std::string sequence, price;
        const char *message;
    } cases[] = {
        {"a BOM row", "12345678901234567", "9.90", "提示:插入BOM_TABLE表 失败, INSERT INTO ERP_BOM_INFO_TABLE ("},
        {"a part row", "10", std::string(300, '9'),
         "提示:插入PART_INFO_TABLE表 失败, INSERT INTO ERP_PART_INFO_TABLE ("},
    };
    // Numbers the parts T1/K1 and T2/K2, so the second case neither reuses the first one's items
    // nor matches its seeded rows.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string suffix = std::to_string(++n);
        Form form = material_form;
        form[0].second = tcs::text_value(c.price);
        tag_t top = add_part("T" + suffix, "BQ2_materials", &form);
        add_part("K" + suffix, "BQ2_materials", &form);
        tag_t view = add_structure(top, {line("K" + suffix, "1", c.sequence)});
        // The BOM row at 0 matches the update to 4 that runs before the failing insert. The equal
        // contents before and after the run therefore show that work already done was rolled back,
        // not merely that none was begun.
        seed("INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('T" + suffix + "', 'K" + suffix +
             "', '0');INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES ('K" + suffix +
             "', 'A', '2')");
        std::string before = staging_contents();
        tcs::clear_stored_errors();
        EXPECT_EQ(run("bq-erp-send-boms", workflow({top, view})), 919011);
        EXPECT_EQ(staging_contents(), before);
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        EXPECT_TRUE(stored(919011, EMH_severity_error));
        EXPECT_NE(statement_list().back(), "COMMIT");
        EXPECT_EQ(console.find("执行结束"), std::string::npos) << "the run ends at the failed insert";
        expect_nothing_left();
    }
}

// A commit that fails has sent nothing, and the action fails with 919012.
// Here the batch query fails (the sequence is missing), which closes the
// session: with no rows the commit then fails on the closed session; with
// rows the first insert does.
TEST_F(TransferRun, AFailedCommitStores919012AndAFailedInsertAfterALostSession919011) {
    // Nothing in this test puts the sequence back, so the batch query fails in the second run as
    // well.
    seed("DELETE FROM OCISUB_SEQUENCES");
    EXPECT_EQ(run("bq-erp-send-items", workflow({})), 919012);
    EXPECT_TRUE(stored(919012, EMH_severity_error));
    EXPECT_NE(console.find("SQL查询失败!\nQuit success!\n"), std::string::npos) << console;
    EXPECT_NE(console.find("execute SQL statement Error - \n"), std::string::npos)
        << "the commit on the closed session";
    expect_nothing_left();

    // Needed for the check that 919012 is absent below, since the first run has just stored it.
    tcs::clear_stored_errors();
    // One part gives the run an insert to attempt. That insert fails first and ends the run, so
    // the commit is not reached and 919012 is not stored.
    EXPECT_EQ(run("bq-erp-send-items", workflow({add_part("P", "BQ2_auxiliary", nullptr)})), 919011);
    EXPECT_TRUE(stored(919011, EMH_severity_error));
    EXPECT_FALSE(stored(919012, EMH_severity_error));
    EXPECT_EQ(rows("SELECT count(*) FROM ERP_PART_INFO_TABLE"), (std::vector<std::vector<std::string>>{{"0"}}));
    expect_nothing_left();
}

// The run status is that of the last class name asked: a failure there
// fails the action although the rows were committed. The target is sorted
// by the class name asked before it.
TEST_F(TransferRun, AFailedClassNameOfTheLastTargetIsTheRunStatus) {
    tag_t view = p_c1_c2();
    // The first call asks for the class of P's revision and succeeds; the second, for the view, is
    // the one that fails.
    tcs::arm_fault("TCTYPE_ask_class_name", 2, 515009);
    EXPECT_EQ(run("bq-erp-send-boms", workflow({p, view})), 515009);
    std::size_t first = console.find("type_class : BQ2_materialsRevision\n");
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_NE(console.find(" ifail = TCTYPE_ask_class_name(type_tag, type_class)\n  returns [515009]\n", first),
              std::string::npos);
    // The search starts one past the first hit, so the name must be printed a second time: after
    // the failed call the view still goes by the class name of P's revision.
    EXPECT_NE(console.find("type_class : BQ2_materialsRevision\n", first + 1), std::string::npos) << console;
    // As the view was taken for a revision, its lines were not read: there are no rows for C1 or
    // C2 and no BOM rows, while P's own row was committed in spite of the returned error.
    EXPECT_EQ(rows("SELECT PART_NAMBER FROM ERP_PART_INFO_TABLE"), (std::vector<std::vector<std::string>>{{"P"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM ERP_BOM_INFO_TABLE"), (std::vector<std::vector<std::string>>{{"0"}}));
    expect_nothing_left();
}

// A failed call of the run or of its collectors is reported with its call
// text and the run goes on to its commit.
TEST_F(TransferRun, InjectedFailuresAreReportedWithTheirCallTextsAndTheRunGoesOn) {
    // nth counts the calls of that function within the run, and call_text proves that the intended
    // one failed: the fifth string read, for instance, must be the one of bl_quantity. A call
    // added earlier in the run shifts these numbers. The texts must match the console exactly,
    // including those without "ifail =".
    const struct {
        const char *function;
        int nth;
        const char *call_text;
    } cases[] = {
        {"EPM_setup_parser", 1, " ifail = EPM_setup_parser(task_tag)\n"},
        {"TCTYPE_ask_object_type", 1, " TCTYPE_ask_object_type(attachments[i], &type_tag)\n"},
        {"BOM_create_window", 1, " ifail = BOM_create_window(&bom_window_tag)\n"},
        {"BOM_line_ask_all_child_lines", 1,
         " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n"},
        {"AOM_ask_value_string", 5, " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n"},
        {"ITEM_ask_unit_of_measure", 2, " ifail = ITEM_ask_unit_of_measure(item,&tag_value)\n"},
        {"UOM_ask_symbol", 3, " UOM_ask_symbol(tag_value,&value)\n"},
        {"SA_ask_user_identifier", 4, " ifail = SA_ask_user_identifier(user_tag,user_id_temp)\n"},
        {"ITEM_ask_rev_id", 2, " ITEM_ask_rev_id(rev_it->first, rev_id)\n"},
        {"AOM_ask_value_date", 4, " ifail = AOM_ask_value_date(formtags[0],\"bq2_effective_date\",&p)\n"},
        {"BOM_close_window", 1, " ifail = BOM_close_window(bom_window_tag)\n"},
    };
    // One structure serves all cases, so rows from earlier cases stay in the tables; the checks
    // below therefore look at the console and the statements, not at row counts.
    tag_t view = p_c1_c2();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.nth));
        tcs::arm_fault(c.function, c.nth, 515009);
        // These failures don't reach the run status, unlike a failed class name of the last
        // target, which the handler returns.
        EXPECT_EQ(run("bq-erp-send-boms", workflow({p, view})), 0);
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        EXPECT_EQ(statement_list().back(), "COMMIT");
        // Handles and memory must be given back even when a call failed midway; open windows are
        // dealt with separately below, because the case that refuses the close leaves one.
        EXPECT_EQ(ocisub::live_handle_count(), 0u);
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        // A window whose close the platform refused stays open; close it for the next case.
        for (tag_t window : tcs::open_bom_windows()) {
            // The loop body runs when a window is still open, so any case other than the refused
            // close that leaves one fails here.
            EXPECT_EQ(c.function, std::string("BOM_close_window"));
            BOM_close_window(window);
        }
    }
}

}  // namespace
