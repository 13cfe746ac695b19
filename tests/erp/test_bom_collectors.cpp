// The BOM collectors: rows in post-order with the parent of each level,
// sub-assemblies walked at every use, components joining the revisions to
// send, what each target takes, and every window closed whatever ends the
// work on it.
#include <gtest/gtest.h>

#include "captured_output.hpp"
#include "row_collectors.h"
#include "transfer_site.hpp"

namespace {

using transfer_test::date;
using transfer_test::Form;

// Fixed values handed to each collector, so that the batch and time columns of the rows can be
// compared exactly.
const std::string batch = "7";
const std::string run_time = "2026/03/05 08:09:10";

// Two different dates, so that a row with the effective and expiry dates swapped would show.
const Form dated_form = {
    {"bq2_effective_date", tcs::date_value(date("2026-01-02 03:04:05"))},
    {"bq2_expiry_date", tcs::date_value(date("2027-12-31 00:00:00"))},
};

// A pass that reads one field of each row takes it alone: the same text as
// the row unpacked whole, the first field, the last and an empty one alike.
TEST(PackedRows, AFieldTakenAloneIsTheFieldOfTheRow) {
    // Fields 1, 5, 9 and so on stay empty, and the others name their own place, such as "r2f3" for
    // field 3 of row 2. A field taken from the wrong offset can therefore not pass for the right
    // one.
    packed_rows<erp_bom_row> rows;
    for (int r = 0; r < 3; ++r) {
        erp_bom_row row;
        for (int k = 0; k < ERP_BOM_FIELDS; ++k)
            row.field[k] = k % 4 == 1 ? std::string() : "r" + std::to_string(r) + "f" + std::to_string(k);
        rows.push_back(row);
    }
    const std::deque<erp_bom_row> whole = rows.unpacked();
    // One string serves all the reads and starts out filled, so unpack_field has to replace its
    // content, also when the field is empty, and not append to it.
    std::string field = "left from before";
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int k = 0; k < ERP_BOM_FIELDS; ++k) {
            rows.unpack_field(r, k, field);
            EXPECT_EQ(field, whole[r].field[k]) << "row " << r << ", field " << k;
        }
}

class BomRows : public transfer_test::TransferSite {
protected:
    // Runs one collector from an empty revision set and leaves the set and the console for the
    // test to look at. The checks for open windows and outstanding memory sit here, so they also
    // hold for the runs with a failing call.
    template <typename Row>
    std::deque<Row> collect(const tag_set &views, void (*collector)(const tag_set &, tag_set &, packed_rows<Row> &,
                                                                    const std::string &, const std::string &)) {
        packed_rows<Row> rows;
        revisions.clear();
        testsupport::CapturedStdout captured;
        collector(views, revisions, rows, batch, run_time);
        console = captured.take();
        EXPECT_TRUE(tcs::open_bom_windows().empty()) << "a window was left open";
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
        return rows.unpacked();
    }
    std::deque<erp_bom_row> erp(const tag_set &views) { return collect(views, collect_erp_bom_rows); }
    std::deque<qz_bom_row> qz(const tag_set &views) { return collect(views, collect_qz_bom_rows); }

    // P/A with C1 (which has D) and C2: three levels.
    tag_t three_levels() {
        // C2 is of BQ2_materials but gets the dated form all the same, so that its empty dates in
        // the rows come from its type and not from a lack of dates. The arguments of a line are
        // item id, quantity, sequence number and wastage. The quantity of C2 is empty on purpose
        // and must stay empty in its row.
        p = add_part("P", "BQ2_materials", nullptr, "套");
        c1 = add_part("C1", "BQ2_powder", &dated_form, "kg");
        c2 = add_part("C2", "BQ2_materials", &dated_form);
        d = add_part("D", "BQ2_rawpowder", &dated_form, "g");
        add_structure(c1, {line("D", "0.5", "10", "0.01")});
        return add_structure(p, {line("C1", "2", "10", "0.05"), line("C2", "", "20")});
    }
    tag_t p = NULLTAG, c1 = NULLTAG, c2 = NULLTAG, d = NULLTAG;
    tag_set revisions;
};

// The fields that identify a row, in the order parent, parent revision, part, part revision,
// sequence, quantity, unit. It is a template because the rows of both targets share these field
// indices.
template <typename Row>
std::vector<std::string> key(const Row &row) {
    return {row.field[BOM_P_NUMBER],   row.field[BOM_P_REV],    row.field[BOM_PART_NUMBER], row.field[BOM_PART_REV],
            row.field[BOM_SEQ_NUMBER], row.field[BOM_QUANTITY], row.field[BOM_UNIT]};
}

TEST_F(BomRows, RowsComeInPostOrderWithTheParentOfEachLevel) {
    tag_t view = three_levels();
    std::deque<erp_bom_row> rows = erp({view});
    ASSERT_EQ(rows.size(), 3u);
    // D comes first although it lies deepest: the children of C1 are written before the row of C1
    // itself, and C2 follows as the next line of P.
    EXPECT_EQ(key(rows[0]), (std::vector<std::string>{"C1", "A", "D", "A", "10", "0.5", "g"}));
    EXPECT_EQ(key(rows[1]), (std::vector<std::string>{"P", "A", "C1", "A", "10", "2", "kg"}));
    EXPECT_EQ(key(rows[2]), (std::vector<std::string>{"P", "A", "C2", "A", "20", "", ""}));
    for (const erp_bom_row &row : rows) {
        EXPECT_EQ(row.field[BOM_STATUS], "0");
        EXPECT_EQ(row.field[BOM_ORIGINER], "zhangsan");
        EXPECT_EQ(row.field[BOM_COMMIT_TIME], run_time);
        EXPECT_EQ(row.field[BOM_BATCH_ID], batch);
        EXPECT_EQ(row.field[BOM_ORIGINER_SYS], "PLM");
        EXPECT_EQ(row.field[BOM_ACQUISITION], "");
        EXPECT_EQ(row.field[BOM_REPLACE_TYPE], "");
    }
    EXPECT_EQ(revisions, (tag_set{c1, c2, d})) << "the components join the revisions to send, the top does not";
}

// Only powders carry the validity dates of their master forms.
TEST_F(BomRows, PowderComponentsCarryTheirDatesMaterialsNone) {
    tag_t view = three_levels();
    std::deque<erp_bom_row> rows = erp({view});
    ASSERT_EQ(rows.size(), 3u);
    // Rows 0 and 1 are D, a BQ2_rawpowder, and C1, a BQ2_powder.
    for (int powder : {0, 1}) {
        EXPECT_EQ(rows[static_cast<std::size_t>(powder)].field[BOM_VALID_DATE], "2026-01-02 03:04:05");
        EXPECT_EQ(rows[static_cast<std::size_t>(powder)].field[BOM_INVALID_DATE], "2027-12-31 00:00:00");
    }
    EXPECT_EQ(rows[2].field[BOM_VALID_DATE], "") << "BQ2_materials";
    EXPECT_EQ(rows[2].field[BOM_INVALID_DATE], "");
}

TEST_F(BomRows, WastageGoesIntoTheSecondTargetsRowsAndIsNotAskedForTheErpTarget) {
    tag_t view = three_levels();
    tcs::set_tracing(true);
    // This run's rows are not looked at; it only fills the trace that the count below reads.
    erp({view});
    auto wastage_reads = [] {
        std::size_t n = 0;
        // Each trace entry whose arguments hold the quoted property name adds 1. The trace keeps
        // growing over both runs, so the 3 after the second run, one for each line, also shows
        // that the first added none.
        for (const tcs::TraceEntry &e : tcs::trace()) n += e.arguments.find("\"wastage\"") != std::string::npos;
        return n;
    };
    EXPECT_EQ(wastage_reads(), 0u);
    std::deque<qz_bom_row> rows = qz({view});
    EXPECT_EQ(wastage_reads(), 3u);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].field[BOM_WASTAGE], "0.01");
    EXPECT_EQ(rows[1].field[BOM_WASTAGE], "0.05");
    EXPECT_EQ(rows[2].field[BOM_WASTAGE], "");
    EXPECT_EQ(key(rows[1]), (std::vector<std::string>{"P", "A", "C1", "A", "10", "2", "kg"}));
}

TEST_F(BomRows, ATopItemWithTwoRevisionsSendsNothingToTheErpTarget) {
    tag_t view = three_levels();
    // With revisions A and B on P the whole view is dropped for the ERP target, and no component
    // joins the revisions either. The second target still gets its three rows from the same view.
    add_revision("P", "B");
    EXPECT_TRUE(erp({view}).empty());
    EXPECT_TRUE(revisions.empty());
    EXPECT_EQ(qz({view}).size(), 3u) << "the second target has no such rule";
}

TEST_F(BomRows, ASubAssemblyUsedTwiceIsWalkedTwice) {
    tag_t top = add_part("T", "BQ2_materials", nullptr);
    tag_t sub = add_part("S", "BQ2_auxiliary", nullptr);
    tag_t leaf = add_part("L", "BQ2_auxiliary", nullptr);
    add_structure(sub, {line("L", "3")});
    tag_t view = add_structure(top, {line("S", "1", "10"), line("S", "2", "20")});
    std::deque<erp_bom_row> rows = erp({view});
    ASSERT_EQ(rows.size(), 4u);
    // Parent, part and quantity of each row. The quantity of L stays "3" under both uses of S,
    // also where S is used twice: quantities are those of the line and are not multiplied down the
    // levels.
    const char *const order[][3] = {{"S", "L", "3"}, {"T", "S", "1"}, {"S", "L", "3"}, {"T", "S", "2"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].field[BOM_P_NUMBER], order[i][0]) << i;
        EXPECT_EQ(rows[i].field[BOM_PART_NUMBER], order[i][1]) << i;
        EXPECT_EQ(rows[i].field[BOM_QUANTITY], order[i][2]) << i;
        EXPECT_EQ(rows[i].field[BOM_BATCH_ID], batch);
    }
    // Four rows, but each component revision is in the set once.
    EXPECT_EQ(revisions, (tag_set{sub, leaf}));
}

// A window's lines show the latest revision of each component.
TEST_F(BomRows, AComponentLineShowsTheLatestRevisionOfItsItem) {
    tag_t top = add_part("T", "BQ2_materials", nullptr);
    add_part("C", "BQ2_auxiliary", nullptr);
    // C now has revisions A and B. The row must show B, and the set must hold the tag of B alone.
    tag_t latest = add_revision("C", "B");
    tag_t view = add_structure(top, {line("C")});
    std::deque<qz_bom_row> rows = qz({view});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].field[BOM_PART_REV], "B");
    EXPECT_EQ(revisions, (tag_set{latest}));
}

// Whatever ends the work on a window (a failed call, no top line, no
// revision on top, the two-revision rule), the window is closed.
TEST_F(BomRows, EveryWindowIsClosedWhateverEndsTheWorkOnIt) {
    tag_t view = three_levels();
    // The last number is how many of the three rows survive. A failure on the way to the top
    // revision leaves none. One in the two calls that look for a second revision leaves all 3, as
    // the work goes on without that rule. The second call for child lines is the one for C1, so
    // only the row of D is lost and 2 remain.
    const struct {
        const char *function;
        int nth;
        const char *call_text;
        std::size_t rows;
    } cases[] = {
        {"BOM_create_window", 1, " ifail = BOM_create_window(&bom_window_tag)\n", 0},
        {"BOM_set_window_top_line_bvr", 1,
         " ifail = BOM_set_window_top_line_bvr(bom_window_tag,bom_it->first,&top_bom_line_tag)\n", 0},
        {"AOM_ask_value_tag", 1, " ifail = AOM_ask_value_tag(top_bom_line_tag,\"bl_line_object\",&rev_tag)\n", 0},
        {"ITEM_ask_item_of_rev", 1, " ifail = ITEM_ask_item_of_rev(rev_tag,&item_tag)\n", 3},
        {"ITEM_list_all_revs", 1, " ifail = ITEM_list_all_revs(item_tag,&rev_count,&rev_all)\n", 3},
        {"BOM_line_ask_all_child_lines", 1,
         " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n", 0},
        {"BOM_line_ask_all_child_lines", 2,
         " ifail = BOM_line_ask_all_child_lines(bom_line,&child_count,&child_tags)\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.nth));
        tcs::arm_fault(c.function, c.nth, 515009);
        EXPECT_EQ(erp({view}).size(), c.rows);
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        // A failed close would be reported like any other call. The comparison demands that report
        // when BOM_create_window failed, and forbids it in the other cases, where a window existed
        // and had to close without error.
        bool never_made = c.function == std::string("BOM_create_window");
        EXPECT_EQ(console.find(" ifail = BOM_close_window(bom_window_tag)\n") != std::string::npos, never_made)
            << "only a window that was never made cannot be closed";
    }
    // These endings need no armed fault: first the two-revision rule, then a view without
    // structure, for which setting the top line fails. The check for open windows inside collect
    // covers both.
    add_revision("P", "B");
    EXPECT_TRUE(erp({view}).empty());
    tag_t bare = tcs::create_bom_view(tcs::find_object("C2"), "PSBOMView", "C2-view");
    EXPECT_TRUE(erp({bare}).empty()) << "a BOM view without structure";
    EXPECT_NE(console.find(" ifail = BOM_set_window_top_line_bvr("), std::string::npos);
}

TEST_F(BomRows, AFailedLineReadLeavesItsFieldEmptyAndTheRowGoes) {
    tag_t view = three_levels();
    // Each case names the call that fails, and the row and field that must then be empty. Row 1 is
    // that of C1 under P. Its fields are read before the walk goes down to D, although its row is
    // written after that of D, so the first read of a unit or a date belongs to row 1 and not to
    // row 0.
    const struct {
        const char *function;
        int nth;
        const char *call_text;
        std::size_t row;
        int field;
    } cases[] = {
        // The walk's reads at the top: its user id, then P's id and revision; C1's line comes next.
        {"AOM_ask_value_string", 3, " ifail = AOM_ask_value_string(child_tags[i],\"bl_item_item_id\",&item_id)\n", 1,
         BOM_PART_NUMBER},
        {"AOM_ask_value_string", 5, " ifail = AOM_ask_value_string(child_tags[i],\"bl_quantity\",&quantity)\n", 1,
         BOM_QUANTITY},
        {"AOM_ask_value_string", 1, " ifail = AOM_ask_value_string(bom_line,\"bl_item_item_id\",&parent_id)\n", 1,
         BOM_P_NUMBER},
        {"SA_ask_current_groupmember", 1, " ifail = SA_ask_current_groupmember(&tag_value)\n", 1, BOM_ORIGINER},
        {"UOM_ask_symbol", 1, " UOM_ask_symbol(tag_value,&value)\n", 1, BOM_UNIT},
        {"AOM_ask_value_date", 1, " ifail = AOM_ask_value_date(form_tags[0],\"bq2_effective_date\",&p)\n", 1,
         BOM_VALID_DATE},
        {"AOM_ask_value_tags", 1,
         " ifail = AOM_ask_value_tags(rev_tag,\"IMAN_master_form_rev\",&form_count,&form_tags)\n", 1, BOM_INVALID_DATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.nth));
        tcs::arm_fault(c.function, c.nth, 515009);
        std::deque<erp_bom_row> rows = erp({view});
        EXPECT_NE(console.find(std::string(c.call_text) + "  returns [515009]\n"), std::string::npos) << console;
        // A failed read costs a field and never a row, so all three rows must still be there.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[c.row].field[c.field], "") << erp_bom_columns[c.field].name;
    }
}

}  // namespace
