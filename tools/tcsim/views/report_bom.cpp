// The BOM structures a part sent: the BOM rows it inserted, drawn as a tree
// per staging table (inline SVG), each line with its item, revision,
// quantity and the sequence number it was sent with.
#include <map>
#include <set>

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

}  // namespace tcsim
