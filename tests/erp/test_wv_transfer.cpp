// The second deployment's transfers: its part rows (types, composed names
// and PART_SPEC texts, class codes, sources, release and creation facts),
// its BOM rows, and its two runs against a staging database: statements in
// order, what each re-marks, the date columns, and what failures leave.
#include <gtest/gtest.h>

#include <ocisub/handles.hpp>
#include <tc/emh.h>

#include "captured_output.hpp"
#include "row_collectors.h"
#include "transfer_site.hpp"

namespace {

using transfer_test::date;
using transfer_test::Form;
// One inner vector stands for one table row with its columns as text. A database null reads
// "<null>", so it can be told apart from an empty string.
typedef std::vector<std::vector<std::string>> Rows;

// The row tests hand this batch number and run time straight to the collector, so both can be
// compared literally. In the runs the number comes from the sequence and the time from the clock
// of the run, so those tests check relations between columns instead.
const std::string batch = "42";
const std::string run_time = "2026/03/05 08:09:10";
// Both statement lists below start with this text: the batch number is fetched before any row is
// marked or inserted, even when there turns out to be nothing to send.
const char batch_query[] = "SELECT batch_id_sequence.NEXTVAL FROM DUAL";

// wv3_empty exists but has no text, which exercises the skipping of empty values, and wv3_gl is a
// list that shows as "12W,24W". Keep wv3_xmdh first: the failed-insert test replaces
// form[0].second to change the project text.
const Form product_form = {{"wv3_xmdh", tcs::text_value("XM-9")},  {"wv3_khljh", tcs::text_value("KH-1")},
                           {"wv3_pm", tcs::text_value("电源")},    {"wv3_empty", tcs::text_value("")},
                           {"wv3_xh", tcs::text_value("PS-12")},   {"wv3_gl", tcs::text_list_value({"12W", "24W"})},
                           {"wv3_YCLgg", tcs::text_value("0.5mm")}};

// Holds the transfer's settings in two forms, as site preferences and as the members lists and
// class_codes. The row tests pass the members to the collector through collect() and read one row
// back; the runs go through the action handlers, which read the property lists from the
// preferences. A change to one form has to be made in the other too, or the two groups of tests
// describe different sites.
class WvSite : public transfer_test::TransferSite {
protected:
    void SetUp() override {
        TransferSite::SetUp();
        // WV3_CPX is built on the finished product type WV3_CP, yet the test on types expects it
        // to be refused. It shows that the type's own name has to match and that descent from a
        // sent type is not enough.
        tcs::define_type("WV3_CPX", "WV3_CP", "WV3_CPX");
        tcs::define_type("WV3_CPXRevision", "WV3_CPRevision", "WV3_CPXRevision");
        // The empty property stands between two filled ones, so a join that failed to skip it
        // would show up as a doubled "/".
        tcs::define_preference("Cust_ERP_PLM_CP_Name_Props", tcs::Scope::site, {"object_name", "wv3_empty", "wv3_pm"});
        tcs::define_preference("Cust_ERP_PLM_CP_GG_Props", tcs::Scope::site, {"wv3_xh", "wv3_gl"});
        tcs::define_preference("Cust_ERP_PLM_BCP_Name_Props", tcs::Scope::site, {"wv3_pm"});
        tcs::define_preference("Cust_ERP_PLM_BCP_GG_Props", tcs::Scope::site, {"wv3_empty", "wv3_xh"});
        tcs::define_preference("Cust_ERP_PLM_YCL_NAME_Props", tcs::Scope::site, {"wv3_empty", "object_name"});
        tcs::define_preference("Cust_ERP_PLM_Class_Code_Mapping", tcs::Scope::site,
                               {"1.05.01@Y7", "1.05@Y4", "2.01@Z4"});
        lists.cp_name = {"object_name", "wv3_empty", "wv3_pm"};
        lists.cp_spec = {"wv3_xh", "wv3_gl"};
        lists.bcp_name = {"wv3_pm"};
        lists.bcp_spec = {"wv3_empty", "wv3_xh"};
        lists.ycl_name = {"wv3_empty", "object_name"};
        class_codes = {{"1.05.01", "Y7"}, {"1.05", "Y4"}, {"2.01", "Z4"}};
    }

    // Runs the collector with standard output captured and returns its packed rows unpacked. The
    // captured text replaces console at each call, so a check on console must come before the next
    // collect() or one_row().
    std::deque<wv_part_row> collect(const tag_set &revisions) {
        packed_rows<wv_part_row> rows;
        testsupport::CapturedStdout captured;
        collect_wv_part_rows(revisions, class_codes, rows, batch, run_time, lists);
        console = captured.take();
        return rows.unpacked();
    }

    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. If no
    // row came, an empty one is returned, so the caller's comparisons fail cleanly instead of
    // indexing an empty deque.
    wv_part_row one_row(tag_t revision) {
        std::deque<wv_part_row> rows = collect({revision});
        EXPECT_EQ(rows.size(), 1u) << console;
        return rows.empty() ? wv_part_row{} : rows[0];
    }

    // SetUp fills both members and collect() passes them on, so a test can change them before
    // collecting without touching the preferences.
    wv_property_lists lists;
    class_code_map class_codes;
};

// Compares the row as a whole, by position, so a value written to a neighbouring column fails as
// surely as a missing one.
TEST_F(WvSite, APartRowOfAFinishedProductFillsAllEighteenColumns) {
    tag_t revision = add_part("1.06.7", "WV3_CP", &product_form, "PCS");
    tcs::put_property(revision, "creation_date", tcs::date_value(date("2026-01-05 08:09:10")));
    tcs::add_release_status(revision, "Released");
    tag_t lisi = tcs::create_user("lisi", "李四", {});
    // A separate owner keeps the two user columns apart: the owner's id is expected in the
    // seventeenth column and the originator's in the seventh, so swapping them cannot go
    // unnoticed.
    tcs::set_owner(revision, lisi);
    wv_part_row row = one_row(revision);
    // The order is that of the field indexes. The name joins "1.06.7-name" and "电源" and drops the
    // empty property between them; the source "P" follows from "1.06"; the class is the fixed "5"
    // instead of a mapped code; and "Released" does not count as obsolete, hence the "N".
    const std::vector<std::string> expected = {"1.06.7",   "1.06.7-name/电源",
                                               "A",        "0",
                                               batch,      run_time,
                                               "zhangsan", "PS-12/12W,24W",
                                               "5",        "P",
                                               "XM-9",     "PCS",
                                               "N",        "",
                                               "KH-1",     "N",
                                               "lisi",     "2026-01-05 08:09:10"};
    EXPECT_EQ(std::vector<std::string>(row.field, row.field + WV_PART_FIELDS), expected);
    EXPECT_EQ(console.find("分群码"), std::string::npos) << "a finished product's class is not looked up";
}

// Each half isolates one reason for refusal: the first uses accepted types with two revisions, the
// second a single revision of other types.
TEST_F(WvSite, OnlyItemsOfOneRevisionAndOfTheThreeTypesAreSent) {
    for (const char *type : {"WV3_YCL", "WV3_CP", "WV3_BCP"}) {
        SCOPED_TRACE(type);
        std::string id = std::string("two-") + type;
        tag_t a = add_part(id, type, &product_form);
        tag_t b = add_revision(id, "B");
        EXPECT_TRUE(collect({a, b}).empty());
        // An item with two revisions is dropped without the type message, so the console gives no
        // hint that the type was at fault.
        EXPECT_EQ(console.find("不属于物料类型"), std::string::npos);
    }
    for (const char *type : {"WV3_CPX", "BQ2_materials"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(collect({add_part(std::string("one-") + type, type, &product_form)}).empty());
        // The whole output is compared, so a refused type must print this one line and nothing
        // about a class lookup or a failed call.
        EXPECT_EQ(console, std::string("[") + type + "]不属于物料类型\n");
    }
}

// Display values joined by "/": the empty ones are skipped, a list shows as
// the platform shows it, and the text never begins with "/".
TEST_F(WvSite, NamesAndPartSpecTextsAreComposedFromTheTypesLists) {
    // Where name_after_item_name is set, the expected name is the item's name plus that text, for
    // example "N-WV3_CP-name" and "/电源"; the name column is then ignored. For WV3_YCL the list
    // begins with the empty property, so the result must be the bare item name without a leading
    // "/". Its PART_SPEC is the form's wv3_YCLgg, for which the fixture sets no list.
    const struct {
        const char *type;
        const char *name_after_item_name;  // null: the item name is not in it
        const char *name, *part_spec;
    } cases[] = {
        {"WV3_CP", "/电源", "", "PS-12/12W,24W"},
        {"WV3_BCP", nullptr, "电源", "PS-12"},
        {"WV3_YCL", "", "", "0.5mm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        std::string id = std::string("N-") + c.type;
        wv_part_row row = one_row(add_part(id, c.type, &product_form));
        EXPECT_EQ(row.field[WV_PART_PART_NAME],
                  c.name_after_item_name ? id + "-name" + c.name_after_item_name : std::string(c.name));
        EXPECT_EQ(row.field[WV_PART_PART_SPEC], c.part_spec);
    }
    // The remaining checks call compose_property_text directly, with the form and the item, to
    // reach lists that the site's settings do not contain.
    tag_t revision = add_part("E", "WV3_CP", &product_form);
    tag_t form = tcs::secondary_objects(revision, "IMAN_master_form")[0];
    tag_t item = tcs::find_object("E");
    EXPECT_EQ(compose_property_text(form, {}, item), "");
    EXPECT_EQ(compose_property_text(form, {"wv3_empty", "wv3_empty"}, item), "");
    // Four properties, two of them empty, give one separator: the first is skipped, "PS-12" opens
    // the text, the third is skipped, and "/电源" is appended.
    EXPECT_EQ(compose_property_text(form, {"wv3_empty", "wv3_xh", "wv3_empty", "wv3_pm"}, item), "PS-12/电源");
    // The display text has no seconds, so 08:09:10 becomes 08:09. The creation date column is
    // filled by another route and keeps them.
    tcs::put_property(form, "wv3_rq", tcs::date_value(date("2026-01-05 08:09:10")));
    EXPECT_EQ(compose_property_text(form, {"wv3_rq"}, item), "05-Jan-2026 08:09") << "a date as the platform shows it";
}

// Without a master form the row has the item's name and nothing of a form.
TEST_F(WvSite, ARevisionWithoutMasterFormGivesTheItemNameAndEmptyFormFields) {
    // WV3_BCP is the telling type here, since its name list holds wv3_pm alone. With a form its
    // name is "电源" and the item name is absent; without one the item name has to step in, or the
    // part would be sent nameless.
    wv_part_row row = one_row(add_part("1.05.01.1", "WV3_BCP", nullptr));
    EXPECT_EQ(row.field[WV_PART_PART_NAME], "1.05.01.1-name");
    for (int f : {WV_PART_PART_SPEC, WV_PART_PROJ_CODE, WV_PART_CUSTOMER_PART_NUMBER}) EXPECT_EQ(row.field[f], "") << f;
}

// The source is read off the first four characters of the id; every type
// but the finished products takes its class from the map, the longest
// prefix first, and echoes it.
TEST_F(WvSite, SourceAndClassCodeComeFromTheItemId) {
    const struct {
        const char *id;
        const char *source, *class_code;
    } cases[] = {
        {"1.05.01.001", "S", "Y7"}, {"1.05.02.001", "S", "Y4"}, {"1.06", "P", "1.06"},
        {"1.0", "M", "1.0"},        {"2.05.1", "M", "2.05.1"},  {"2.01.00", "M", "Z4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        wv_part_row row = one_row(add_part(c.id, "WV3_YCL", nullptr));
        EXPECT_EQ(row.field[WV_PART_SOURCE], c.source);
        EXPECT_EQ(row.field[WV_PART_CLASS_CODE], c.class_code);
        const std::string line = std::string("分群码 ") + c.class_code + " \n";
        // The size is asserted first because the subtraction below is unsigned: with a shorter
        // console it would wrap round and substr would throw instead of reporting a plain failure.
        ASSERT_GE(console.size(), line.size()) << console;
        EXPECT_EQ(console.substr(console.size() - line.size()), line) << "after the lookup's own lines";
    }
}

TEST_F(WvSite, ReleasedStatusIsYOnlyForAStatusNamedObsoleteOrItsChineseName) {
    // The pair of statuses shows that an obsolete one counts even when it is not the first, and
    // the lower-case "obsolete" shows that the comparison respects case.
    const struct {
        std::vector<std::string> statuses;
        const char *released;
    } cases[] = {
        {{}, "N"}, {{"Released", "废弃"}, "Y"}, {{"Obsolete"}, "Y"}, {{"obsolete"}, "N"}, {{"Released"}, "N"},
    };
    // Numbers the items S1 to S5 so that no case adds its revision to an earlier item. The trace
    // prints n before it is raised, so trace 0 belongs to S1.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        tag_t revision = add_part("S" + std::to_string(++n), "WV3_CP", nullptr);
        for (const std::string &status : c.statuses) tcs::add_release_status(revision, status);
        EXPECT_EQ(one_row(revision).field[WV_PART_RELEASED_STATUS], c.released);
    }
}

// A failed read leaves its field empty and the row is still sent; the
// report names the call.
TEST_F(WvSite, FailedReadsLeaveTheirFieldsEmptyAndTheRowGoes) {
    // nth picks the call that fails. The third AOM_UIF_ask_value is the one for wv3_pm, the last
    // of the three name properties, so the name shrinks from "F-name/电源" to "F-name" and does not
    // become empty.
    const struct {
        const char *function;
        int nth;
        int field;
        const char *call_text;
    } cases[] = {
        {"AOM_ask_value_date", 1, WV_PART_CREATE_DATE,
         " ifail = AOM_ask_value_date(rev_it->first,\"creation_date\",&create_date)\n"},
        {"AOM_ask_value_tag", 1, WV_PART_CREATER,
         " ifail = AOM_ask_value_tag(rev_it->first,\"owning_user\",&user_tag)\n"},
        {"AOM_UIF_ask_value", 3, WV_PART_PART_NAME, " ifail = AOM_UIF_ask_value(object,props[i],&value)\n"},
        {"SA_ask_user_identifier", 1, WV_PART_ORIGINER, " ifail = SA_ask_user_identifier(user_tag,user_id_temp)\n"},
        {"ITEM_ask_unit_of_measure", 1, WV_PART_UNIT, " ifail = ITEM_ask_unit_of_measure(item,&tag_value)\n"},
    };
    // The unit and the creation date are set so that these fields have text in a good read;
    // otherwise an empty field after a fault would prove nothing.
    tag_t revision = add_part("F", "WV3_CP", &product_form, "PCS");
    tcs::put_property(revision, "creation_date", tcs::date_value(date("2026-01-05 08:09:10")));
    // Read before any fault is armed, as the reference for the fields that a failing call must
    // leave alone.
    const wv_part_row whole = one_row(revision);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        tcs::arm_fault(c.function, c.nth, 515009);
        wv_part_row row = one_row(revision);
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        // Checks the full row, not just the affected field, so a failure that also spoils a later
        // read is caught.
        for (int f = 0; f < WV_PART_FIELDS; ++f) {
            if (f == c.field)
                EXPECT_EQ(row.field[f], c.field == WV_PART_PART_NAME ? "F-name" : "") << f;
            else
                EXPECT_EQ(row.field[f], whole.field[f]) << f;
        }
        // The path taken after a failed read must still free what the earlier platform calls
        // handed out.
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    }
    // A zero date has to give empty text too, not a formatted date made of zeros.
    tcs::put_property(revision, "creation_date", tcs::date_value(date_t{}));
    EXPECT_EQ(one_row(revision).field[WV_PART_CREATE_DATE], "") << "a revision without a creation date";
}

// ---- the runs ---------------------------------------------------------------------------

class WvRun : public WvSite {
protected:
    // A with B, B with C, each item of one revision; returns A's structure
    // (its BOM view revision).
    tag_t a_b_c() {
        // The three items are created before the structures because the lines name them by id.
        // line() takes the component, its quantity and its sequence number, so A holds two of B
        // and B holds four of C.
        a = add_part("A", "WV3_CP", &product_form);
        b = add_part("B", "WV3_BCP", &product_form);
        c_rev = add_part("C", "WV3_YCL", &product_form);
        add_structure(b, {line("C", "4", "10")});
        add_structure(a, {line("B", "2", "10")});
        return tcs::bom_view_revisions_of(a)[0];
    }
    // Null until a_b_c() has run; a test that uses them as targets must call it first.
    tag_t a = NULLTAG, b = NULLTAG, c_rev = NULLTAG;
};

// The rows below a component come before the component's own row; every
// BOM row carries the constant columns and the run time in its three dates.
TEST_F(WvRun, AThreeLevelStructureSendsItsRowsInPostOrderThenEveryPart) {
    // A is given as a revision as well as through its structure. The structure alone sends the
    // components' part rows but not the top's own.
    tag_t bvr = a_b_c();
    EXPECT_EQ(run("wv-erp-send-boms", workflow({a, bvr})), 0);
    // An update reads as new status, keys, old status: rows at 0 go to 4 and rows at 2 go to 3.
    // This first pass covers all parents before any BOM insert, since new rows enter with status 0
    // and a later pass over the same parent would re-mark them. The update to 1 just before an
    // insert names the component as well, so it leaves the parent's other new rows alone.
    const std::vector<std::string> expected = {batch_query,
                                               "UPDATE BOM_TABLE 4 B 0",
                                               "UPDATE BOM_TABLE 3 B 2",
                                               "UPDATE BOM_TABLE 4 A 0",
                                               "UPDATE BOM_TABLE 3 A 2",
                                               "UPDATE BOM_TABLE 1 B 0 C",
                                               "INSERT BOM_TABLE B C",
                                               "UPDATE BOM_TABLE 1 A 0 B",
                                               "INSERT BOM_TABLE A B",
                                               "UPDATE PART_INFO_TABLE 4 A A 0",
                                               "UPDATE PART_INFO_TABLE 3 A A 2",
                                               "INSERT PART_INFO_TABLE A A",
                                               "UPDATE PART_INFO_TABLE 4 B A 0",
                                               "UPDATE PART_INFO_TABLE 3 B A 2",
                                               "INSERT PART_INFO_TABLE B A",
                                               "UPDATE PART_INFO_TABLE 4 C A 0",
                                               "UPDATE PART_INFO_TABLE 3 C A 2",
                                               "INSERT PART_INFO_TABLE C A",
                                               "COMMIT"};
    EXPECT_EQ(statement_list(), expected);
    // The run time and batch number are not known beforehand, so the query returns comparisons,
    // where 1 means true. COMMIT_TIME is text with slashes and RELEASED_DATE a converted date with
    // dashes, hence the replace(). Ordering by rowid shows the order of insertion.
    Rows bom = rows(
        "SELECT SEQ_NUMBER, P_NUMBER, PART_NUMBER, QUANTITY, ASSEM_QUANTITY, OTHERS, ULLAGE, JOB_NUMBER, "
        "REPLACE_TYPE, ORIGINER, STATUS, INVALID_DATE, OPERATE_TIME, RELEASED_DATE = VALID_DATE, "
        "replace(COMMIT_TIME, '/', '-') = RELEASED_DATE, length(BATCH_ID) > 0 FROM BOM_TABLE ORDER BY rowid");
    // C's quantity stays 4, as on its line under B; it is not multiplied by the two Bs in A.
    EXPECT_EQ(
        bom,
        (Rows{{"10", "B", "C", "4", "1", "0", "0", "0", "2", "zhangsan", "0", "<null>", "<null>", "1", "1", "1"},
              {"10", "A", "B", "2", "1", "0", "0", "0", "2", "zhangsan", "0", "<null>", "<null>", "1", "1", "1"}}));
    // A has the fixed class of a finished product. The ids B and C match no prefix in the map and
    // come back as their own class codes.
    EXPECT_EQ(rows("SELECT PART_NUMBER, CLASS_CODE, substr(COMMIT_TIME, 5, 1) FROM PART_INFO_TABLE ORDER BY rowid"),
              (Rows{{"A", "5", "/"}, {"B", "B", "/"}, {"C", "C", "/"}}))
        << "COMMIT_TIME is the run time as text";
    // The message carries the statement with its numbered placeholders, not the values bound to
    // them.
    EXPECT_NE(console.find("提示:插入BOM_TABLE表 成功, INSERT INTO BOM_TABLE (SEQ_NUMBER,P_NUMBER,RELEASED_DATE,"
                           "PART_NUMBER,VALID_DATE,INVALID_DATE,QUANTITY,ASSEM_QUANTITY,OTHERS,ULLAGE,JOB_NUMBER,"
                           "REPLACE_TYPE,BATCH_ID,ORIGINER,COMMIT_TIME,OPERATE_TIME,STATUS) VALUES (:1,:2,"
                           "TO_DATE(:3,'yyyy/MM/dd HH24:mi:ss'),:4,TO_DATE(:5,'yyyy/MM/dd HH24:mi:ss'),"
                           "TO_DATE(:6,'yyyy/MM/dd HH24:mi:ss'),:7,:8,:9,:10,:11,:12,:13,:14,:15,:16,:17) \n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("=========================================================\nwv_erp_send_boms 执行开始\n"),
              std::string::npos);
    expect_nothing_left();
}

// The first pass re-marks a parent's earlier rows once per row of it; the
// second marking finds none left. Keys are compared whole, however long.
TEST_F(WvRun, EarlierRowsAreReMarkedByTheirWholeKeys) {
    // The keys differ from their neighbours in the last character alone, so a comparison cut short
    // would also re-mark the rows of "PARENT-0123456789-Y" or "COMPONENT-0123456789-3".
    const std::string p = "PARENT-0123456789-X", c1 = "COMPONENT-0123456789-1", c2 = "COMPONENT-0123456789-2";
    tag_t top = add_part(p, "WV3_CP", nullptr);
    add_part(c1, "WV3_YCL", nullptr);
    add_part(c2, "WV3_YCL", nullptr);
    add_structure(top, {line(c1), line(c2, "1", "20")});
    tag_t bvr = tcs::bom_view_revisions_of(top)[0];
    // Seeds one row at status 0 and one at 2 for the parent and again for the first component,
    // plus a row under a similar key in each table that has to stay untouched.
    seed("INSERT INTO BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('" + p + "', '" + c1 + "', '0'), ('" + p +
         "', '" + c2 + "', '2'), ('PARENT-0123456789-Y', '" + c1 +
         "', '0');"
         "INSERT INTO PART_INFO_TABLE (PART_NUMBER, PART_REV, STATUS) VALUES ('" +
         c1 + "', 'A', '0'), ('" + c1 + "', 'A', '2'), ('COMPONENT-0123456789-3', 'A', '0');");
    std::vector<long> changed;
    // Records statements and commits and, for updates of BOM_TABLE, also the number of rows
    // changed. The counts are needed because an update that finds nothing looks the same in the
    // statement text.
    ocisub::set_event_listener([&](const ocisub::Event &e) {
        if (e.kind == ocisub::Event::Kind::statement) {
            statements.push_back(e);
            if (e.sql.rfind("UPDATE BOM_TABLE", 0) == 0) changed.push_back(e.rows);
        }
        if (e.kind == ocisub::Event::Kind::commit) statements.push_back(e);
    });
    EXPECT_EQ(run("wv-erp-send-boms", workflow({bvr})), 0);
    // The parent has two components, so its pair of updates runs twice. The first pair changes the
    // seeded rows, 0 to 4 and 2 to 3; the second finds nothing, and neither do the two line
    // updates, as no row at status 0 is left for this parent.
    EXPECT_EQ(changed, (std::vector<long>{1, 1, 0, 0, 0, 0})) << "two first-pass pairs, then two line updates";
    EXPECT_EQ(rows("SELECT P_NUMBER, STATUS, substr(OPERATE_TIME, 5, 1) FROM BOM_TABLE ORDER BY rowid"),
              (Rows{{p, "4", "/"},
                    {p, "3", "/"},
                    {"PARENT-0123456789-Y", "0", "<null>"},
                    {p, "0", "<null>"},
                    {p, "0", "<null>"}}));
    // The parent has no row here because its structure was the sole target. OPERATE_TIME is filled
    // on re-marked rows and stays null on new ones.
    EXPECT_EQ(rows("SELECT PART_NUMBER, STATUS, substr(OPERATE_TIME, 5, 1) FROM PART_INFO_TABLE ORDER BY rowid"),
              (Rows{{c1, "4", "/"},
                    {c1, "3", "/"},
                    {"COMPONENT-0123456789-3", "0", "<null>"},
                    {c1, "0", "<null>"},
                    {c2, "0", "<null>"}}))
        << "the BOM run writes OPERATE_TIME as the text of the run time";
}

// The item run converts the dates it writes; a BOM view is left aside by
// the BOM run, a BOM view revision walked; a revision met twice is sent once.
TEST_F(WvRun, TheItemRunConvertsItsDatesAndTheBomRunSortsBomViewRevisions) {
    tag_t bvr = a_b_c();
    tcs::put_property(a, "creation_date", tcs::date_value(date("2026-01-05 08:09:10")));
    seed("INSERT INTO PART_INFO_TABLE (PART_NUMBER, PART_REV, STATUS) VALUES ('A', 'A', '0')");
    EXPECT_EQ(run("wv-erp-send-items", workflow({a, bvr})), 0);
    // The pattern's fixed dashes and colons tell a converted date from the slashed text that the
    // BOM run writes. Only A has rows, so the item run does not walk the structure it was also
    // given.
    EXPECT_EQ(rows("SELECT PART_NUMBER, STATUS, OPERATE_TIME LIKE '____-__-__ __:__:__', CREATE_DATE "
                   "FROM PART_INFO_TABLE ORDER BY rowid"),
              (Rows{{"A", "4", "1", "<null>"}, {"A", "0", "<null>", "2026-01-05 08:09:10"}}));
    // The two class names run together because the line is printed without a line break.
    EXPECT_NE(console.find("type_class : WV3_CPRevisiontype_class : PSBOMViewRevision"), std::string::npos) << console;
    EXPECT_NE(console.find("wv_erp_send_items 执行开始\n"), std::string::npos);

    tag_t view = tcs::bom_views_of(tcs::find_object("A"))[0];
    EXPECT_EQ(run("wv-erp-send-boms", workflow({view})), 0);
    EXPECT_EQ(statement_list(), (std::vector<std::string>{batch_query, "COMMIT"})) << "a BOM view is left aside";
    // B and C are reachable twice, as targets and by walking A's structure, which is what the
    // check for single sending needs.
    EXPECT_EQ(run("wv-erp-send-boms", workflow({b, c_rev, bvr})), 0);
    // The row counted for A is the one from the item run above; this BOM run neither adds to it
    // nor re-marks it.
    EXPECT_EQ(rows("SELECT PART_NUMBER, count(*) FROM PART_INFO_TABLE WHERE STATUS = '0' AND BATCH_ID <> '' "
                   "GROUP BY PART_NUMBER ORDER BY PART_NUMBER"),
              (Rows{{"A", "1"}, {"B", "1"}, {"C", "1"}}))
        << "B and C are targets and components, and are sent once; the top is not a target here";
    expect_nothing_left();
}

// Covers two ways a login can fail: a preference with the wrong number of values gives 919001
// before any database contact, and three values that the database refuses give 919002.
TEST_F(WvRun, TheLoginPreferenceIsCheckedAfterThePropertyListsAreRead) {
    tcs::define_preference("WV3_ERP_DB_Login_Info", tcs::Scope::site, {user, password, identifier, "more"});
    std::vector<std::string> read;
    // Notes the text of each preference read in order, so that the position of the login check can
    // be judged from what was read before the run gave up.
    tcs::set_event_listener([&](const tcs::Event &e) {
        if (e.kind == tcs::Event::Kind::call && e.function == "PREF_ask_char_values") read.push_back(e.text);
    });
    EXPECT_EQ(run("wv-erp-send-items", workflow({})), 919001);
    tcs::set_event_listener({});
    // An ASSERT, because the loop below indexes order by the size of read and would run past its
    // six entries if more had been read.
    ASSERT_EQ(read.size(), 6u);
    const char *const order[] = {"WV3_ERP_DB_Login_Info",     "Cust_ERP_PLM_CP_Name_Props",
                                 "Cust_ERP_PLM_CP_GG_Props",  "Cust_ERP_PLM_BCP_Name_Props",
                                 "Cust_ERP_PLM_BCP_GG_Props", "Cust_ERP_PLM_YCL_NAME_Props"};
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NE(read[i].find(order[i]), std::string::npos) << read[i];
    EXPECT_TRUE(database_events.empty()) << "no logon is tried";
    ASSERT_FALSE(tcs::stored_errors().empty());
    EXPECT_EQ(tcs::stored_errors().back().code, 919001);

    tcs::define_preference("WV3_ERP_DB_Login_Info", tcs::Scope::site, {user, "wrong", identifier});
    EXPECT_EQ(run("wv-erp-send-boms", workflow({})), 919002);
    EXPECT_EQ(tcs::stored_errors().back().code, 919002);
    expect_nothing_left();
}

// A failed insert ends the run with 919011 and nothing of it is left; a
// failed commit fails the action with 919012.
TEST_F(WvRun, AFailedInsertOrCommitLeavesEveryStagingTableAsItWas) {
    // The long sequence number stops the run at its BOM row. The long project text lets the BOM
    // row in and stops the run at the component's part row, so the second case also requires an
    // insert that had succeeded to be undone.
    const struct {
        const char *what;
        std::string sequence, project;
        const char *message;
    } cases[] = {
        {"a BOM row", "12345678901234567", "XM", "提示:插入BOM_TABLE表 失败, INSERT INTO BOM_TABLE ("},
        {"a part row", "10", std::string(200, 'X'), "提示:插入PART_INFO_TABLE表 失败, INSERT INTO PART_INFO_TABLE ("},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case its own items, T1 with K1 and T2 with K2, as both cases share one site
        // and one database.
        std::string suffix = std::to_string(++n);
        Form form = product_form;
        form[0].second = tcs::text_value(c.project);
        tag_t top = add_part("T" + suffix, "WV3_CP", &form);
        add_part("K" + suffix, "WV3_YCL", &form);
        add_structure(top, {line("K" + suffix, "1", c.sequence)});
        // These rows match the keys of the run, so they are re-marked before the insert fails.
        // Equal contents afterwards show that the updates were taken back as well.
        seed("INSERT INTO BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES ('T" + suffix + "', 'K" + suffix +
             "', '0');INSERT INTO PART_INFO_TABLE (PART_NUMBER, PART_REV, STATUS) VALUES ('K" + suffix +
             "', 'A', '2')");
        std::string before = staging_contents();
        tcs::clear_stored_errors();
        EXPECT_EQ(run("wv-erp-send-boms", workflow({tcs::bom_view_revisions_of(top)[0]})), 919011);
        EXPECT_EQ(staging_contents(), before);
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        ASSERT_FALSE(tcs::stored_errors().empty());
        EXPECT_EQ(tcs::stored_errors().back().code, 919011);
        EXPECT_EQ(tcs::stored_errors().back().severity, EMH_severity_error);
        expect_nothing_left();
    }
    // No targets are passed to the next run, so no insert can be the cause of its failure and
    // 919012 is clearly distinct from 919011.
    seed("DELETE FROM OCISUB_SEQUENCES");
    tcs::clear_stored_errors();
    EXPECT_EQ(run("wv-erp-send-items", workflow({})), 919012);
    EXPECT_EQ(tcs::stored_errors().back().code, 919012);
    expect_nothing_left();
}

// Failures while collecting are reported and the run goes on to its commit.
TEST_F(WvRun, InjectedFailuresWhileCollectingAreReportedAndTheRunCommits) {
    // nth steers the fault to a chosen place: the second request for child lines is B's, after A's
    // has succeeded. The texts must match the printed call exactly, which is why the one for
    // ITEM_list_all_revs has no "ifail =".
    const struct {
        const char *function;
        int nth;
        const char *call_text;
    } cases[] = {
        {"BOM_set_window_top_line_bvr", 1,
         " ifail = BOM_set_window_top_line_bvr(bom_window_tag,bom_it->first,&top_bom_line_tag)\n"},
        {"BOM_line_ask_all_child_lines", 2,
         " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n"},
        {"AOM_ask_value_tag", 2, " ifail = AOM_ask_value_tag(child_tags[i],\"bl_line_object\",&rev_tag)\n"},
        {"AOM_ask_value_tags", 2,
         " ifail = AOM_ask_value_tags(rev_it->first,\"release_status_list\",&count,&statuses)\n"},
        {"AOM_UIF_ask_value", 1, " ifail = AOM_UIF_ask_value(object,props[i],&value)\n"},
        {"ITEM_list_all_revs", 2, " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n"},
    };
    // The structure is built once and the staging rows of earlier cases remain, so the loop checks
    // the report, the return value and the closing commit, and not the tables' contents.
    tag_t bvr = a_b_c();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        tcs::arm_fault(c.function, c.nth, 515009);
        EXPECT_EQ(run("wv-erp-send-boms", workflow({a, bvr})), 0);
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        EXPECT_EQ(statement_list().back(), "COMMIT");
        expect_nothing_left();
    }
}

}  // namespace
