#include "views/report_rows.hpp"

#include <cctype>
#include <map>
#include <set>

#include <staging_layout.h>

#include "staging_changes.hpp"
#include "views/report_html.hpp"

namespace tcsim {

const char REPORT_STYLE[] = R"(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", "PingFang SC", sans-serif; margin: 2em auto; max-width: 72em; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin-bottom: .3em; }
.verdict { font-size: 1.3em; font-weight: bold; padding: .4em .8em; display: inline-block; }
.ok { background: #e3f4e3; color: #185c18; } .failed { background: #fbe3e3; color: #8c1515; }
table { border-collapse: collapse; margin: .3em 0 1em; max-width: 100%; }
td, th { border: 1px solid #ccc; padding: .2em .5em; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #f2f2f2; } .held { color: #185c18; } .broken { color: #8c1515; font-weight: bold; }
.rows table { font-size: .85em; } code { font-size: .9em; }
pre { background: #f7f7f7; padding: .6em; overflow-x: auto; white-space: pre-wrap; overflow-wrap: anywhere; }
.none { color: #777; } .nowrap { white-space: nowrap; } .causes { background: #fbe3e3; padding: .4em 1.6em; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .1em 1em; } dl.facts dd { margin: 0; overflow-wrap: anywhere; }
.pictures { display: flex; flex-wrap: wrap; gap: 1em; } .pictures figure { margin: 0; max-width: 100%; }
.pictures img { max-width: 34em; max-height: 44em; object-fit: contain; width: 100%; border: 1px solid #ccc; } svg.bom { max-width: 100%; height: auto; }
)";

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

std::string value_in(const Columns &columns, const std::string &column, bool &given) {
    for (const auto &[name, value] : columns)
        if (name == column) {
            given = true;
            return value;
        }
    given = false;
    return {};
}

std::string cell_of(const Columns &columns, const std::string &column) {
    bool given = false;
    std::string value = value_in(columns, column, given);
    if (!given || value == "NULL") return absent("NULL");
    return value.empty() ? absent("(empty)") : escaped(value);
}

// A name for a page of its own: letters, digits and "_" only.
std::string page_name(const std::string &kind, const PartRecord &part, const std::string &what) {
    std::string name = kind + "-" + (part.number ? "step" + std::to_string(part.number) : std::string("startup"));
    if (!what.empty()) name += "-";
    for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + ".html";
}

std::string page(const std::string &title, const std::string &body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + escaped(title) +
           "</title><style>" + REPORT_STYLE + "</style></head><body>\n<h1>" + escaped(title) +
           "</h1>\n<p><a href=\"../report.html\">back to the report</a></p>\n" + body + "</body></html>\n";
}

// The first rows in the page; all of them in a page of their own when there
// are more.
void paged_table(std::ostringstream &out, ExtraPages &extra, const std::string &name, const std::string &title,
                 const std::vector<std::string> &header, const std::vector<std::vector<std::string>> &rows) {
    if (rows.size() <= ROWS_IN_PAGE) {
        table(out, header, rows);
        return;
    }
    std::vector<std::vector<std::string>> first(rows.begin(), rows.begin() + ROWS_IN_PAGE);
    table(out, header, first);
    out << "<p>The first " << ROWS_IN_PAGE << " of " << rows.size() << " rows; all of them: <a href=\"report-files/"
        << link_target(name) << "\">" << escaped(name) << "</a></p>\n";
    std::ostringstream whole;
    table(whole, header, rows);
    extra.pages.push_back({name, page(title, whole.str())});
}

struct TableChanges {
    std::string database, table;
    std::vector<const RowChange *> inserted, remarked, remarked_none;
};

std::vector<TableChanges> by_table(const std::vector<RowChange> &changes) {
    std::vector<TableChanges> tables;
    for (const RowChange &c : changes) {
        TableChanges *place = nullptr;
        for (TableChanges &t : tables)
            if (t.database == c.database && t.table == c.table) place = &t;
        if (!place) {
            tables.push_back({c.database, c.table, {}, {}, {}});
            place = &tables.back();
        }
        (c.inserted ? place->inserted : c.rows ? place->remarked : place->remarked_none).push_back(&c);
    }
    return tables;
}

// The table's columns by the staging layout, else those the inserts gave.
std::vector<std::string> columns_of(const TableChanges &t) {
    std::vector<std::string> columns;
    if (const staging_table *staging = find_staging_table(t.table.c_str())) {
        for (int i = 0; i < staging->layout->column_count; ++i) columns.push_back(staging->layout->columns[i].name);
        return columns;
    }
    std::set<std::string> seen;
    for (const RowChange *c : t.inserted)
        for (const auto &column : c->values)
            if (seen.insert(column.first).second) columns.push_back(column.first);
    return columns;
}

bool null_in_every_row(const TableChanges &t, const std::string &column) {
    for (const RowChange *c : t.inserted) {
        bool given = false;
        std::string value = value_in(c->values, column, given);
        if (given && value != "NULL") return false;
    }
    return true;
}

std::string rolled_back_note(const RowChange &c) {
    return c.rolled_back ? "<span class=\"broken\">rolled back</span>" : absent("kept");
}

void inserted_rows(std::ostringstream &out, const PartRecord &part, const TableChanges &t, ExtraPages &extra) {
    if (t.inserted.empty()) return;
    std::vector<std::string> shown, all_null;
    for (const std::string &column : columns_of(t)) (null_in_every_row(t, column) ? all_null : shown).push_back(column);
    std::vector<std::string> header;
    for (const std::string &column : shown) header.push_back(escaped(column));
    header.push_back("after the part");
    std::vector<std::vector<std::string>> rows;
    for (const RowChange *c : t.inserted) {
        std::vector<std::string> row;
        for (const std::string &column : shown) row.push_back(cell_of(c->values, column));
        row.push_back(rolled_back_note(*c));
        rows.push_back(row);
    }
    out << "<p>" << counted(rows.size(), "row", "rows") << " inserted";
    if (!all_null.empty()) {
        std::string names;
        for (const std::string &column : all_null) names += (names.empty() ? "" : ", ") + column;
        out << "; NULL in every one of them: " << escaped(names);
    }
    out << "</p>\n<div class=\"rows\">";
    paged_table(out, extra, page_name("rows", part, t.database + "-" + t.table),
                t.table + " rows inserted by " + (part.number ? "step " + std::to_string(part.number) : "start-up"),
                header, rows);
    out << "</div>\n";
}

std::string key_text(const RowChange &c) {
    std::string key;
    for (const auto &[column, value] : c.key) key += (key.empty() ? "" : ", ") + column + " = " + value;
    return key.empty() ? absent("(every row)") : escaped(key);
}

std::vector<std::vector<std::string>> remarking_rows(const std::vector<const RowChange *> &changes) {
    std::vector<std::vector<std::string>> rows;
    for (const RowChange *c : changes)
        rows.push_back({key_text(*c), escaped(c->old_status.empty() ? "any" : c->old_status), escaped(c->new_status),
                        std::to_string(c->rows), rolled_back_note(*c)});
    return rows;
}

const std::vector<std::string> REMARKING_HEADER = {"rows matched by", "old status", "new status", "rows changed",
                                                   "after the part"};

void remarked_rows(std::ostringstream &out, const PartRecord &part, const TableChanges &t, ExtraPages &extra) {
    if (!t.remarked.empty()) {
        out << "<p>Rows re-marked:</p>\n";
        paged_table(out, extra, page_name("remarked", part, t.database + "-" + t.table), t.table + " rows re-marked",
                    REMARKING_HEADER, remarking_rows(t.remarked));
    }
    if (!t.remarked_none.empty()) {
        out << "<details><summary>" << counted(t.remarked_none.size(), "re-marking", "re-markings")
            << " changed no row</summary>\n";
        paged_table(out, extra, page_name("remarked-none", part, t.database + "-" + t.table),
                    t.table + " re-markings that changed no row", REMARKING_HEADER, remarking_rows(t.remarked_none));
        out << "</details>\n";
    }
}

}  // namespace

void staging_rows_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra) {
    std::vector<RowChange> changes = staging_row_changes(part);  // the tables point into it
    std::vector<TableChanges> tables = by_table(changes);
    if (tables.empty()) return;
    out << "<h3>Staging rows</h3>\n";
    for (const TableChanges &t : tables) {
        out << "<h4>" << escaped(t.table) << " <span class=\"none\">in " << escaped(t.database) << "</span></h4>\n";
        inserted_rows(out, part, t, extra);
        remarked_rows(out, part, t, extra);
    }
}

void statements_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra) {
    std::vector<std::vector<std::string>> rows;
    for (const ocisub::Event &e : part.database_events) {
        if (e.kind != ocisub::Event::Kind::statement) continue;
        std::string binds;
        for (const auto &[name, value] : e.binds) binds += (binds.empty() ? "" : ", ") + name + " = " + value;
        rows.push_back({"<span class=\"nowrap\">" + escaped(e.database) + "</span>",
                        "<code>" + escaped(e.sql) + "</code>", escaped(binds), std::to_string(e.rows),
                        e.error.empty() ? absent("none") : "<span class=\"broken\">" + escaped(e.error) + "</span>"});
    }
    if (rows.empty()) return;
    out << "<h3>Staging database statements</h3>\n<div class=\"rows\">";
    paged_table(out, extra, page_name("statements", part, ""), "Staging database statements",
                {"database", "statement", "values", "rows", "error"}, rows);
    out << "</div>\n";
}

}  // namespace tcsim
