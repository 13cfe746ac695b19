// The staging rows a part changed, from what the database client told of
// each statement's change: inserted rows with their status, re-markings
// from one status to another with the rows they changed, each row named by
// the key columns of its table's staging layout, and what a rollback undid.
#include <gtest/gtest.h>

#include "staging_changes.hpp"

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;
using Operation = ocisub::Change::Operation;

ocisub::Event changed(Operation operation, const std::string &table, Columns values, Columns matched, long rows) {
    ocisub::Event e;
    e.kind = ocisub::Event::Kind::statement;
    e.database = "ERPDB";
    e.change.operation = operation;
    e.change.table = table;
    e.change.values = std::move(values);
    e.change.matched = std::move(matched);
    e.rows = rows;
    return e;
}

ocisub::Event plain(ocisub::Event::Kind kind) {
    ocisub::Event e;
    e.kind = kind;
    e.database = "ERPDB";
    return e;
}

TEST(StagingChanges, InsertsAndReMarkingsNamedByTheirTablesKeys) {
    ocisub::Event failed = changed(Operation::none, "", {}, {}, 0);
    failed.error = "ORA-12899: value too large for column";
    tcsim::PartRecord part;
    part.database_events = {
        changed(Operation::update, "ERP_BOM_TABLE", {{"STATUS", "4"}, {"OPERATE_TIME", "2026-03-05 08:04:09"}},
                {{"P_NUMBER", "P"}, {"STATUS", "0"}}, 2),
        changed(Operation::insert, "ERP_BOM_TABLE",
                {{"BATCH_ID", "7"}, {"P_NUMBER", "P"}, {"PART_NUMBER", "C1"}, {"QUANTITY", "2"}, {"STATUS", "0"}}, {},
                1),
        plain(ocisub::Event::Kind::commit),
        changed(Operation::update, "QZ_PART_INFO_TABLE", {{"STATUS", "3"}, {"OPERATE_TIME", "2026-03-05"}},
                {{"PART_NAMBER", "C2"}, {"REVISION", "A"}, {"STATUS", "2"}}, 1),
        // not re-markings: an update that leaves STATUS, a delete, a failed statement
        changed(Operation::update, "ERP_BOM_TABLE", {{"QUANTITY", "3"}}, {{"P_NUMBER", "P"}}, 1),
        changed(Operation::delete_rows, "ERP_BOM_TABLE", {}, {{"P_NUMBER", "P"}}, 1),
        failed,
        changed(Operation::insert, "NO_STAGING_TABLE", {{"P_NUMBER", "P"}, {"STATUS", "0"}}, {}, 1),
        plain(ocisub::Event::Kind::rollback),
    };
    std::vector<tcsim::RowChange> changes = tcsim::staging_row_changes(part);
    ASSERT_EQ(changes.size(), 4u);

    EXPECT_FALSE(changes[0].inserted);
    EXPECT_EQ(changes[0].table, "ERP_BOM_TABLE");
    EXPECT_EQ(changes[0].key, (Columns{{"P_NUMBER", "P"}}));
    EXPECT_EQ(changes[0].old_status, "0");
    EXPECT_EQ(changes[0].new_status, "4");
    EXPECT_EQ(changes[0].rows, 2);
    EXPECT_FALSE(changes[0].rolled_back);

    EXPECT_TRUE(changes[1].inserted);
    EXPECT_EQ(changes[1].key, (Columns{{"P_NUMBER", "P"}, {"PART_NUMBER", "C1"}}));
    EXPECT_EQ(changes[1].new_status, "0");

    EXPECT_EQ(changes[2].table, "QZ_PART_INFO_TABLE");
    EXPECT_EQ(changes[2].key, (Columns{{"PART_NAMBER", "C2"}, {"REVISION", "A"}}));
    EXPECT_EQ(changes[2].old_status, "2");
    EXPECT_EQ(changes[2].new_status, "3");
    EXPECT_TRUE(changes[2].rolled_back) << "after the commit, undone by the rollback";

    EXPECT_EQ(changes[3].table, "NO_STAGING_TABLE");
    EXPECT_TRUE(changes[3].key.empty()) << "a table the layout lacks has no key columns";
    EXPECT_EQ(changes[3].new_status, "0");
}

}  // namespace
