// Units of measure and structures of the site: reading, the checks that
// need every item, the building into the server and the reading back for
// state.json. A structure's line names its child item, not a revision: the
// window shows the revision its rule chooses (docs/server-substitute.md).
#include "site/boms.hpp"

#include <map>

#include <tcserver/host.hpp>

#include "charset.hpp"
#include "json_node.hpp"
#include "site/values.hpp"

namespace tcsim {

namespace {

// Keeps unit symbols apart from object ids, since both are claimed in the same set of names: a
// unit "kg" is held as "unit:kg" and leaves the id "kg" free. build_boms finds the unit in the
// server under the same prefixed name, so the prefix must not change on one side alone.
const char UNIT_PREFIX[] = "unit:";

// A missing key and an empty text both come out as "", which bom_line_json in turn leaves out of
// the state.
std::string optional_text(const Node &node, const char *key) {
    return node.has(key) ? node.at(key).gbk() : "";
}

// `position` counts from 0 and only serves the default sequence, whatever the other lines say: the
// third line without a "sequence" gets 30 even when the first one was given 5. Whether the item
// exists is left to check_boms.
BomLineSpec read_line(const Node &node, std::size_t position) {
    node.only_keys({"item", "quantity", "sequence", "wastage"});
    BomLineSpec line;
    // In GBK like ItemSpec::item_id, because check_boms and CycleCheck compare the two byte for
    // byte.
    line.item = to_gbk(node.at("item").nonempty_text());
    line.quantity = optional_text(node, "quantity");
    // Numbered as the platform numbers lines added without one: 10, 20, ...
    line.sequence_no = node.has("sequence") ? node.at("sequence").gbk() : std::to_string((position + 1) * 10);
    line.wastage = optional_text(node, "wastage");
    return line;
}

// Where a revision's structure and its lines are in the file, for the checks.
Node lines_node(const Node &items, std::size_t item, std::size_t revision) {
    // The indices are those of the specs, which holds because the readers push exactly one entry
    // per node, in file order.
    return items.item(item).at("revisions").item(revision).at("bom").at("lines");
}

// Walks the structures below `item` depth first; a line that leads back to
// an item still being walked closes a cycle, which the walks of the
// transfer handlers would follow for ever.
class CycleCheck {
public:
    // Maps each item id to its place in `objects.items`. Both arguments are kept by reference, so
    // they must outlive the check.
    CycleCheck(const Node &items, const SiteObjects &objects) : items_(items), objects_(objects) {
        for (std::size_t i = 0; i < objects.items.size(); ++i) index_[objects.items[i].item_id] = i;
    }

    // Walks all revisions of an item as one, since a line names an item and not a revision. With A
    // holding B and B holding A, from(A) marks A and B as walking, and B's line then meets A still
    // walking and fails. With A holding B and C, which both hold D, the second visit finds D done,
    // so a shared part is no cycle.
    void from(std::size_t item) {
        if (state_[item] == done) return;
        state_[item] = walking;
        const ItemSpec &entry = objects_.items[item];
        for (std::size_t r = 0; r < entry.revisions.size(); ++r) {
            if (!entry.revisions[r].has_bom) continue;
            const std::vector<BomLineSpec> &lines = entry.revisions[r].bom.lines;
            for (std::size_t l = 0; l < lines.size(); ++l) {
                // at() throws for an id that is not in the index, so the names of all lines must
                // have been checked before the walk.
                std::size_t child = index_.at(lines[l].item);
                // Relies on fail() not returning: going on to from(child) with a child still being
                // walked would recurse without end.
                if (state_[child] == walking)
                    lines_node(items_, item, r)
                        .item(l)
                        .at("item")
                        .fail("this line makes the structure of \"" + gbk_to_utf8(lines[l].item) + "\" contain itself");
                from(child);
            }
        }
        // Set only after every line below has been walked; set earlier, it would hide a cycle that
        // leads back here.
        state_[item] = done;
    }

private:
    // `unseen` has to stay first: state_[item] creates a missing entry with the value 0.
    enum State { unseen, walking, done };
    const Node &items_;
    const SiteObjects &objects_;
    std::map<std::string, std::size_t> index_;
    std::map<std::size_t, State> state_;
};

// Writes the keys that read_line takes. The sequence is written even when the site left it out, so
// a first line given without one shows "10".
Json::Value bom_line_json(const tcs::BomOccurrence &line) {
    Json::Value out;
    out["item"] = gbk_to_utf8(tcs::reference_of(line.item));
    if (!line.quantity.empty()) out["quantity"] = gbk_to_utf8(line.quantity);
    out["sequence"] = gbk_to_utf8(line.sequence_no);
    if (!line.wastage.empty()) out["wastage"] = gbk_to_utf8(line.wastage);
    return out;
}

Json::Value named_object_json(tag_t object) {
    Json::Value out;
    out["id"] = gbk_to_utf8(tcs::reference_of(object));
    out["type"] = tcs::type_name_of(object);
    out["name"] = text_of(object, "object_name");
    return out;
}

}  // namespace

// Has to run before the items are read, as read_unit accepts only symbols claimed here. The claim
// carries the prefix, while `objects.units` takes the bare symbol.
void read_units(const Node &node, SiteObjects &objects, Names &names) {
    for (const Node &item : node.items()) {
        std::string symbol = item.nonempty_text();
        claim(item, names, UNIT_PREFIX + symbol);
        objects.units.push_back(item.gbk());
    }
}

// Checks the symbol in UTF-8, as the names are kept, and returns it in GBK, as the server takes
// it.
std::string read_unit(const Node &node, const Names &names) {
    std::string symbol = node.nonempty_text();
    if (!names.objects.count(UNIT_PREFIX + symbol))
        node.fail("unknown unit \"" + symbol + "\" (list the site's units under \"units\")");
    return node.gbk();
}

// Without a "name" the view is named by its id; read_bom does the same for a structure.
BomViewSpec read_bom_view(const Node &node, Names &names) {
    node.only_keys({"id", "type", "name"});
    BomViewSpec view;
    view.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    view.type = read_type_or(node, names, "PSBOMView");
    view.name = node.has("name") ? node.at("name").gbk() : view.id;
    return view;
}

BomSpec read_bom(const Node &node, Names &names) {
    node.only_keys({"id", "type", "name", "lines"});
    BomSpec bom;
    bom.id = claim(node.at("id"), names, node.at("id").nonempty_text());
    bom.type = read_type_or(node, names, "PSBOMViewRevision");
    bom.name = node.has("name") ? node.at("name").gbk() : bom.id;
    std::vector<Node> lines = node.at("lines").items();
    for (std::size_t i = 0; i < lines.size(); ++i) bom.lines.push_back(read_line(lines[i], i));
    return bom;
}

// Works in two passes: first every structure has its view and every line its item, then the walk
// for cycles, which looks items up without checking them.
void check_boms(const Node &items, const SiteObjects &objects) {
    std::set<std::string> item_ids;
    for (const ItemSpec &item : objects.items) item_ids.insert(item.item_id);
    for (std::size_t i = 0; i < objects.items.size(); ++i) {
        const ItemSpec &item = objects.items[i];
        for (std::size_t r = 0; r < item.revisions.size(); ++r) {
            if (!item.revisions[r].has_bom) continue;
            Node lines = lines_node(items, i, r);
            // build_boms skips an item without a view together with its revisions' structures, so
            // without this check the structure would be dropped silently.
            if (!item.has_bom_view)
                lines.fail("the structure of " + gbk_to_utf8(item.item_id) + "/" + gbk_to_utf8(item.revisions[r].rev) +
                           " needs its item's \"bom_view\"");
            const std::vector<BomLineSpec> &specs = item.revisions[r].bom.lines;
            for (std::size_t l = 0; l < specs.size(); ++l)
                if (!item_ids.count(specs[l].item))
                    lines.item(l).at("item").fail("\"" + gbk_to_utf8(specs[l].item) + "\" names no item of the site");
        }
    }
    // One object serves all items, so that what is done stays done and no item is walked twice.
    CycleCheck cycles(items, objects);
    for (std::size_t i = 0; i < objects.items.size(); ++i) cycles.from(i);
}

// Creates the units first, because items look them up by name. Every item and revision must exist
// already: a line may point at an item that comes later in the list.
void build_boms(const SiteObjects &objects) {
    for (const std::string &symbol : objects.units) tcs::create_unit_of_measure(symbol);
    for (const ItemSpec &item : objects.items) {
        tag_t item_tag = tcs::find_object(item.item_id);
        if (!item.unit.empty()) tcs::set_unit_of_measure(item_tag, tcs::find_object(UNIT_PREFIX + item.unit));
        if (!item.has_bom_view) continue;
        tag_t view = tcs::create_bom_view(item_tag, item.bom_view.type, item.bom_view.id);
        tcs::put_property(view, "object_name", tcs::text_value(item.bom_view.name));
        for (const RevisionSpec &rev : item.revisions) {
            if (!rev.has_bom) continue;
            // Revisions are found as "ITEM/REV", for example "X1/A", the form in which
            // read_revision claims them.
            tag_t revision = tcs::find_object(item.item_id + "/" + rev.rev);
            tag_t bvr = tcs::create_bom_view_revision(view, revision, rev.bom.type, rev.bom.id);
            tcs::put_property(bvr, "object_name", tcs::text_value(rev.bom.name));
            for (const BomLineSpec &line : rev.bom.lines)
                tcs::add_bom_line(bvr, {tcs::find_object(line.item), line.quantity, line.sequence_no, line.wastage});
        }
    }
}

// Shows the first view only, but puts all of them in `shown`, so none turns up among the further
// objects.
void add_unit_and_bom_view(Json::Value &item_out, tag_t item, std::set<tag_t> &shown) {
    if (tag_t unit = tcs::unit_of_measure(item)) item_out["unit"] = gbk_to_utf8(tcs::unit_symbol(unit));
    std::vector<tag_t> views = tcs::bom_views_of(item);
    if (views.empty()) return;
    item_out["bom_view"] = named_object_json(views[0]);
    shown.insert(views.begin(), views.end());
}

void add_bom(Json::Value &revision_out, tag_t revision, std::set<tag_t> &shown) {
    std::vector<tag_t> structures = tcs::bom_view_revisions_of(revision);
    if (structures.empty()) return;
    Json::Value bom = named_object_json(structures[0]);
    // Set beforehand so that a structure without lines shows an empty list instead of no "lines"
    // key.
    bom["lines"] = Json::Value(Json::arrayValue);
    for (const tcs::BomOccurrence &line : tcs::bom_lines_of(structures[0])) bom["lines"].append(bom_line_json(line));
    revision_out["bom"] = bom;
    shown.insert(structures.begin(), structures.end());
}

void units_state(Json::Value &site) {
    Json::Value units(Json::arrayValue);
    for (tag_t object : tcs::all_objects())
        if (tcs::type_name_of(object) == "UnitOfMeasure") units.append(gbk_to_utf8(tcs::unit_symbol(object)));
    if (!units.empty()) site["units"] = units;
}

}  // namespace tcsim
