// The site's objects in a scenario: units of measure, items with their
// revisions, master forms and structures, further objects of any type, and
// workflows with their tasks, sign-offs and targets. Read from the scenario,
// built into the server, and read back for state.json (items.cpp,
// boms.cpp, workflows.cpp; the property values in values.cpp). Texts bound
// for the server are already GBK.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include <tcserver/host.hpp>

#include "position.hpp"

namespace tcsim {

class Node;
struct Names;

struct PropertySpec {
    std::string name;
    tcs::Value value;
};

struct FormSpec {
    std::string id, type, name, owner;
    std::vector<PropertySpec> properties;
};

// One line of a structure: the child item, and the occurrence's values as
// the BOM line properties give them (site/boms.cpp).
struct BomLineSpec {
    std::string item;  // the child item's id
    std::string quantity, sequence_no, wastage;
};

// A revision's structure in its item's BOM view (a BOM view revision).
struct BomSpec {
    std::string id, type, name;
    std::vector<BomLineSpec> lines;
};

struct BomViewSpec {
    std::string id, type, name;
};

struct RevisionSpec {
    std::string rev, type, name, owner;
    date_t creation_date{};
    std::vector<std::string> release_statuses;  // names, in the order given
    bool has_master_form = false;
    FormSpec master_form;
    bool has_bom = false;
    BomSpec bom;
    std::vector<PropertySpec> properties;  // beyond those the server keeps for every revision
};

struct ItemSpec {
    std::string item_id, type, name, owner;
    std::string unit;  // a unit's symbol, or empty
    bool has_bom_view = false;
    BomViewSpec bom_view;
    std::vector<RevisionSpec> revisions;
    std::vector<PropertySpec> properties;  // beyond those the server keeps for every item
};

// An object of any type, referred to by its id (a BOM view revision, a form
// that hangs under no revision, ...).
struct ObjectSpec {
    std::string id, type, name, owner;
    std::vector<PropertySpec> properties;
};

struct SignoffSpec {
    std::string id;           // optional reference
    std::string user, group;  // the group member who signs
    int member_type = 0;      // SIGNOFF_TYPE_t
    int decision = 0;         // CR_signoff_decision_t
    std::string comment;
    date_t decision_date{};
};

struct TaskSpec {
    Position at;
    std::string name, type, owner;
    date_t creation_date{}, last_mod_date{};
    std::vector<TaskSpec> tasks;
    std::vector<SignoffSpec> signoffs;
};

// The workflow's root task carries the workflow's name.
struct WorkflowSpec {
    TaskSpec root;
    std::vector<std::string> targets;  // references
};

struct SiteObjects {
    std::vector<std::string> units;  // symbols
    std::vector<ItemSpec> items;
    std::vector<ObjectSpec> objects;
    std::vector<WorkflowSpec> workflows;
};

struct Finding;

// Warns of sign-offs placed where the sign-off history does not read them:
// it reads a top-level task's "perform-signoffs" sub-task (or that task itself).
void check_signoff_places(const SiteObjects &objects, std::vector<Finding> &findings);

// Reads "units", "items", "objects" and "workflows" of the site, when
// present; their references join `names`. Users and groups must be read before.
void read_site_objects(const Node &site, SiteObjects &objects, Names &names);

void build_site_objects(const SiteObjects &objects);

// Adds "units", "items", "objects" and "workflows" as they are after the run.
void site_objects_state(Json::Value &site);

// A property value as the site data writes it, and as state.json shows it.
tcs::Value read_property_value(const Node &node);
Json::Value property_value_json(const tcs::Value &value);

}  // namespace tcsim
