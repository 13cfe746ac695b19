/*
 * Writes the report's sections on one part's staging database work and its console output. Row
 * changes are grouped by table and shown as a summary, then table by table; statements are shown
 * first by distinct text, then run by run. Long output goes through paged_table or, for the
 * console, a similar cut: the first ROWS_IN_PAGE entries stand in the report, and ExtraPages
 * writes the full set to a page that the report links to. The grouped tables hold pointers and the
 * statement lists hold indices, so the changes and the part must outlive the writing.
 */
#include "views/report_rows.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include <staging_layout.h>

#include "charset.hpp"
#include "staging_changes.hpp"
#include "whole_file.hpp"
#include "views/report_html.hpp"

namespace tcsim {

// Copied into the style element of each extra page, so that such a page needs no stylesheet beside
// it.
const char REPORT_STYLE[] = R"(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", "PingFang SC", sans-serif; margin: 2em auto; max-width: 72em; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin-bottom: .3em; }
.verdict { font-size: 1.3em; font-weight: bold; padding: .4em .8em; display: inline-block; }
.ok { background: #e3f4e3; color: #185c18; } .failed { background: #fbe3e3; color: #8c1515; }
table { border-collapse: collapse; margin: .3em 0 1em; max-width: 100%; }
td, th { border: 1px solid #ccc; padding: .2em .5em; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #f2f2f2; overflow-wrap: break-word; } .held { color: #185c18; } .broken { color: #8c1515; font-weight: bold; }
.rows { overflow-x: auto; } .rows table { font-size: .85em; } .rows td { overflow-wrap: normal; } code { font-size: .9em; }
pre { background: #f7f7f7; padding: .6em; overflow-x: auto; white-space: pre-wrap; overflow-wrap: anywhere; }
.none { color: #777; } .nowrap { white-space: nowrap; } .causes { background: #fbe3e3; padding: .4em 1.6em; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .1em 1em; } dl.facts dd { margin: 0; overflow-wrap: anywhere; }
.pictures { display: flex; flex-wrap: wrap; gap: 1em; } .pictures figure { margin: 0; max-width: 100%; }
.pictures img { max-width: 34em; max-height: 44em; object-fit: contain; width: 100%; border: 1px solid #ccc; } svg.bom { max-width: 100%; height: auto; }
)";

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// The first column of that name wins. `given` tells a column that is missing from one whose value
// is empty, as both return an empty string.
std::string value_in(const Columns &columns, const std::string &column, bool &given) {
    for (const auto &[name, value] : columns)
        if (name == column) {
            given = true;
            return value;
        }
    given = false;
    return {};
}

// A column the insert did not give and one given as the text "NULL" look the same in the table; an
// empty value stays distinct from both. The result is markup, ready for table_row.
std::string cell_of(const Columns &columns, const std::string &column) {
    bool given = false;
    std::string value = value_in(columns, column, given);
    if (!given || value == "NULL") return absent("NULL");
    return value.empty() ? absent("(empty)") : escaped(value);
}

// A name for a page of its own: letters, digits and "_" only.
std::string page_name(const std::string &kind, const PartRecord &part, const std::string &what) {
    // Part number 0 stands for start-up. Kind "rows", step 3 and "DB-T1" give
    // "rows-step3-DB_T1.html": the hyphens between the pieces are added here, while one inside
    // `what` becomes "_".
    std::string name = kind + "-" + (part.number ? "step" + std::to_string(part.number) : std::string("startup"));
    if (!what.empty()) name += "-";
    for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + ".html";
}

using Row = std::vector<std::string>;

// The first rows in the page; all of them in a page of their own when there
// are more, made a row at a time.
void paged_table(std::ostringstream &out, ExtraPages &extra, const std::string &name, const std::string &title,
                 const std::vector<std::string> &header, std::size_t count,
                 const std::function<Row(std::size_t)> &row_at) {
    // row_at is called again for the first rows when there is a second page, so it must return the
    // same row for the same index each time. With 350 rows, 0 to 199 are made for the report and
    // then 0 to 349 for the page.
    table_head(out, header);
    for (std::size_t i = 0; i < count && i < ROWS_IN_PAGE; ++i) table_row(out, row_at(i));
    table_end(out);
    // Exactly ROWS_IN_PAGE rows are already complete above and need no page of their own.
    if (count <= ROWS_IN_PAGE) return;
    out << "<p>The first " << ROWS_IN_PAGE << " of " << count << " rows; all of them: <a href=\"report-files/"
        << link_target(name) << "\">" << escaped(name) << "</a></p>\n";
    // The rows are made anew while the page is written instead of being kept from the first pass,
    // which keeps a long table from being held in memory as markup.
    extra.write(name, title, [&](std::ostream &page) {
        table_head(page, header);
        for (std::size_t i = 0; i < count; ++i) table_row(page, row_at(i));
        table_end(page);
    });
}

// For rows that are already made; `rows` is only referred to, and each call copies out one row.
void paged_table(std::ostringstream &out, ExtraPages &extra, const std::string &name, const std::string &title,
                 const std::vector<std::string> &header, const std::vector<Row> &rows) {
    paged_table(out, extra, name, title, header, rows.size(), [&](std::size_t i) { return rows[i]; });
}

// The changes of one table, each in exactly one list: an insert in `inserted`, a re-marking in
// `remarked` if it changed rows, else in `remarked_none`. The pointers lead into the vector given
// to by_table, which must neither go away nor grow while they are in use.
struct TableChanges {
    std::string database, table;
    std::vector<const RowChange *> inserted, remarked, remarked_none;
};

// Tables come out in the order of their first change, and changes keep their order within each
// list. The same table name in two databases makes two entries.
std::vector<TableChanges> by_table(const std::vector<RowChange> &changes) {
    std::vector<TableChanges> tables;
    for (const RowChange &c : changes) {
        TableChanges *place = nullptr;
        for (TableChanges &t : tables)
            if (t.database == c.database && t.table == c.table) place = &t;
        // Adding a table may move the earlier ones, so `place` is taken after the push_back and
        // used for this change only.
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
    // The layout gives its full column list in its own order, including columns that no insert
    // named; inserted_rows later moves those out of the table as NULL.
    if (const staging_table *staging = find_staging_table(t.table.c_str())) {
        for (int i = 0; i < staging->layout->column_count; ++i) columns.push_back(staging->layout->columns[i].name);
        return columns;
    }
    // Without a layout, columns are ordered by first appearance: inserts giving A, B and then B, C
    // yield A, B, C. The set only filters repeats, since its own order would be alphabetical.
    std::set<std::string> seen;
    for (const RowChange *c : t.inserted)
        for (const auto &column : c->values)
            if (seen.insert(column.first).second) columns.push_back(column.first);
    return columns;
}

// A column that no insert gave counts as NULL too, but an empty value does not. With no inserts
// the answer would be true for any column, which inserted_rows avoids by returning early.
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
    // Columns that are NULL throughout are named in one sentence instead of widening the table. If
    // C is NULL in both of two rows, the table shows A, B and "after the part", and the sentence
    // above it names C.
    for (const std::string &column : columns_of(t)) (null_in_every_row(t, column) ? all_null : shown).push_back(column);
    std::vector<std::string> header;
    for (const std::string &column : shown) header.push_back(escaped(column));
    header.push_back("after the part");
    std::vector<std::vector<std::string>> rows;
    // Each row takes its cells in the order of `shown` and ends with the rollback note, matching
    // the header built above.
    for (const RowChange *c : t.inserted) {
        std::vector<std::string> row;
        for (const std::string &column : shown) row.push_back(cell_of(c->values, column));
        row.push_back(rolled_back_note(*c));
        rows.push_back(row);
    }
    out << "<p>" << counted(rows.size(), "row", "rows") << " inserted";
    if (!all_null.empty()) {
        std::string names;
        // The names are joined raw and escaped once when written; escaping them here as well would
        // double it.
        for (const std::string &column : all_null) names += (names.empty() ? "" : ", ") + column;
        out << "; NULL in every one of them: " << escaped(names);
    }
    out << "</p>\n<div class=\"rows\">";
    paged_table(out, extra, page_name("rows", part, t.database + "-" + t.table),
                t.table + " rows inserted by " + (part.number ? "step " + std::to_string(part.number) : "start-up"),
                header, rows);
    out << "</div>\n";
}

// A re-marking without key columns had no condition to show, so it reads "(every row)" and not as
// an empty cell.
std::string key_text(const RowChange &c) {
    std::string key;
    for (const auto &[column, value] : c.key) key += (key.empty() ? "" : ", ") + column + " = " + value;
    return key.empty() ? absent("(every row)") : escaped(key);
}

// The five cells follow the order of REMARKING_HEADER; change the two together. An empty old
// status means none was recorded for the change and is shown as "any".
std::vector<std::vector<std::string>> remarking_rows(const std::vector<const RowChange *> &changes) {
    std::vector<std::vector<std::string>> rows;
    for (const RowChange *c : changes)
        rows.push_back({key_text(*c), escaped(c->old_status.empty() ? "any" : c->old_status), escaped(c->new_status),
                        std::to_string(c->rows), rolled_back_note(*c)});
    return rows;
}

const std::vector<std::string> REMARKING_HEADER = {"rows matched by", "old status", "new status", "rows changed",
                                                   "after the part"};

// Re-markings that changed rows stand open in the report, while those that changed none are folded
// away under their count, so they stay available without crowding the others. The two lists use
// different page names, as both may need a page for the same table.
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

// One row a table: the rows inserted, the re-markings and the rows they changed.
void tables_summary(std::ostringstream &out, const std::vector<TableChanges> &tables) {
    std::vector<Row> rows;
    for (const TableChanges &t : tables) {
        // Only `remarked` is summed, because the changes in `remarked_none` have a row count of
        // zero. Both lists count as re-markings: one that changed 3 rows and one that changed none
        // show as 2 re-markings and 3 rows. Changes that were rolled back are included.
        long long remarked = 0;
        for (const RowChange *c : t.remarked) remarked += c->rows;
        rows.push_back({escaped(t.table), "<span class=\"nowrap\">" + escaped(t.database) + "</span>",
                        std::to_string(t.inserted.size()), std::to_string(t.remarked.size() + t.remarked_none.size()),
                        std::to_string(remarked)});
    }
    table(out, {"table", "database", "rows inserted", "re-markings", "rows re-marked"}, rows);
}

}  // namespace

void ExtraPages::write(const std::string &name, const std::string &title,
                       const std::function<void(std::ostream &)> &body) {
    std::error_code made;
    // The error code form does not throw, and a folder that is already there is no error, so each
    // page can make this call.
    std::filesystem::create_directories(folder_, made);
    write_own_file(folder_ + "/" + name, [&](std::ostream &page) {
        page << "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" << escaped(title)
             << "</title><style>" << REPORT_STYLE << "</style></head><body>\n<h1>" << escaped(title)
             << "</h1>\n<p><a href=\"../report.html\">back to the report</a></p>\n";
        // The body's output goes in as it is; the callback must escape its own text. Only the
        // title is escaped here.
        body(page);
        page << "</body></html>\n";
    });
}

// Writes nothing, not even the heading, for a part without row changes. The summary covers all
// tables before the details of the first one.
void staging_rows_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra) {
    std::vector<RowChange> changes = staging_row_changes(part);  // the tables point into it
    std::vector<TableChanges> tables = by_table(changes);
    if (tables.empty()) return;
    out << "<h3>Staging rows</h3>\n";
    tables_summary(out, tables);
    for (const TableChanges &t : tables) {
        out << "<h4>" << escaped(t.table) << " <span class=\"none\">in " << escaped(t.database) << "</span></h4>\n";
        inserted_rows(out, part, t, extra);
        remarked_rows(out, part, t, extra);
    }
}

namespace {

// Each statement text once, in the order it first ran: how often it ran,
// the rows it changed and how many of its runs failed.
void statement_texts(std::ostringstream &out, const PartRecord &part, const std::vector<std::size_t> &statements,
                     ExtraPages &extra) {
    struct Text {
        std::string database, sql;
        std::size_t runs = 0, failed = 0;
        long long rows = 0;
    };
    // `places` maps a database and text to an index in `texts`. An index stays valid as the vector
    // grows, where a pointer would not, and the vector keeps the order of first runs that the map
    // loses.
    std::vector<Text> texts;
    std::map<std::pair<std::string, std::string>, std::size_t> places;
    for (std::size_t i : statements) {
        const ocisub::Event e = part.database_events[i];
        // emplace leaves a known key alone and returns its old index. The new index is the size
        // before the push_back, so it is the place the new entry gets. Statements X, Y, X give X
        // index 0 and Y index 1, and the third run is counted at index 0.
        auto place = places.emplace(std::make_pair(e.database, e.sql), texts.size());
        if (place.second) texts.push_back({e.database, e.sql});
        Text &t = texts[place.first->second];
        ++t.runs;
        t.rows += e.rows;
        // A failed run adds one, as the comparison counts as 0 or 1.
        t.failed += !e.error.empty();
    }
    out << "<p>" << counted(statements.size(), "statement", "statements") << " of "
        << counted(texts.size(), "text", "texts") << ":</p>\n";
    paged_table(out, extra, page_name("statement-texts", part, ""), "Staging database statement texts",
                {"database", "statement", "times run", "rows", "failed"}, texts.size(), [&](std::size_t k) -> Row {
                    const Text &t = texts[k];
                    return {"<span class=\"nowrap\">" + escaped(t.database) + "</span>",
                            "<code>" + escaped(t.sql) + "</code>", std::to_string(t.runs), std::to_string(t.rows),
                            t.failed ? "<span class=\"broken\">" + std::to_string(t.failed) + "</span>" : absent("0")};
                });
}

}  // namespace

void statements_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra) {
    // The statements' places among the part's events; each row is made
    // from its event when it is written.
    std::vector<std::size_t> statements;
    for (std::size_t i = 0; i < part.database_events.size(); ++i)
        if (part.database_events[i].kind == ocisub::Event::Kind::statement) statements.push_back(i);
    if (statements.empty()) return;
    // `k` counts statements, not events: if events 0, 2 and 5 are statements, row 1 is made from
    // event 2. The lambda refers to `statements` and `part`, so the list must be complete and
    // unchanged while rows are written.
    auto row_at = [&](std::size_t k) -> Row {
        const ocisub::Event e = part.database_events[statements[k]];
        std::string binds;
        for (const auto &[name, value] : e.binds) binds += (binds.empty() ? "" : ", ") + name + " = " + value;
        return {"<span class=\"nowrap\">" + escaped(e.database) + "</span>", "<code>" + escaped(e.sql) + "</code>",
                escaped(binds), std::to_string(e.rows),
                e.error.empty() ? absent("none") : "<span class=\"broken\">" + escaped(e.error) + "</span>"};
    };
    out << "<h3>Staging database statements</h3>\n";
    // The texts come first as a digest; the table after it has one row for each run, with its
    // values and error.
    statement_texts(out, part, statements, extra);
    out << "<div class=\"rows\">";
    paged_table(out, extra, page_name("statements", part, ""), "Staging database statements",
                {"database", "statement", "values", "rows", "error"}, statements.size(), row_at);
    out << "</div>\n";
}

void console_section(std::ostringstream &out, const PartRecord &part, ExtraPages &extra) {
    // GBK: a line feed is never part of a character. The console is read
    // twice: for its count of lines and its first lines, then for its page.
    std::size_t lines = 0, bytes = 0;
    std::string first;  // its first lines
    // `lines` and `bytes` carry over from one stretch to the next, so the limit applies to the
    // console as a whole and not to each stretch.
    console_stretches(part, [&](const std::string &stretch) {
        bytes += stretch.size();
        for (std::size_t from = 0; from < stretch.size();) {
            std::size_t end = stretch.find('\n', from);
            std::size_t next = end == std::string::npos ? stretch.size() : end + 1;
            // A last line without a line feed is shown with the others when there are no more.
            if (lines < ROWS_IN_PAGE || (end == std::string::npos && lines == ROWS_IN_PAGE))
                first.append(stretch, from, next - from);
            // Only a line feed ends a line. Text left at the end of a stretch without one adds
            // nothing to the count, so a line that goes on in the next stretch is counted once.
            lines += end != std::string::npos;
            from = next;
        }
    });
    // Tested by bytes, because a console holding text but no line feed has a line count of 0 and
    // must still be shown.
    if (bytes == 0) return;
    out << "<details><summary>Console (" << lines << " lines)</summary><pre>" << escaped(gbk_to_utf8(first));
    // At the limit or below it, `first` already holds the whole console, including a last line
    // without a line feed.
    if (lines <= ROWS_IN_PAGE) {
        out << "</pre></details>\n";
        return;
    }
    std::string name = page_name("console", part, "");
    out << "</pre>\n<p>The first " << ROWS_IN_PAGE << " of " << lines << " lines; all of them: <a href=\"report-files/"
        << link_target(name) << "\">" << escaped(name) << "</a></p></details>\n";
    std::string title = "Console of " + (part.number ? "step " + std::to_string(part.number) : std::string("start-up"));
    extra.write(name, title, [&](std::ostream &page) {
        page << "<pre>";
        // Each stretch is converted and escaped by itself, so the whole text is never joined here.
        // This relies on a stretch not ending inside a two-byte character.
        console_stretches(part, [&](const std::string &stretch) { page << escaped(gbk_to_utf8(stretch)); });
        page << "</pre>\n";
    });
}

}  // namespace tcsim
