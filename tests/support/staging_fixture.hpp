// A fresh staging database per test, reachable under its own connect
// identifier, with one account, and a second, direct SQLite connection to
// look at what a session left in it.
#ifndef STAGING_FIXTURE_HPP
#define STAGING_FIXTURE_HPP

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include <ocisub/staging.hpp>

#include "scratch_dir.hpp"

class StagingDatabase : public ::testing::Test {
protected:
    static constexpr const char *user = "erp_user";
    static constexpr const char *password = "Pa55word";

    std::unique_ptr<testsupport::ScratchDir> scratch_dir;
    std::string dir;
    std::string path;
    std::string identifier;

    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        identifier = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : identifier)
            if (c == '/') c = '_';
        scratch_dir = std::make_unique<testsupport::ScratchDir>("ocisub_" + identifier);
        ASSERT_TRUE(scratch_dir->made());
        dir = scratch_dir->path();
        path = scratch_dir->file("staging.db");
        std::string error;
        ASSERT_EQ(ocisub::create_staging_database(path, {{user, password}}, &error), 0) << error;
        ocisub::register_connect_identifier(identifier, path);
    }

    void TearDown() override { scratch_dir.reset(); }

    // The first column of the first row of sql, read past any session;
    // "<null>" for NULL, "<none>" for no row.
    std::string read(const std::string &sql) const {
        sqlite3 *db = nullptr;
        std::string value = "<none>";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(stmt, 0);
            value = text ? reinterpret_cast<const char *>(text) : "<null>";
        } else if (stmt == nullptr) {
            value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }

    // Runs sql on a direct connection, to seed rows.
    void seed(const std::string &sql) const {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char *message = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }
};

#endif
