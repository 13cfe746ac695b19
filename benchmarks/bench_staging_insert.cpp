// What the session layer and the database client under it cost a transfer
// run: N part rows inserted and committed through insert_row, against the
// same rows inserted straight into SQLite with one prepared statement in one
// transaction. Both write the same staging database, schema checks included,
// and each empties the table between rounds through its own connection, so
// that neither finds its page cache spoilt by the other.
// The layer's console lines go to /dev/null while it is timed; writing them
// is part of its cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <ocisub/staging.hpp>

#include "oci_session.h"
#include "staging_tables.h"

namespace {

const char identifier[] = "BENCH_STAGING";
const char user[] = "bench";
const char password[] = "bench-password";

std::string database_path() {
    static const std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / "ocisub_bench";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string file = (dir / "staging.db").string();
        std::string error;
        if (ocisub::create_staging_database(file, {{user, password}}, &error) != 0) std::fprintf(stderr, "%s\n", error.c_str());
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

class QuietConsole {
public:
    QuietConsole() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void BM_SessionLayer(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    database_path();
    std::vector<erp_part_row> batch;
    for (int i = 0; i < rows; ++i) batch.push_back(layer_row(i));
    {
        QuietConsole quiet;
        if (oci_connect(user, password, identifier) != 0) state.SkipWithError("logon failed");
        for (auto _ : state) {
            for (const erp_part_row &row : batch) insert_row(ERP_PART_INFO_TABLE, row);
            commit_transaction();
            state.PauseTiming();
            oci_execute("DELETE FROM ERP_PART_INFO_TABLE", {});
            commit_transaction();
            state.ResumeTiming();
        }
        oci_quit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_DirectSqlite(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database_path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::vector<erp_part_row> batch;
    for (int i = 0; i < rows; ++i) batch.push_back(direct_row(i));
    std::string columns;
    std::string values;
    for (int c = 0; c < ERP_PART_FIELDS; ++c) {
        columns += std::string(c ? "," : "") + erp_part_columns[c];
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
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_SessionLayer)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSqlite)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
