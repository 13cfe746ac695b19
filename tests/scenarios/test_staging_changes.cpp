// The staging rows a part changed, read off the session layer's own
// statements: inserted rows with their status, re-markings from one status
// to another with the rows they changed, and what a rollback undid.
#include <gtest/gtest.h>

#include "staging_changes.hpp"

namespace {

ocisub::Event statement(const std::string &sql, std::vector<std::pair<std::string, std::string>> binds, long rows) {
    ocisub::Event e;
    e.kind = ocisub::Event::Kind::statement;
    e.database = "ERPDB";
    e.sql = sql;
    e.binds = std::move(binds);
    e.rows = rows;
    return e;
}

ocisub::Event plain(ocisub::Event::Kind kind) {
    ocisub::Event e;
    e.kind = kind;
    e.database = "ERPDB";
    return e;
}

TEST(StagingChanges, InsertsAndReMarkingsAsTheSessionLayerWritesThem) {
    tcsim::PartRecord part;
    part.database_events = {
        statement("UPDATE ERP_BOM_TABLE SET STATUS = :1, OPERATE_TIME = :2 WHERE P_NUMBER = :3 AND STATUS = :4",
                  {{":1", "4"}, {":2", "2026-03-05 08:04:09"}, {":3", "P"}, {":4", "0"}}, 2),
        statement("INSERT INTO ERP_BOM_TABLE (BATCH_ID,P_NUMBER,PART_NUMBER,QUANTITY,STATUS,CREATE_DATE) VALUES "
                  "(:1,:2,:3,:4,:5,TO_DATE(:6,'yyyy-mm-dd hh24:mi:ss'))",
                  {{":1", "7"}, {":2", "P"}, {":3", "C1"}, {":4", "2"}, {":5", "0"}, {":6", "2026-03-05 08:04:09"}}, 1),
        plain(ocisub::Event::Kind::commit),
        statement("UPDATE QZ_PART_INFO_TABLE SET STATUS = :1, OPERATE_TIME = TO_DATE(:2,'yyyy-mm-dd') WHERE "
                  "PART_NAMBER = :3 AND REVISION = :4 AND STATUS = :5",
                  {{":1", "3"}, {":2", "2026-03-05"}, {":3", "C2"}, {":4", "A"}, {":5", "2"}}, 1),
        statement("SELECT batch_id_sequence.NEXTVAL FROM DUAL", {}, 1),
        plain(ocisub::Event::Kind::rollback),
    };
    std::vector<tcsim::RowChange> changes = tcsim::staging_row_changes(part);
    ASSERT_EQ(changes.size(), 3u);

    EXPECT_FALSE(changes[0].inserted);
    EXPECT_EQ(changes[0].table, "ERP_BOM_TABLE");
    EXPECT_EQ(changes[0].key, (std::vector<std::pair<std::string, std::string>>{{"P_NUMBER", "P"}}));
    EXPECT_EQ(changes[0].old_status, "0");
    EXPECT_EQ(changes[0].new_status, "4");
    EXPECT_EQ(changes[0].rows, 2);
    EXPECT_FALSE(changes[0].rolled_back);

    EXPECT_TRUE(changes[1].inserted);
    EXPECT_EQ(changes[1].key, (std::vector<std::pair<std::string, std::string>>{{"P_NUMBER", "P"}, {"PART_NUMBER", "C1"}}));
    EXPECT_EQ(changes[1].new_status, "0");

    EXPECT_EQ(changes[2].table, "QZ_PART_INFO_TABLE");
    EXPECT_EQ(changes[2].key, (std::vector<std::pair<std::string, std::string>>{{"PART_NAMBER", "C2"}, {"REVISION", "A"}}));
    EXPECT_EQ(changes[2].old_status, "2");
    EXPECT_EQ(changes[2].new_status, "3");
    EXPECT_TRUE(changes[2].rolled_back) << "after the commit, undone by the rollback";
}

}  // namespace
