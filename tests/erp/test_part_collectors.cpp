// The part collectors: which revisions make a row, which master-form
// properties fill which field for each item type and target, form dates,
// and failed calls reported with their call texts while the row still goes.
#include <gtest/gtest.h>

#include "captured_output.hpp"
#include "row_collectors.h"
#include "transfer_site.hpp"

namespace {

using transfer_test::date;
using transfer_test::Form;

// Passed to every collector run and expected back unchanged in the rows. The run time keeps its
// slashes, whereas dates read from a form are written with dashes.
const std::string batch = "42";
const std::string run_time = "2026/03/05 08:09:10";

// Runs a collector over a set of revisions and hands its rows back for comparison. What the
// collector printed is kept in console, which each run overwrites, so a test must check it before
// the next call of erp or qz.
class PartRows : public transfer_test::TransferSite {
protected:
    // Row is deduced from the signature of the collector passed in, so erp and qz need not name
    // it. The output is captured around the collector alone, and the rows are unpacked afterwards.
    template <typename Row>
    std::deque<Row> collect(const tag_set &revisions, void (*collector)(const tag_set &, packed_rows<Row> &,
                                                                        const std::string &, const std::string &)) {
        packed_rows<Row> rows;
        testsupport::CapturedStdout captured;
        collector(revisions, rows, batch, run_time);
        console = captured.take();
        return rows.unpacked();
    }
    std::deque<erp_part_row> erp(const tag_set &revisions) { return collect(revisions, collect_erp_part_rows); }
    std::deque<qz_part_row> qz(const tag_set &revisions) { return collect(revisions, collect_qz_part_rows); }
};

// Holds the properties that materials use, along with three that belong to the powder types. If a
// collector read one of those for a material, it would turn up in a field that the tests expect to
// be empty.
const Form material_form = {
    {"bq2_ckjg", tcs::text_value("12.50")},
    {"bq2_khth", tcs::text_value("KH-7")},
    {"bq2_cpxh", tcs::text_value("M-3")},
    {"bq2_xsfl", tcs::text_value("外销")},
    {"bq2_sqr", tcs::text_value("李四")},
    {"bq2_sqsj", tcs::date_value(date("2026-01-05 08:09:10"))},
    {"bq2_gg", tcs::text_value("not read")},
    {"bq2_bzq", tcs::text_value("not read")},
    {"bq2_effective_date", tcs::date_value(date("2026-02-01"))},
};

// The counterpart for the powder types: here bq2_ckjg is the property that must not be read.
const Form powder_form = {
    {"bq2_gg", tcs::text_value("80目")},
    {"bq2_ylfl", tcs::text_value("树脂")},
    {"bq2_pflx", tcs::text_value("环氧")},
    {"bq2_bzq", tcs::text_value("12")},
    {"bq2_lpxtlx", tcs::text_value("自制")},
    {"bq2_effective_date", tcs::date_value(date("2026-01-31 23:59:58"))},
    {"bq2_expiry_date", tcs::date_value(date("2027-12-01 00:00:00"))},
    {"bq2_ckjg", tcs::text_value("not read")},
};

TEST_F(PartRows, TheErpTargetSendsOnlyItemsOfOneRevision) {
    tag_t a = add_part("P1", "BQ2_materials", &material_form);
    tag_t b = add_revision("P1", "B");
    // Once the item has a second revision, the ERP target sends neither of them, not even the
    // older one. The other target still sends whichever revision it was asked for, with that
    // revision's own letter.
    for (tag_t target : {a, b}) {
        SCOPED_TRACE(tcs::reference_of(target));
        EXPECT_TRUE(erp({target}).empty());
        std::deque<qz_part_row> rows = qz({target});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].field[QZ_PART_REVISION], target == a ? "A" : "B");
    }
}

TEST_F(PartRows, MaterialsSendTheirFormFieldsAndLeaveThePowderFieldsEmpty) {
    tag_t revision = add_part("P1", "BQ2_materials", &material_form, "kg");
    std::deque<erp_part_row> erp_rows = erp({revision});
    ASSERT_EQ(erp_rows.size(), 1u);
    // The whole field array is compared, so a value that moves to a neighbouring column fails as
    // well. The form has an effective date, but materials do not send it, so the two date fields
    // after the type label stay empty.
    const std::vector<std::string> expected_erp = {"P1",     "P1-name", "A",     "",     "KH-7",
                                                   "M-3",    "kg",      "",      "",     "",
                                                   "",       "外销",    "12.50", "李四", "2026-01-05 08:09:10",
                                                   "成品",   "",        "",      "0",    "zhangsan",
                                                   run_time, batch,     "PLM"};
    EXPECT_EQ(std::vector<std::string>(erp_rows[0].field, erp_rows[0].field + ERP_PART_FIELDS), expected_erp);

    std::deque<qz_part_row> qz_rows = qz({revision});
    ASSERT_EQ(qz_rows.size(), 1u);
    // This target has 19 fields to the other's 23. The four it lacks are the customer number, the
    // model, the sale classification and the price.
    const std::vector<std::string> expected_qz = {
        "P1",   "P1-name", "A", "",  "kg",       "",       "",    "",   "", "李四", "2026-01-05 08:09:10",
        "成品", "",        "",  "0", "zhangsan", run_time, batch, "PLM"};
    EXPECT_EQ(std::vector<std::string>(qz_rows[0].field, qz_rows[0].field + QZ_PART_FIELDS), expected_qz);
    // By now console holds the output of the second run alone.
    EXPECT_EQ(console, "") << "no property outside the type's rows is asked for";
}

// Both types get the same form, so the differences come from the type and not from the data. Size
// text and classification are read for raw powder only, and the formula for powder only; shelf
// life, source and dates are read for both.
TEST_F(PartRows, RawPowderAndPowderDifferInSpecificationClassificationAndFormula) {
    const struct {
        const char *type;
        const char *label;
        const char *size_text, *classification, *formula;
    } cases[] = {
        {"BQ2_rawpowder", "原材料粉", "80目", "树脂", ""},
        {"BQ2_powder", "配方粉", "", "", "环氧"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        tag_t revision = add_part(std::string("X-") + c.type, c.type, &powder_form);
        std::deque<erp_part_row> rows = erp({revision});
        ASSERT_EQ(rows.size(), 1u);
        const std::string *f = rows[0].field;
        EXPECT_EQ(f[ERP_PART_PART_TYPE], c.label);
        EXPECT_EQ(f[ERP_PART_SPECIFICATION], c.size_text);
        EXPECT_EQ(f[ERP_PART_CLASSIFICATION], c.classification);
        EXPECT_EQ(f[ERP_PART_FORMULA_TYPE], c.formula);
        EXPECT_EQ(f[ERP_PART_SHELF_LIFE], "12");
        EXPECT_EQ(f[ERP_PART_SOURCE], "自制");
        EXPECT_EQ(f[ERP_PART_VALID_DATE], "2026-01-31 23:59:58");
        EXPECT_EQ(f[ERP_PART_INVALID_DATE], "2027-12-01 00:00:00");
        // The price is the telling one here: the form does carry a price property, yet the field
        // must stay empty for powders.
        for (int material : {ERP_PART_INDICATIVE_PRICE, ERP_PART_CUSTOMER_PART_NUMBER, ERP_PART_PART_MODEL,
                             ERP_PART_SALE_CLASSIFICATION, ERP_PART_APPLICANT, ERP_PART_APPLICANT_DATE})
            EXPECT_EQ(f[material], "") << erp_part_columns[material].name;
        std::deque<qz_part_row> second = qz({revision});
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].field[QZ_PART_SPECIFICATION], c.size_text);
        EXPECT_EQ(second[0].field[QZ_PART_FORMULA_TYPE], c.formula);
        EXPECT_EQ(second[0].field[QZ_PART_VALID_DATE], "2026-01-31 23:59:58");
    }
}

TEST_F(PartRows, ATypeThatOnlyResemblesAPartTypeIsDroppedWithItsLine) {
    // The names vary by an extra letter, by letter case, by a shortened ending, and by the plain
    // base type. None may pass, so the type has to match exactly.
    for (const char *type : {"BQ2_materialsX", "bq2_materials", "BQ2_MATERIALS", "BQ2_mat", "Item"}) {
        SCOPED_TRACE(type);
        // A type is defined only if the site does not know it yet, so names that already exist can
        // stand in the list too.
        if (!tcs::find_type(type)) tcs::define_type(type, "Item", type);
        if (!tcs::find_type(std::string(type) + "Revision"))
            tcs::define_type(std::string(type) + "Revision", "ItemRevision", std::string(type) + "Revision");
        tag_t revision = add_part(std::string("D-") + type, type, &material_form);
        EXPECT_TRUE(erp({revision}).empty());
        // Checked before the qz run, which would replace the captured line.
        EXPECT_EQ(console, std::string("[") + type + "]不属于物料类型\n");
        EXPECT_TRUE(qz({revision}).empty());
    }
}

TEST_F(PartRows, ARevisionWithoutMasterFormSendsTheItemAndRunFieldsOnly) {
    tag_t revision = add_part("P1", "BQ2_powder", nullptr, "kg");
    std::deque<erp_part_row> rows = erp({revision});
    ASSERT_EQ(rows.size(), 1u);
    // The unit, the type label, the user and the run fields do not come from the form, so they are
    // still sent. The empty console shows that a missing form is not reported as a failed call.
    const std::vector<std::string> expected = {"P1", "P1-name", "A", "",         "",       "",    "kg", "",
                                               "",   "",        "",  "",         "",       "",    "",   "配方粉",
                                               "",   "",        "0", "zhangsan", run_time, batch, "PLM"};
    EXPECT_EQ(std::vector<std::string>(rows[0].field, rows[0].field + ERP_PART_FIELDS), expected);
    EXPECT_EQ(console, "");
}

// The platform counts months from 0; the tables take the calendar month. An
// unset date is no date rather than "0000-01-00 00:00:00"; a field is padded
// with zeros to its width and widened past it.
TEST_F(PartRows, FormDatesCarryTheCalendarMonthAndAnUnsetDateIsNone) {
    // date_t lists year, month, day, hour, minute and second. {987, 8, 7, 6, 5, 4} therefore
    // becomes "0987-09-07 06:05:04": month 8 counted from 0 is September, and the year is padded
    // to four digits.
    const struct {
        date_t effective;
        const char *sent;
    } cases[] = {
        {date("2026-01-05 08:09:10"), "2026-01-05 08:09:10"},
        {date("2026-12-31 23:00:00"), "2026-12-31 23:00:00"},
        {date_t{987, 8, 7, 6, 5, 4}, "0987-09-07 06:05:04"},
        {date_t{12026, 0, 5, 8, 9, 10}, "12026-01-05 08:09:10"},  // wider than its four digits
        {date_t{}, ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        Form form = {{"bq2_effective_date", tcs::date_value(c.effective)},
                     {"bq2_expiry_date", tcs::date_value({})},
                     {"bq2_bzq", tcs::text_value("")},
                     {"bq2_lpxtlx", tcs::text_value("")},
                     {"bq2_pflx", tcs::text_value("")}};
        // Each case needs a new item, because a second revision on the same one would stop the ERP
        // target from sending it.
        tag_t revision = add_part("D" + std::to_string(++n), "BQ2_powder", &form);
        std::deque<erp_part_row> rows = erp({revision});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].field[ERP_PART_VALID_DATE], c.sent);
        EXPECT_EQ(rows[0].field[ERP_PART_INVALID_DATE], "");
    }
}

TEST_F(PartRows, RevisionsComeInAscendingTagOrder) {
    tag_t first = add_part("Z9", "BQ2_auxiliary", nullptr);
    tag_t second = add_part("A1", "BQ2_auxiliary", nullptr);
    // The part created first has the later id and is passed last, so neither sorting by id nor
    // keeping the order of the argument would give the expected result.
    std::deque<erp_part_row> rows = erp({second, first});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].field[ERP_PART_PART_NAMBER], "Z9");
    EXPECT_EQ(rows[1].field[ERP_PART_PART_NAMBER], "A1");
    EXPECT_EQ(rows[0].field[ERP_PART_PART_TYPE], "配套产品");
}

// Every failed call is reported with its call text under the unit, and the
// collector goes on with what the call left.
TEST_F(PartRows, AFailedCallIsReportedWithItsCallTextAndTheRowStillGoes) {
    const struct {
        const char *function;
        int nth;
        const char *call_text;
        int empty_field;  // the field the failure leaves empty, or -1 for none
    } cases[] = {
        {"ITEM_list_all_revs", 1, " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n", -1},
        {"ITEM_ask_name", 1, " ITEM_ask_name(item, item_name)\n", ERP_PART_PART_NAME},
        {"ITEM_ask_rev_id", 1, " ITEM_ask_rev_id(rev_it->first, rev_id)\n", ERP_PART_REVISION},
        {"AOM_ask_value_tags", 1, " AOM_ask_value_tags(rev_it->first,\"IMAN_master_form_rev\",&formcount,&formtags)\n",
         ERP_PART_INDICATIVE_PRICE},
        {"ITEM_ask_unit_of_measure", 1, " ifail = ITEM_ask_unit_of_measure(item,&tag_value)\n",
         ERP_PART_STOCK_KEEPING_UNIT},
        {"UOM_ask_symbol", 1, " UOM_ask_symbol(tag_value,&value)\n", ERP_PART_STOCK_KEEPING_UNIT},
        {"SA_ask_current_groupmember", 1, " ifail = SA_ask_current_groupmember(&tag_value)\n", ERP_PART_ORIGINER},
        {"SA_ask_user_identifier", 1, " ifail = SA_ask_user_identifier(user_tag,user_id_temp)\n", ERP_PART_ORIGINER},
        {"AOM_ask_value_string", 1, " AOM_ask_value_string(formtags[0],\"bq2_ckjg\",&value)\n",
         ERP_PART_INDICATIVE_PRICE},
        {"AOM_ask_value_string", 5, " AOM_ask_value_string(formtags[0],\"bq2_sqr\",&value)\n", ERP_PART_APPLICANT},
        {"AOM_ask_value_date", 1, " ifail = AOM_ask_value_date(formtags[0],\"bq2_sqsj\",&p)\n",
         ERP_PART_APPLICANT_DATE},
    };
    tag_t revision = add_part("P1", "BQ2_materials", &material_form, "kg");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.nth));
        // Makes the nth call of that function return 515009. The same part serves every case, so
        // the fault is all that changes between them.
        tcs::arm_fault(c.function, c.nth, 515009);
        std::deque<erp_part_row> rows = erp({revision});
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        // The line number is left open, so that edits to the collector do not break the test.
        EXPECT_NE(console.find("  in file [erp_send_items], line ["), std::string::npos) << console;
        ASSERT_EQ(rows.size(), 1u);
        if (c.empty_field >= 0) {
            EXPECT_EQ(rows[0].field[c.empty_field], "") << erp_part_columns[c.empty_field].name;
        }
        EXPECT_EQ(rows[0].field[ERP_PART_PART_NAMBER], "P1");
        // Memory that the calls before the failure handed out must be released on this path as
        // well.
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        // Zero pending faults shows that the chosen call really took place; a fault that nobody
        // reached would still be waiting.
        EXPECT_EQ(tcs::faults_pending(), 0u);
    }
}

// An item that cannot be asked has no id and no type: the revision is
// dropped with the type line, after each call that failed was reported.
TEST_F(PartRows, ARevisionWhoseItemCannotBeAskedIsDropped) {
    tag_t revision = add_part("P1", "BQ2_materials", &material_form);
    tcs::arm_fault("ITEM_ask_item_of_rev", 1, 515009);
    EXPECT_TRUE(erp({revision}).empty());
    // Only the first call is made to fail. The other three fail on their own because they are
    // given an item that was not found, and each is still reported. The type is then empty, which
    // gives the "[]" in the line below.
    for (const char *call :
         {" ITEM_ask_item_of_rev(rev_it->first, &item)\n", " ITEM_list_all_revs(item,&rev_count,&rev_tags)\n",
          " ITEM_ask_id(item, item_id)\n", " ITEM_ask_type(item,item_type)\n"})
        EXPECT_NE(console.find(call), std::string::npos) << call;
    EXPECT_NE(console.find("[]不属于物料类型\n"), std::string::npos);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

}  // namespace
