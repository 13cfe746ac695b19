// Staging databases of the site: each is a SQLite file in the run's output
// folder, named by its connect identifier, made from the shipped staging
// schema with the scenario's accounts (and character set and length
// semantics), or copied from a file the scenario brings. A names file
// beside them maps the identifiers to the files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <json/json.h>

#include "input_files.hpp"
#include "json_node.hpp"
#include "scenario.hpp"

namespace tcsim {

struct Names;

// Refuses, at its place, a file that is no intact SQLite database and rows
// for a table or column the database lacks; keeps each database's tables in
// `names` for the expectations.
void read_staging_databases(const Node &node, const InputFiles &inputs, Site &site, Names &names);

// Creates or copies each database into `out_dir`, registers its identifier
// and writes the names file; false with `error` when one cannot be made.
// With `made_in`, a folder where the same site's databases were built
// before (a sweep builds them once for all its cases), each is copied from
// there: the same schema, accounts and rows without making them again.
bool build_staging_databases(const Site &site, const std::string &out_dir, std::string &error,
                             const std::string &made_in = "");

// Each account the scenario makes in its staging databases, checked once
// against the databases built in `made_in` (ocisub::remember_logon), so
// that the process and those it forks log on to them without deriving the
// password's hash again. A database the site brings as a file, whose
// accounts the scenario does not make, is left to its logons.
void remember_staging_logons(const Site &site, const std::string &made_in);

// While it lives, one read-only connection to each database of the run
// serves every look at their rows (the states, the rows noted around each
// step, the expectations' rows), so that SQLite reads the staging schema
// once for them, not at every look. It is made once the databases are
// built and goes before their folder may: one run at a time per thread.
class StagingReaders {
public:
    StagingReaders(const Site &site, const std::string &out_dir);
    ~StagingReaders();
    StagingReaders(const StagingReaders &) = delete;
    StagingReaders &operator=(const StagingReaders &) = delete;

    // The open reader of the database file at `path`, or null when no run
    // of this thread keeps one; the connection stays the readers' own.
    static sqlite3 *of(const std::string &path);

private:
    std::vector<std::pair<std::string, sqlite3 *>> open_;
};

// A read-only connection to the database file at `path` in which double
// quotes only name: the run's reader when there is one, else a connection
// of its own, closed when this goes.
class StagingReader {
public:
    explicit StagingReader(const std::string &path);
    ~StagingReader();
    StagingReader(const StagingReader &) = delete;
    StagingReader &operator=(const StagingReader &) = delete;

    sqlite3 *get() const { return db_; }
    // Why the connection could not be opened; empty when it is.
    const std::string &error() const { return error_; }

private:
    sqlite3 *db_ = nullptr;
    bool own_ = false;
    std::string error_;
};

// The names of the files the databases (and SQLite beside them) may have in
// `out_dir`, and the names file's.
std::vector<std::string> staging_database_files(const Site &site);

// Every row of every staging database, as one text to compare.
std::string staging_contents(const Site &site, const std::string &out_dir);

// Each database's file and the number of rows in each of its tables.
Json::Value staging_databases_state(const Site &site, const std::string &out_dir);

}  // namespace tcsim
