// Units of measure and structures: the site's "units", an item's "unit" and
// "bom_view", and a revision's "bom" with its lines. items.cpp reads them
// where they hang and calls here; the lines are checked once every item is
// known, since a line may name an item written further down.
#pragma once

#include <json/json.h>

#include <set>
#include <string>

#include "site/objects.hpp"

namespace tcsim {

class Node;
struct Names;

void read_units(const Node &node, SiteObjects &objects, Names &names);
// An item's "unit": the symbol of one of the site's units.
std::string read_unit(const Node &node, const Names &names);
BomViewSpec read_bom_view(const Node &node, Names &names);
BomSpec read_bom(const Node &node, Names &names);
// Every line names an item of the site, a "bom" hangs under an item with a
// "bom_view", and no structure contains itself, however deep down.
void check_boms(const Node &items, const SiteObjects &objects);

// Units, each item's unit, BOM views and structures; the items are built already.
void build_boms(const SiteObjects &objects);

// What an item and a revision show of these in state.json; the objects shown
// join `shown`, so that they are not listed again among the further objects.
void add_unit_and_bom_view(Json::Value &item_out, tag_t item, std::set<tag_t> &shown);
void add_bom(Json::Value &revision_out, tag_t revision, std::set<tag_t> &shown);
// Adds "units" when the site has any.
void units_state(Json::Value &site);

}  // namespace tcsim
