// What the session layer and the database client under it cost a transfer
// run: N part rows inserted and committed through the layer, against the
// same rows inserted straight into SQLite with one prepared statement in one
// transaction (the floor). The layer's rows go as a transfer run issues
// them, the insert's text built once and executed per row with the row's
// values (session_layer), and through insert_row, which builds the text
// anew for each row (insert_row). All write the same staging database,
// schema checks included, and each empties the table between rounds
// through its own connection, so that none finds its page cache spoilt by
// another. The layer's console lines go to /dev/null while it is timed;
// writing them is part of its cost.
//
// The three alternate, ROUNDS times each, so that a slow stretch of the
// machine falls on all; the program ends with the median of each round's
// ratio to the floor of its round, and their interquartile range
// (alternating_rounds.hpp):
//
//   build/bin/bench_staging_insert [--rounds=15] [--rows=20000]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ocisub/staging.hpp>

#include "alternating_rounds.hpp"
#include "oci_session.h"
#include "quiet_console.hpp"
#include "staging_tables.h"

namespace {

const char identifier[] = "BENCH_STAGING";
const char user[] = "bench";
const char password[] = "bench-password";
const char layer_name[] = "session_layer";
const char insert_row_name[] = "insert_row";
const char floor_name[] = "straight_sqlite";

// The database lives in a folder of the run's own, removed at its end.
std::string &folder() {
    static std::string path;
    return path;
}

std::string database_path() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ocisub_bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::string();
        folder() = pattern;
        std::string file = pattern + "/staging.db";
        std::string error;
        if (ocisub::create_staging_database(file, {{user, password}}, &error) != 0)
            std::fprintf(stderr, "%s\n", error.c_str());
        ocisub::register_connect_identifier(identifier, file);
        return file;
    }();
    return path;
}

// A powder part as the item transfer builds it; the texts are GBK here.
erp_part_row layer_row(int i) {
    erp_part_row row;
    row.field[ERP_PART_PART_NAMBER] = "1.05." + std::to_string(100000 + i);
    row.field[ERP_PART_PART_NAME] = "环氧粉末涂料";
    row.field[ERP_PART_REVISION] = "A";
    row.field[ERP_PART_STOCK_KEEPING_UNIT] = "kg";
    row.field[ERP_PART_SHELF_LIFE] = "12";
    row.field[ERP_PART_SOURCE] = "自制";
    row.field[ERP_PART_PART_TYPE] = "粉末";
    row.field[ERP_PART_VALID_DATE] = "2024-03-05 08:09:10";
    row.field[ERP_PART_INVALID_DATE] = "2026-03-05 08:09:10";
    row.field[ERP_PART_STATUS] = "0";
    row.field[ERP_PART_ORIGINER] = "infodba";
    row.field[ERP_PART_COMMIT_TIME] = "2024/03/05 08:09:10";
    row.field[ERP_PART_BATCH_ID] = "42";
    row.field[ERP_PART_ORIGINER_SYS] = "PLM";
    return row;
}

// The same row as a program writing SQLite directly would bind it: UTF-8
// texts, dates already in the stored form, NULL for the empty fields.
erp_part_row direct_row(int i) {
    erp_part_row row = layer_row(i);
    row.field[ERP_PART_PART_NAME] = u8"环氧粉末涂料";
    row.field[ERP_PART_SOURCE] = u8"自制";
    row.field[ERP_PART_PART_TYPE] = u8"粉末";
    row.field[ERP_PART_COMMIT_TIME] = "2024-03-05 08:09:10";
    return row;
}

// Between rounds, while the clock stands: the write-ahead log folded back
// into the database, so that every round starts from the same file and
// meets the same checkpoints, whoever's round it is.
sqlite3 *&side_connection() {
    static sqlite3 *db = nullptr;
    return db;
}

void settle() {
    sqlite3 *&db = side_connection();
    if (!db) sqlite3_open_v2(database_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// Logs on quietly, runs the rounds, empties the table after each.
template <typename Insert>
void through_the_layer(benchmark::State &state, int rows, Insert insert) {
    settle();
    QuietConsole quiet;
    if (oci_connect(user, password, identifier) != 0) state.SkipWithError("logon failed");
    for (auto _ : state) {
        for (int i = 0; i < rows; ++i) insert(i);
        commit_transaction();
        state.PauseTiming();
        oci_execute("DELETE FROM ERP_PART_INFO_TABLE", {});
        commit_transaction();
        settle();
        state.ResumeTiming();
    }
    oci_quit();
}

void BM_SessionLayer(benchmark::State &state, int rows) {
    const std::string sql = insert_statement(ERP_PART_INFO_TABLE, erp_part_layout);
    std::vector<std::vector<std::string>> batch;
    for (int i = 0; i < rows; ++i) {
        erp_part_row row = layer_row(i);
        batch.emplace_back(row.field, row.field + ERP_PART_FIELDS);
    }
    through_the_layer(state, rows, [&](int i) { oci_execute(sql.c_str(), batch[static_cast<size_t>(i)]); });
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_InsertRow(benchmark::State &state, int rows) {
    std::vector<erp_part_row> batch;
    for (int i = 0; i < rows; ++i) batch.push_back(layer_row(i));
    through_the_layer(state, rows, [&](int i) { insert_row(ERP_PART_INFO_TABLE, batch[static_cast<size_t>(i)]); });
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_DirectSqlite(benchmark::State &state, int rows) {
    settle();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database_path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::vector<erp_part_row> batch;
    for (int i = 0; i < rows; ++i) batch.push_back(direct_row(i));
    std::string columns;
    std::string values;
    for (int c = 0; c < ERP_PART_FIELDS; ++c) {
        columns += std::string(c ? "," : "") + erp_part_columns[c].name;
        values += c ? ",?" : "?";
    }
    std::string sql = "INSERT INTO ERP_PART_INFO_TABLE (" + columns + ") VALUES (" + values + ")";
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const erp_part_row &row : batch) {
            for (int c = 0; c < ERP_PART_FIELDS; ++c) {
                const std::string &v = row.field[c];
                if (v.empty())
                    sqlite3_bind_null(insert, c + 1);
                else
                    sqlite3_bind_text(insert, c + 1, v.c_str(), static_cast<int>(v.size()), SQLITE_STATIC);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM ERP_PART_INFO_TABLE", nullptr, nullptr, nullptr);
        settle();
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = alternating::take_option(&argc, argv, "--rounds", 15);
    const int rows = alternating::take_option(&argc, argv, "--rows", 20000);
    auto with_rows = [rows](void (*function)(benchmark::State &, int)) {
        return [function, rows](benchmark::State &state) { function(state, rows); };
    };
    alternating::Round floor{floor_name, with_rows(BM_DirectSqlite)};
    alternating::Round layer{layer_name, with_rows(BM_SessionLayer)};
    alternating::Round by_insert_row{insert_row_name, with_rows(BM_InsertRow)};
    alternating::register_turns(rounds, floor, {layer, by_insert_row});
    int rc = alternating::run(argc, argv, {{floor_name, {layer_name, insert_row_name}}});
    sqlite3_close(side_connection());
    if (!folder().empty()) std::filesystem::remove_all(folder());
    return rc;
}
