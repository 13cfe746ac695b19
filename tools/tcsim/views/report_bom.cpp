// The BOM structures a part sent: the BOM rows it inserted, drawn as a tree
// per staging table (inline SVG), each line with its item, revision,
// quantity and the sequence number it was sent with; and the structure a
// part saved (report_bom.hpp), drawn the same way.
#include "views/report_bom.hpp"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "charset.hpp"
#include "staging_changes.hpp"
#include "views/report_html.hpp"
#include "views/report_rows.hpp"

namespace tcsim {

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

std::string column(const Columns &columns, const char *name) {
    for (const auto &[n, value] : columns)
        if (n == name) return value == "NULL" ? std::string() : value;
    return {};
}

struct BomLine {
    std::string parent, parent_rev, child, child_rev, quantity, sequence;
    bool rolled_back = false;
};

struct Structure {
    std::string database, table;
    std::vector<BomLine> lines;
};

bool is_bom_row(const RowChange &c) {
    return c.inserted && !column(c.values, "P_NUMBER").empty() && !column(c.values, "PART_NUMBER").empty();
}

std::vector<Structure> structures_of(const PartRecord &part) {
    std::vector<Structure> out;
    for (const RowChange &c : staging_row_changes(part)) {
        if (!is_bom_row(c)) continue;
        if (out.empty() || out.back().database != c.database || out.back().table != c.table) {
            bool found = false;
            for (Structure &s : out) found = found || (s.database == c.database && s.table == c.table);
            if (!found) out.push_back({c.database, c.table, {}});
        }
        for (Structure &s : out)
            if (s.database == c.database && s.table == c.table)
                s.lines.push_back({column(c.values, "P_NUMBER"), column(c.values, "P_REV"),
                                   column(c.values, "PART_NUMBER"), column(c.values, "PART_REV"),
                                   column(c.values, "QUANTITY"), column(c.values, "SEQ_NUMBER"), c.rolled_back});
    }
    return out;
}

struct Drawn {
    int depth;
    std::string text;
    bool rolled_back;
};

const std::size_t MOST_LINES_DRAWN = ROWS_IN_PAGE;

// Depth first from `item`; an item met again on its own path is a loop and
// is not followed.
void walk(const std::multimap<std::string, const BomLine *> &children, const std::string &item, int depth,
          std::set<std::string> &path, std::vector<Drawn> &drawn) {
    if (!path.insert(item).second) return;
    auto range = children.equal_range(item);
    for (auto it = range.first; it != range.second && drawn.size() < MOST_LINES_DRAWN; ++it) {
        const BomLine &line = *it->second;
        std::string text = line.child + (line.child_rev.empty() ? "" : "/" + line.child_rev) + "   ×" +
                           (line.quantity.empty() ? std::string("?") : line.quantity) +
                           (line.sequence.empty() ? "" : "   sent as line " + line.sequence);
        drawn.push_back({depth, text, line.rolled_back});
        walk(children, line.child, depth + 1, path, drawn);
    }
    path.erase(item);
}

std::vector<Drawn> drawn_lines(const Structure &s) {
    std::multimap<std::string, const BomLine *> children;
    std::set<std::string> is_child;
    for (const BomLine &line : s.lines) {
        children.emplace(line.parent, &line);
        is_child.insert(line.child);
    }
    std::vector<Drawn> drawn;
    std::set<std::string> tops;
    for (const BomLine &line : s.lines)
        if (!is_child.count(line.parent) && tops.insert(line.parent).second && drawn.size() < MOST_LINES_DRAWN) {
            drawn.push_back({0, line.parent + (line.parent_rev.empty() ? "" : "/" + line.parent_rev), false});
            std::set<std::string> path;
            walk(children, line.parent, 1, path, drawn);
        }
    return drawn;
}

const int LINE_HEIGHT = 22, INDENT = 22, LEFT = 8, WIDTH = 900;

void svg(std::ostringstream &out, const std::vector<Drawn> &drawn) {
    int height = static_cast<int>(drawn.size()) * LINE_HEIGHT + 8;
    out << "<svg class=\"bom\" width=\"" << WIDTH << "\" height=\"" << height << "\" viewBox=\"0 0 " << WIDTH << " "
        << height << "\" font-size=\"14\">\n";
    // Each line hangs from the last line one level up.
    std::vector<int> last_at_depth;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn &d = drawn[i];
        int y = static_cast<int>(i) * LINE_HEIGHT + 18, x = LEFT + d.depth * INDENT;
        if (d.depth > 0 && static_cast<int>(last_at_depth.size()) >= d.depth) {
            int parent_y = last_at_depth[d.depth - 1];
            int px = LEFT + (d.depth - 1) * INDENT + 6;
            out << "<path d=\"M" << px << " " << parent_y + 5 << " V" << y - 5 << " H" << x - 3
                << "\" fill=\"none\" stroke=\"#999\"/>\n";
        }
        last_at_depth.resize(d.depth + 1);
        last_at_depth[d.depth] = y;
        out << "<text x=\"" << x << "\" y=\"" << y << "\"" << (d.depth == 0 ? " font-weight=\"bold\"" : "")
            << (d.rolled_back ? " fill=\"#8c1515\"" : "") << ">" << escaped(d.text)
            << (d.rolled_back ? " (rolled back)" : "") << "</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace

void bom_trees_section(std::ostringstream &out, const PartRecord &part) {
    std::vector<Structure> structures = structures_of(part);
    if (structures.empty()) return;
    out << "<h3>BOM structures sent</h3>\n";
    for (const Structure &s : structures) {
        std::vector<Drawn> drawn = drawn_lines(s);
        out << "<p>" << escaped(s.table) << " <span class=\"none\">in " << escaped(s.database)
            << "</span>: " << counted(s.lines.size(), "line", "lines") << " sent";
        if (drawn.size() >= MOST_LINES_DRAWN)
            out << "; the first " << MOST_LINES_DRAWN << " drawn (all of them in the rows)";
        out << "</p>\n";
        svg(out, drawn);
    }
}

namespace {

// ---- the structure a part saved ----------------------------------------------------------

// Lines past the drawn ones are still counted, up to here: a structure
// whose parts recur can hold more lines than are worth walking.
const std::size_t MOST_LINES_COUNTED = 1000000;
const std::size_t MOST_ATTRIBUTES_SHOWN = 4;

// What the part's post-actions asked of the classification: the tags (as
// the call events give them, "@12") whose classification object and whose
// attributes were read.
struct ClassificationReads {
    std::set<std::string> objects, attributes;
};

ClassificationReads classification_reads(const PartRecord &part) {
    ClassificationReads reads;
    for (const tcs::Event &e : part.server_events) {
        if (e.kind != tcs::Event::Kind::call) continue;
        if (e.function == "ICS_ask_classification_object") reads.objects.insert(e.text);
        if (e.function == "ICS_ask_attributes_of_classification_obj") reads.attributes.insert(e.text);
    }
    return reads;
}

std::string tag_text(tag_t tag) {
    return "@" + std::to_string(tag);
}

bool word_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// True when one line of the console (UTF-8) holds `name` and, as a word of
// its own (no letter or digit right before or after it), `value`: an
// attribute and its value, a class's name and its id. Only the places that
// hold the value are looked at: a console can be long.
bool console_shows(const std::string &console, const std::string &name, const std::string &value) {
    const std::string &first = value.empty() ? name : value;
    for (std::size_t at = console.find(first); at != std::string::npos; at = console.find(first, at + 1)) {
        std::size_t end = at + first.size();
        bool word = value.empty() || ((at == 0 || !word_character(console[at - 1])) &&
                                      (end == console.size() || !word_character(console[end])));
        if (!word) continue;
        std::size_t line_start = console.rfind('\n', at);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        std::size_t line_end = console.find('\n', at);
        if (console.substr(line_start, line_end == std::string::npos ? std::string::npos : line_end - line_start)
                .find(name) != std::string::npos)
            return true;
    }
    return false;
}

class SavedLines {
public:
    SavedLines(const PartRecord &part, const ClassificationSpec &classification, const Secrets &secrets)
        : reads_(classification_reads(part)), console_(gbk_to_utf8(console_text(part))), secrets_(secrets) {
        for (const ClassSpec &c : classification.classes) class_names_[c.id] = c.name;
        for (const ClassifiedSpec &c : classification.objects) classified_[tcs::find_object(c.object)] = &c;
    }

    // "LJ001/A ×1 · reported: 规格 = M8, 长度 = 40 · read: class C200 螺栓"
    std::string text(tag_t revision, tag_t item, const std::string *quantity) const {
        std::string text = revision ? secrets_.mask_utf8(object_name(revision))
                                    : secrets_.mask_utf8(object_name(item)) + " (no revision)";
        if (quantity) text += " ×" + (quantity->empty() ? std::string("?") : *quantity);
        return text + " · " + read_of(revision);
    }

private:
    // "reported: class C100 支架" and "read: ..." for what was read and is
    // not on the console.
    std::string read_of(tag_t revision) const {
        if (!revision || !reads_.objects.count(tag_text(revision))) return "nothing read";
        auto found = classified_.find(revision);
        if (found == classified_.end()) return "not classified";
        const ClassifiedSpec &c = *found->second;
        std::string id = utf8(c.class_id), name = utf8(class_names_.at(c.class_id));
        std::vector<std::string> reported, read;
        (console_shows(console_, id, name) ? reported : read).push_back("class " + id + " " + name);
        tag_t classification = tcs::classification_object(revision);
        if (!c.attributes.empty() && reads_.attributes.count(tag_text(classification)))
            (all_on_console(c) ? reported : read).push_back(attributes(c));
        std::string text;
        if (!reported.empty()) text += "reported: " + joined(reported);
        if (!read.empty()) text += (text.empty() ? "" : " · ") + std::string("read: ") + joined(read);
        return text;
    }

    bool all_on_console(const ClassifiedSpec &c) const {
        for (const auto &[name, value] : c.attributes)
            if (!console_shows(console_, utf8(name), utf8(value))) return false;
        return true;
    }

    // "规格 = M8, 长度 = 40", the first MOST_ATTRIBUTES_SHOWN of them.
    std::string attributes(const ClassifiedSpec &c) const {
        std::string list;
        for (std::size_t a = 0; a < c.attributes.size() && a < MOST_ATTRIBUTES_SHOWN; ++a)
            list += (a ? ", " : "") + utf8(c.attributes[a].first) + " = " + utf8(c.attributes[a].second);
        if (c.attributes.size() > MOST_ATTRIBUTES_SHOWN)
            list += " and " + std::to_string(c.attributes.size() - MOST_ATTRIBUTES_SHOWN) + " more";
        return list;
    }

    static std::string joined(const std::vector<std::string> &parts) {
        std::string text;
        for (const std::string &p : parts) text += (text.empty() ? "" : "; ") + p;
        return text;
    }

    std::string utf8(const std::string &gbk) const { return secrets_.mask_utf8(gbk_to_utf8(gbk)); }

    ClassificationReads reads_;
    std::string console_;
    const Secrets &secrets_;
    std::map<std::string, std::string> class_names_;
    std::map<tag_t, const ClassifiedSpec *> classified_;
};

tag_t latest_revision(tag_t item) {
    std::vector<tag_t> revisions = tcs::revisions_of(item);
    return revisions.empty() ? NULLTAG : revisions.back();
}

tag_t first_structure(tag_t revision) {
    std::vector<tag_t> structures = revision ? tcs::bom_view_revisions_of(revision) : std::vector<tag_t>();
    return structures.empty() ? NULLTAG : structures.front();
}

struct SavedTree {
    std::vector<Drawn> drawn;
    std::size_t lines = 0;  // below the top, up to MOST_LINES_COUNTED
};

// Depth first, a line before its children, on a stack of its own: a
// structure's depth is the site's data. A structure met again on its own
// path is a loop and is not followed.
SavedTree saved_tree(tag_t top, const SavedLines &texts) {
    SavedTree tree;
    tree.drawn.push_back({0, texts.text(top, NULLTAG, nullptr), false});
    struct Level {
        tag_t structure;
        std::vector<tcs::BomOccurrence> lines;
        std::size_t next = 0;
    };
    std::vector<Level> path;
    std::set<tag_t> on_path;
    auto enter = [&](tag_t structure) {
        if (structure && on_path.insert(structure).second) path.push_back({structure, tcs::bom_lines_of(structure)});
    };
    enter(first_structure(top));
    while (!path.empty() && tree.lines < MOST_LINES_COUNTED) {
        Level &level = path.back();
        if (level.next == level.lines.size()) {
            on_path.erase(level.structure);
            path.pop_back();
            continue;
        }
        const tcs::BomOccurrence line = level.lines[level.next++];
        int depth = static_cast<int>(path.size());
        tag_t revision = latest_revision(line.item);
        ++tree.lines;
        if (tree.drawn.size() < MOST_LINES_DRAWN)
            tree.drawn.push_back({depth, texts.text(revision, line.item, &line.quantity), false});
        enter(first_structure(revision));
    }
    return tree;
}

}  // namespace

void saved_bom_section(std::ostringstream &out, const PartRecord &part, const ClassificationSpec &classification,
                       const Secrets &secrets) {
    if (part.kind != "save_bom_window" || !part.ran["top"].isString()) return;
    std::string top_gbk;
    if (!utf8_to_gbk(part.ran["top"].asString(), top_gbk)) return;
    tag_t top = tcs::find_object(top_gbk);
    if (!first_structure(top)) return;
    SavedTree tree = saved_tree(top, SavedLines(part, classification, secrets));
    out << "<h3>BOM structure saved</h3>\n<p>" << escaped(secrets.mask_utf8(object_name(top))) << ": "
        << (tree.lines >= MOST_LINES_COUNTED ? "at least " : "") << counted(tree.lines, "line", "lines")
        << " below the top, as the window showed them; beside each, what the save's post-actions read of its "
           "classification (reported: the console shows it)";
    if (tree.drawn.size() < tree.lines + 1) out << "; the first " << tree.drawn.size() - 1 << " drawn";
    out << "</p>\n";
    svg(out, tree.drawn);
}

}  // namespace tcsim
