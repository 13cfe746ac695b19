// Staging databases of the site: each is a SQLite file in the run's output
// folder, named by its connect identifier, made from the shipped staging
// schema with the scenario's accounts (and character set and length
// semantics), or copied from a file the scenario brings. A names file
// beside them maps the identifiers to the files.
#pragma once

#include <string>
#include <vector>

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
bool build_staging_databases(const Site &site, const std::string &out_dir, std::string &error);

// The names of the files the databases (and SQLite beside them) may have in
// `out_dir`, and the names file's.
std::vector<std::string> staging_database_files(const Site &site);

// Every row of every staging database, as one text to compare.
std::string staging_contents(const Site &site, const std::string &out_dir);

// Each database's file and the number of rows in each of its tables.
Json::Value staging_databases_state(const Site &site, const std::string &out_dir);

}  // namespace tcsim
