// report.html: the run for a person, in one self-contained page (inline
// style, no script, no network): a verdict and counts at the top, then per
// part what ran, what it returned, the errors and failure reports, every
// property written, every dataset file replaced (linked), every statement
// on the staging databases, every program started, what was left behind,
// and the console folded away.
#include "views/views.hpp"

#include <algorithm>
#include <fstream>
#include <cctype>
#include <sstream>

#include "charset.hpp"
#include "gbk_stretches.hpp"
#include "site/objects.hpp"
#include "staging_changes.hpp"

namespace tcsim {

namespace {

const char STYLE[] = R"(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", "PingFang SC", sans-serif; margin: 2em auto; max-width: 70em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin-bottom: .3em; }
.verdict { font-size: 1.3em; font-weight: bold; padding: .4em .8em; display: inline-block; }
.ok { background: #e3f4e3; color: #185c18; } .failed { background: #fbe3e3; color: #8c1515; }
table { border-collapse: collapse; margin: .3em 0 1em; } td, th { border: 1px solid #ccc; padding: .2em .6em; text-align: left; vertical-align: top; }
th { background: #f2f2f2; } .held { color: #185c18; } .broken { color: #8c1515; font-weight: bold; }
pre { background: #f7f7f7; padding: .6em; overflow-x: auto; white-space: pre-wrap; }
.none { color: #777; }
)";

std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A relative path as a link: "#", "?", blanks and the like are file-name
// characters here, not parts of a URL.
std::string link_target(const std::string &path) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') out += static_cast<char>(c);
        else out += std::string("%") + HEX[c >> 4] + HEX[c & 15];
    }
    return out;
}

std::string gbk(const std::string &text) { return escaped(gbk_to_utf8(text)); }

std::string compact(const Json::Value &value) {
    if (value.isString()) return value.asString();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// A table's start with its header, a row of cells already escaped, its end.
void table_header(std::ostream &out, const std::vector<std::string> &header) {
    out << "<table><tr>";
    for (const std::string &h : header) out << "<th>" << h << "</th>";
    out << "</tr>\n";
}

void table_row(std::ostream &out, const std::vector<std::string> &row) {
    out << "<tr>";
    for (const std::string &cell : row) out << "<td>" << cell << "</td>";
    out << "</tr>\n";
}

void table_end(std::ostream &out) { out << "</table>\n"; }

// A table from a header and rows of cells already escaped.
void table(std::ostream &out, const std::vector<std::string> &header,
           const std::vector<std::vector<std::string>> &rows) {
    table_header(out, header);
    for (const auto &row : rows) table_row(out, row);
    table_end(out);
}

// A list one item a line: handler arguments, the exits of start-up.
std::string cell(const Json::Value &value) {
    if (!value.isArray()) return escaped(compact(value));
    std::string lines;
    for (const Json::Value &item : value) lines += (lines.empty() ? "" : "<br>") + escaped(compact(item));
    return lines.empty() ? "<span class=\"none\">none</span>" : lines;
}

void what_ran(std::ostream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string &key : part.ran.getMemberNames()) rows.push_back({escaped(key), cell(part.ran[key])});
    if (part.status) rows.push_back({"status", std::to_string(*part.status)});
    if (!rows.empty()) table(out, {"what ran", ""}, rows);
}

void errors(std::ostream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const tcs::StoredError &e : errors_stored(part)) rows.push_back({std::to_string(e.code), gbk(e.text)});
    if (rows.empty()) return;
    out << "<h3>Errors stored</h3>\n";
    table(out, {"number", "text"}, rows);
}

void reports(std::ostream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const FailureReport &r : part.failure_reports)
        rows.push_back({gbk(r.call), std::to_string(r.status), gbk(r.error_text),
                        escaped(r.unit) + ", line " + std::to_string(r.line),
                        r.ended_the_operation ? "returned" : "went on"});
    if (rows.empty()) return;
    out << "<h3>Failure reports</h3>\n";
    table(out, {"call", "status", "error text", "where", "then"}, rows);
}

const char *fate_text(PropertyWrite::Fate fate) {
    switch (fate) {
    case PropertyWrite::Fate::saved: return "saved";
    case PropertyWrite::Fate::dropped: return "dropped (not saved)";
    case PropertyWrite::Fate::unsaved: return "left unsaved";
    }
    return "";
}

void writes(std::ostream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::vector<std::string>> rows;
    for (const PropertyWrite &w : property_writes(part))
        rows.push_back({escaped(secrets.mask_utf8(object_name(w.object))), gbk(w.property),
                        escaped(compact(shown_value(w.before, secrets))), escaped(compact(shown_value(w.after, secrets))),
                        fate_text(w.fate)});
    if (rows.empty()) return;
    out << "<h3>Properties written</h3>\n";
    table(out, {"object", "property", "old value", "new value", ""}, rows);
}

// The dataset's file as laid out after the run, to link to.
std::string laid_out_path(const Json::Value &state, const std::string &dataset, const std::string &reference) {
    for (const Json::Value &d : state["datasets"])
        if (d["id"].asString() == dataset)
            for (const Json::Value &f : d["files"])
                if (f["reference"].asString() == reference) return f["path"].asString();
    return {};
}

void replaced_files(std::ostream &out, const PartRecord &part, const Json::Value &state, const Secrets &secrets) {
    std::vector<std::vector<std::string>> rows;
    for (const tcs::Event &e : part.server_events) {
        if (e.kind != tcs::Event::Kind::references_saved) continue;
        for (const tcs::NamedReferenceView &after : e.references_after) {
            tag_t before = NULLTAG;
            for (const tcs::NamedReferenceView &b : e.references_before)
                if (b.name == after.name) before = b.file;
            if (before == after.file) continue;
            std::string dataset = secrets.mask_utf8(object_name(e.object));
            std::string name = secrets.mask_gbk(gbk_to_utf8(tcs::original_file_name(after.file)));
            std::string path = laid_out_path(state, dataset, gbk_to_utf8(after.name));
            std::string link = path.empty() ? escaped(name)
                                            : "<a href=\"" + link_target(path) + "\">" + escaped(name) + "</a>";
            rows.push_back({escaped(dataset), gbk(after.name), link});
        }
    }
    if (rows.empty()) return;
    out << "<h3>Dataset files replaced</h3>\n";
    table(out, {"dataset", "reference", "file after the run"}, rows);
}

// A part may run hundreds of thousands of statements: each row of the
// table is written as its statement is read.
void statements(std::ostream &out, const PartRecord &part) {
    bool begun = false;
    for (const ocisub::Event &e : part.database_events) {
        if (e.kind != ocisub::Event::Kind::statement) continue;
        if (!begun) {
            out << "<h3>Staging database statements</h3>\n";
            table_header(out, {"database", "statement", "values", "rows", "error"});
            begun = true;
        }
        std::string binds;
        for (const auto &[name, value] : e.binds) binds += (binds.empty() ? "" : ", ") + name + " = " + value;
        table_row(out, {escaped(e.database), escaped(e.sql), escaped(binds), std::to_string(e.rows),
                        e.error.empty() ? "" : "<span class=\"broken\">" + escaped(e.error) + "</span>"});
    }
    if (begun) table_end(out);
}

// What a stamping stand-in says it did to the document it was given first:
// DOCUMENT.placeholders, "replaced|left TAB LABEL TAB COUNT" a line, each
// masked as it is read.
std::string placeholders_of(const proc::StartEvent &p, const Secrets &secrets) {
    if (p.arguments.empty()) return {};
    std::ifstream in(p.arguments[0] + ".placeholders");
    if (!in) return "<span class=\"none\">not told</span>";
    std::string replaced, left;
    for (std::string raw; std::getline(in, raw);) {
        std::string line = secrets.mask_utf8(raw);
        std::size_t tab = line.find('\t'), count = line.rfind('\t');
        if (tab == std::string::npos || count == tab) continue;
        std::string label = escaped(line.substr(tab + 1, count - tab - 1)) + " &times;" + escaped(line.substr(count + 1));
        std::string &list = line.compare(0, tab, "replaced") == 0 ? replaced : left;
        list += (list.empty() ? "" : ", ") + label;
    }
    return "replaced: " + (replaced.empty() ? std::string("none") : replaced) +
           "<br>left: " + (left.empty() ? std::string("none") : left);
}

std::string key_text(const RowChange &c) {
    std::string key;
    for (const auto &[column, value] : c.key) key += (key.empty() ? "" : ", ") + column + " = " + value;
    return escaped(key);
}

void staging_rows(std::ostream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const RowChange &c : staging_row_changes(part)) {
        std::string change = c.inserted ? "inserted with status " + escaped(c.new_status)
                                        : "re-marked " + escaped(c.old_status) + " &rarr; " + escaped(c.new_status) + " (" +
                                              std::to_string(c.rows) + " row" + (c.rows == 1 ? ")" : "s)");
        if (c.rolled_back) change += " <span class=\"broken\">rolled back</span>";
        rows.push_back({escaped(c.database), escaped(c.table), key_text(c), change});
    }
    if (rows.empty()) return;
    out << "<h3>Staging rows</h3>\n";
    table(out, {"database", "table", "row", "change"}, rows);
}

void programs(std::ostream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::vector<std::string>> rows;
    for (const proc::StartEvent &p : part.processes) {
        std::string arguments;
        for (const std::string &a : p.arguments) arguments += (arguments.empty() ? "" : " ") + gbk(a);
        std::string end = proc_status_text(p.status);
        if (p.waited && p.status == PROC_OK) end += ", exit code " + std::to_string(p.exit_code);
        rows.push_back({escaped(p.program), arguments, escaped(end), placeholders_of(p, secrets)});
    }
    if (rows.empty()) return;
    out << "<h3>Programs started</h3>\n";
    table(out, {"program", "arguments", "how it ended", "placeholders"}, rows);
}

void left_behind(std::ostream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::string> items;
    if (part.memory_after.blocks > part.memory_before.blocks)
        items.push_back(std::to_string(part.memory_after.blocks - part.memory_before.blocks) +
                        " block(s) of platform memory not freed");
    for (tag_t object : part.locked_objects) items.push_back(escaped(secrets.mask_utf8(object_name(object))) + " left locked");
    if (part.database_handles_live) items.push_back(std::to_string(part.database_handles_live) + " database handle(s) open");
    if (part.application_bypass) items.push_back("the application bypass is on");
    if (items.empty()) return;
    out << "<h3>Left behind</h3>\n<ul>";
    for (const std::string &i : items) out << "<li>" << i << "</li>";
    out << "</ul>\n";
}

void checks(std::ostream &out, const PartRecord &part) {
    if (part.checks.empty() && part.problems.empty()) return;
    out << "<h3>Expectations and problems</h3>\n<ul>";
    for (const Check &c : part.checks)
        out << "<li class=\"" << (c.held ? "held" : "broken") << "\">" << (c.held ? "held: " : "did not hold: ")
            << escaped(c.expected) << "</li>";
    for (const std::string &p : part.problems)
        if (p.rfind("expectation failed: ", 0) != 0) out << "<li class=\"broken\">" << escaped(p) << "</li>";
    out << "</ul>\n";
}

// A line feed is never part of a GBK character: the console's lines are
// counted as they are held, and it is shown a stretch at a time.
void console(std::ostream &out, const PartRecord &part) {
    if (part.console.empty()) return;
    out << "<details><summary>Console (" << std::count(part.console.begin(), part.console.end(), '\n')
        << " lines)</summary><pre>";
    in_utf8_stretches(part.console, [&](const std::string &text) { out << escaped(text); });
    out << "</pre></details>\n";
}

std::string heading(const PartRecord &part) {
    if (part.number == 0) return "Start-up";
    std::string h = "Step " + std::to_string(part.number) + ": " + part.kind + " " + part.summary;
    return h;
}


void site_changes(std::ostream &out, const std::vector<StateChange> &changes) {
    out << "<h2>What changed in the site</h2>\n";
    if (changes.empty()) {
        out << "<p class=\"none\">Nothing: state.json is as state-before.json.</p>\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const StateChange &c : changes)
        rows.push_back({escaped(c.place), c.before.isNull() ? "<span class=\"none\">not there</span>" : escaped(compact(c.before)),
                        c.after.isNull() ? "<span class=\"none\">gone</span>" : escaped(compact(c.after))});
    table(out, {"where", "before the run", "after the run"}, rows);
}

}  // namespace

void write_report(std::ostream &out, const Scenario &scenario, const RunRecord &record,
                  const std::vector<StateChange> &changes, const Json::Value &state, const Secrets &secrets) {
    std::size_t held = 0, failed = 0, problems = 0;
    for (const PartRecord &part : record.parts()) {
        for (const Check &c : part.checks) (c.held ? held : failed)++;
        problems += part.problems.size();
    }
    std::string title = secrets.mask_utf8(scenario.title.empty() ? scenario.path : scenario.title);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" << escaped(title)
        << "</title><style>" << STYLE << "</style></head><body>\n";
    out << "<h1>" << escaped(title) << "</h1>\n<p>" << escaped(secrets.mask_utf8(scenario.path)) << "</p>\n";
    out << "<p class=\"verdict " << (record.ok() ? "ok\">The run held: every step ran and every expectation held"
                                                  : "failed\">The run failed")
        << "</p>\n";
    out << "<p>" << record.parts().size() - 1 << " step(s); " << held << " expectation(s) held, " << failed
        << " did not; " << problems << " problem(s).</p>\n";
    site_changes(out, changes);
    for (const PartRecord &part : record.parts()) {
        out << "<h2>" << escaped(heading(part)) << "</h2>\n";
        if (!part.title.empty()) out << "<p>" << escaped(part.title) << "</p>\n";
        what_ran(out, part);
        errors(out, part);
        reports(out, part);
        writes(out, part, secrets);
        replaced_files(out, part, state, secrets);
        staging_rows(out, part);
        statements(out, part);
        programs(out, part, secrets);
        left_behind(out, part, secrets);
        checks(out, part);
        console(out, part);
    }
    out << "</body></html>\n";
}

}  // namespace tcsim
