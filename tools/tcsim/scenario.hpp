// A scenario as tcsim reads it: the site, the deliverables to load, faults to
// arm and the steps to run. Texts bound for the server are already GBK.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <ocisub/staging.hpp>
#include <tcserver/host.hpp>

#include "position.hpp"

#include "site/object_events.hpp"
#include "site/objects.hpp"

namespace tcsim {

class Node;
struct Names;

// A property every object of the type has: its name (GBK) and kind.
struct TypePropertySpec {
    std::string name;
    tcs::Kind kind;
    bool list;
};

struct TypeSpec {
    std::string name, parent, class_name;
    std::vector<TypePropertySpec> properties;
};

struct UserSpec {
    std::string user_id, person;
    std::vector<std::string> groups;
};

struct LoginSpec {
    std::string user, group;
};

struct PreferenceSpec {
    std::string name;
    tcs::Scope scope = tcs::Scope::site;
    std::vector<std::string> values;
    Position values_at;  // for what tcsim check finds in them
};

struct DatasetFileSpec {
    std::string reference;      // the named reference, e.g. "word"
    std::string path;           // of the file, resolved against the scenario's folder
    std::string original_name;  // GBK; what users see
    int reference_type = 2;     // AE_PART_OF
};

struct DatasetSpec {
    std::string id;  // its readable reference
    std::string type;
    std::string name;         // GBK
    std::string attached_to;  // reference of the object it hangs under
    std::string relation = "IMAN_specification";
    std::vector<DatasetFileSpec> files;
};

// A staging table's rows before the run: each row its columns' values as the
// database holds them (UTF-8); a column left out, or null, is NULL.
struct StagingRowsSpec {
    std::string table;
    std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> rows;
};

struct StagingDatabaseSpec {
    std::string name;                                           // the connect identifier
    std::string file;                                           // a database to start from, or empty for a new one
    std::vector<std::pair<std::string, std::string>> accounts;  // user, password (UTF-8)
    ocisub::DatabaseOptions options;                            // character set and length semantics of one made anew
    std::vector<StagingRowsSpec> rows;                          // site/staging_rows.cpp
    // Each account's PBKDF2 work factor, beside it in `accounts`: the
    // production factor unless the scenario asks a lower one for its
    // rehearsal account.
    std::vector<int> password_iterations;
};

struct Site {
    std::vector<TypeSpec> types;
    std::vector<std::string> groups;
    std::vector<UserSpec> users;
    std::optional<LoginSpec> login;
    std::vector<PreferenceSpec> preferences;
    std::vector<std::pair<int, std::string>> error_texts;
    SiteObjects objects;  // items, further objects, workflows
    std::vector<DatasetSpec> datasets;
    std::vector<StagingDatabaseSpec> staging_databases;
    std::vector<MissingMethodSpec> missing_methods;
    std::vector<QuerySpec> queries;
    ClassificationSpec classification;
};

struct FaultSpec {
    std::string function;
    int nth = 1;
    int status = 0;
};

// A property's saved value after a step.
struct PropertyExpectation {
    std::string object, property;  // GBK
    tcs::Value value;
};

// A staging table's rows after a step: exactly these, in the order stored,
// compared in the columns named (UTF-8; nullopt for NULL).
struct StagingRowsExpectation {
    std::string database, table;
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

struct Expectation {
    std::optional<int> status;
    std::optional<std::vector<int>> errors;
    std::optional<bool> application_bypass;
    std::optional<bool> itk_bypass;
    std::vector<std::string> console_includes;  // UTF-8, compared with the console as shown
    std::vector<PropertyExpectation> properties;
    std::vector<StagingRowsExpectation> staging_rows;
};

class Step;  // steps/step.hpp

// What start-up must have returned, beside the checks of any step.
struct StartupExpectation {
    std::vector<std::pair<std::string, int>> entries;  // library, status of its entry
    struct ExitStatus {
        std::string library, exit_name;
        int status;
    };
    std::vector<ExitStatus> exits;
    Expectation common;
};

// The outside programs of a run: stand-ins left out (to rehearse a site where
// a program is missing) and folders of the site's own programs, searched
// before the stand-ins.
struct ProgramsSpec {
    std::vector<std::string> without;        // programs the run withholds, by file name
    std::vector<std::string> fail_to_start;  // programs put in place that cannot start
    std::vector<std::string> first;          // folders, resolved against the scenario's folder
};

struct Scenario {
    std::string path;
    std::string title;
    std::string directory;  // paths in the file are relative to it
    Site site;
    std::vector<std::string> load;
    Position load_at;  // of the "load" key, or of the file's start
    std::vector<FaultSpec> faults;
    StartupExpectation expect_startup;
    ProgramsSpec programs;
    std::vector<std::shared_ptr<const Step>> steps;
};

struct ReadOptions {
    bool allow_outside_files = false;  // files referred to may lie outside the scenario's folder
};

// Reads and validates a scenario; throws ScenarioError before anything runs.
Scenario read_scenario(const std::string &path, const ReadOptions &options = {});
// The same for a file's content already read; `path` names it in refusals
// and its folder is where the scenario's file references lead.
Scenario parse_scenario(const std::string &path, const std::string &text, const ReadOptions &options = {});

// Shared by the readers of the site and of the steps.
LoginSpec read_login(const Node &node, const Names &names);
std::vector<FaultSpec> read_faults(const Node &node);
// True when `name` is a function of the server substitute (one a fault can name).
bool is_server_function(const std::string &name);
// An object reference that the site defines, in the server's GBK.
std::string read_reference(const Node &node, const Names &names);

}  // namespace tcsim
