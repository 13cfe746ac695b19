// report.html: the run for a person, in one page that needs no network and
// no script: the facts of the run (scenario, command line, when, how long,
// versions), the verdict and a summary linking to each part, what changed
// in the site, then per part the causes of what went wrong first, what ran
// (for start-up the libraries, exits and what each registered), the errors
// and failure reports, every property written, the files stamped with their
// pictures, the staging rows with all their columns, the BOM structures
// sent, the statements, the programs started, what was left behind, the
// expectations as sentences, and the console folded away. Long tables and
// consoles go on with pages of their own under report-files/.
#include "views/views.hpp"

#include <algorithm>
#include <fstream>

#include "charset.hpp"
#include "site/objects.hpp"
#include "views/causes.hpp"
#include "views/report_bom.hpp"
#include "views/report_html.hpp"
#include "views/report_pictures.hpp"
#include "views/report_rows.hpp"
#include "views/report_sentences.hpp"

namespace tcsim {

namespace {

// For text held in GBK, such as stored error texts and program arguments. The page is declared
// UTF-8, so the bytes are converted before they are escaped. Text that is UTF-8 already goes
// straight to escaped(); sent through here it would be converted twice.
std::string gbk(const std::string &text) {
    return escaped(gbk_to_utf8(text));
}

// Returns HTML with each item escaped, ready for a table cell. The test is on the text built, not
// on the count, so a list holding only an empty string also shows as "nothing".
std::string lines(const std::vector<std::string> &items) {
    std::string out;
    for (const std::string &item : items) out += (out.empty() ? "" : "<br>") + escaped(item);
    return out.empty() ? absent("nothing") : out;
}

// A null list, which is what a missing key reads as, gives an empty vector. asString() turns
// numbers and booleans into text but throws on a nested array or object.
std::vector<std::string> texts(const Json::Value &list) {
    std::vector<std::string> out;
    for (const Json::Value &item : list) out.push_back(item.asString());
    return out;
}

const char *decision_text(int decision) {
    switch (decision) {
    case 0: return "no customization: the server's own code runs alone";
    case 1: return "only this customization runs";
    case 2: return "all customizations run";
    }
    return "unknown decision";
}

// Null and 0 differ here: null means no status was recorded, shown as not loaded, while 0 is
// success. Any other number is shown as broken.
std::string status_cell(const Json::Value &status) {
    if (status.isNull()) return "<span class=\"broken\">not loaded</span>";
    int s = status.asInt();
    return s == 0 ? "0 (ok)" : "<span class=\"broken\">" + std::to_string(s) + "</span>";
}

// Libraries come first, then exits, in one table. A library row has no decision, so it holds a
// dash and keeps the five columns aligned. A missing "libraries" or "exits" key reads as null and
// adds no rows.
void startup_table(std::ostringstream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const Json::Value &lib : part.ran["libraries"])
        rows.push_back({escaped(lib["name"].asString()),
                        "entry " + escaped(lib["name"].asString()) + "_register_callbacks", status_cell(lib["status"]),
                        absent("—"), lines(texts(lib["registered"]))});
    // The decision is shown as number and meaning, so 1 becomes "1: only this customization runs",
    // and an unlisted number still shows beside "unknown decision".
    for (const Json::Value &exit : part.ran["exits"])
        rows.push_back({escaped(exit["library"].asString()), "exit " + escaped(exit["exit"].asString()),
                        status_cell(exit["status"]),
                        std::to_string(exit["decision"].asInt()) + ": " + decision_text(exit["decision"].asInt()),
                        lines(texts(exit["registered"]))});
    if (!rows.empty()) table(out, {"library", "entry or exit", "status", "decision", "what it registered"}, rows);
}

// An array puts each item on a line of its own and an empty one shows "none"; anything else goes
// to readable() whole.
std::string ran_value(const Json::Value &value) {
    if (!value.isArray()) return readable(value);
    std::string out;
    for (const Json::Value &item : value) out += (out.empty() ? "" : "<br>") + readable(item);
    return out.empty() ? absent("none") : out;
}

// Part 0 is start-up, whose record has another shape and gets its own table. For a step, the rows
// follow the JSON member names in sorted order, not the order things happened, and the returned
// status comes last if there is one.
void what_ran(std::ostringstream &out, const PartRecord &part) {
    if (part.number == 0) return startup_table(out, part);
    std::vector<std::vector<std::string>> rows;
    for (const std::string &key : part.ran.getMemberNames()) rows.push_back({escaped(key), ran_value(part.ran[key])});
    if (part.status) rows.push_back({"status it returned", std::to_string(*part.status)});
    if (!rows.empty()) table(out, {"what ran", "value"}, rows);
}

void causes_section(std::ostringstream &out, const PartRecord &part) {
    std::vector<std::string> found = causes(part);
    if (found.empty()) return;
    out << "<h3>What went wrong first</h3>\n<ul class=\"causes\">";
    for (const std::string &cause : found) out << "<li>" << escaped(cause) << "</li>";
    out << "</ul>\n";
}

// Shows every error stored, including those without a text; the number is then all there is to go
// by.
void errors(std::ostringstream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const tcs::StoredError &e : errors_stored(part))
        rows.push_back({std::to_string(e.code), e.text.empty() ? absent("(the site defines no text)") : gbk(e.text)});
    if (rows.empty()) return;
    out << "<h3>Errors stored</h3>\n";
    table(out, {"number", "text"}, rows);
}

void reports(std::ostringstream &out, const PartRecord &part) {
    std::vector<std::vector<std::string>> rows;
    for (const FailureReport &r : part.failure_reports)
        rows.push_back({gbk(r.call), std::to_string(r.status), gbk(r.error_text),
                        escaped(r.unit) + ", line " + std::to_string(r.line),
                        r.ended_the_operation ? "returned" : "went on"});
    if (rows.empty()) return;
    out << "<h3>Failure reports</h3>\n";
    table(out, {"call", "status", "error text", "where", "then the operation"}, rows);
}

// There is no default case, so a compiler with switch warnings on can point out a fate added to
// the enum and not handled here. The empty text is reached only by a value outside the enum.
const char *fate_text(PropertyWrite::Fate fate) {
    switch (fate) {
    case PropertyWrite::Fate::saved: return "saved";
    case PropertyWrite::Fate::dropped: return "dropped (not saved)";
    case PropertyWrite::Fate::unsaved: return "left unsaved";
    }
    return "";
}

// Object names and both values go through the secrets before they become HTML. Keep that order:
// escaping rewrites characters such as & and <, and a secret holding one would no longer match its
// plain text.
void writes(std::ostringstream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::vector<std::string>> rows;
    for (const PropertyWrite &w : property_writes(part))
        rows.push_back({escaped(secrets.mask_utf8(object_name(w.object))) + " · " + gbk(w.property),
                        readable(shown_value(w.before, secrets)) + " &rarr; " + readable(shown_value(w.after, secrets)),
                        fate_text(w.fate)});
    if (rows.empty()) return;
    out << "<h3>Properties written</h3>\n";
    table(out, {"object · property", "old &rarr; new value", "what became of it"}, rows);
}

// What a stamping stand-in says it did to the document it was given first:
// DOCUMENT.placeholders, "replaced|left TAB LABEL TAB COUNT" a line, each
// masked as it is read.
std::string placeholders_of(const proc::StartEvent &p, const Secrets &secrets) {
    // Without arguments there is no document to look beside, so the cell stays empty. "not told"
    // means there was a first argument but no readable .placeholders file next to it.
    if (p.arguments.empty()) return {};
    std::ifstream in(p.arguments[0] + ".placeholders");
    if (!in) return absent("not told");
    std::string replaced, left;
    for (std::string raw; std::getline(in, raw);) {
        std::string line = secrets.mask_utf8(raw);
        // The first and the last tab delimit the label, so a label may itself hold tabs. The line
        // "replaced", tab, "NAME", tab, "3" adds "NAME ×3" to the replaced list. A line with fewer
        // than two tabs is skipped.
        std::size_t tab = line.find('\t'), count = line.rfind('\t');
        if (tab == std::string::npos || count == tab) continue;
        std::string label =
            escaped(line.substr(tab + 1, count - tab - 1)) + " &times;" + escaped(line.substr(count + 1));
        // Any first word other than "replaced" counts as left.
        std::string &list = line.compare(0, tab, "replaced") == 0 ? replaced : left;
        list += (list.empty() ? "" : ", ") + label;
    }
    return "replaced: " + (replaced.empty() ? std::string("none") : replaced) +
           "<br>left: " + (left.empty() ? std::string("none") : left);
}

void programs(std::ostringstream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::vector<std::string>> rows;
    for (const proc::StartEvent &p : part.processes) {
        std::string arguments;
        for (const std::string &a : p.arguments) arguments += (arguments.empty() ? "" : " ") + gbk(a);
        // The exit code is added only when the program was waited for and its status is PROC_OK;
        // otherwise the status text stands alone.
        std::string end = proc_status_text(p.status);
        if (p.waited && p.status == PROC_OK) end += ", exit code " + std::to_string(p.exit_code);
        rows.push_back({escaped(p.program), arguments, escaped(end), placeholders_of(p, secrets)});
    }
    if (rows.empty()) return;
    out << "<h3>Programs started</h3>\n";
    table(out, {"program", "arguments", "how it ended", "placeholders"}, rows);
}

// The items are HTML by the time they are in the list, which is why the loop at the end writes
// them without escaping. A new item holding a name must be masked and escaped when it is added.
void left_behind(std::ostringstream &out, const PartRecord &part, const Secrets &secrets) {
    std::vector<std::string> items;
    // Only growth over the part is reported: 10 blocks before and 12 after gives 2 not freed,
    // while blocks that were there before the part are not counted against it.
    if (part.memory_after.blocks > part.memory_before.blocks)
        items.push_back(std::to_string(part.memory_after.blocks - part.memory_before.blocks) +
                        " block(s) of platform memory not freed");
    for (tag_t object : part.locked_objects)
        items.push_back(escaped(secrets.mask_utf8(object_name(object))) + " left locked");
    if (part.database_handles_live)
        items.push_back(std::to_string(part.database_handles_live) + " database handle(s) open");
    if (part.application_bypass) items.push_back("the application bypass is on");
    if (items.empty()) return;
    out << "<h3>Left behind</h3>\n<ul>";
    for (const std::string &i : items) out << "<li>" << i << "</li>";
    out << "</ul>\n";
}

// A failed expectation is recorded both as a check that did not hold and as a problem starting
// with "expectation failed: ". The check is shown as a sentence and the problem is filtered out,
// so it appears once. The prefix must stay equal to the one the problems are recorded with, as in
// junit.cpp.
void checks(std::ostringstream &out, const PartRecord &part) {
    if (part.checks.empty() && part.problems.empty()) return;
    out << "<h3>Expectations and problems</h3>\n<ul>";
    for (const Check &c : part.checks)
        out << "<li class=\"" << (c.held ? "held" : "broken") << "\">" << expectation_sentence(c, part) << "</li>";
    for (const std::string &p : part.problems)
        if (p.rfind("expectation failed: ", 0) != 0) out << "<li class=\"broken\">" << escaped(p) << "</li>";
    out << "</ul>\n";
}

// Returns plain text; both callers escape it.
std::string heading(const PartRecord &part) {
    if (part.number == 0) return "Start-up";
    return "Step " + std::to_string(part.number) + ": " + part.kind + " " + part.summary;
}

// Used for the link in the summary and for the id of the part's heading, so the two cannot drift
// apart: "startup", "step-1", "step-2".
std::string anchor(const PartRecord &part) {
    return part.number ? "step-" + std::to_string(part.number) : "startup";
}

// ---- what changed in the site -------------------------------------------------------

struct Place {
    std::string object, rest;  // "BQ1001/A-master", "bq2_pzr"
    // Set when the place passes through a member called "unsaved" or "properties". Both stay false
    // for a change outside them, such as a whole object created, and the table then shows a dash.
    bool unsaved = false;
    bool saved = false;
};

// One step of a place: a member name, or an entry's name in brackets.
std::vector<std::pair<std::string, std::string>> place_steps(const std::string &place) {
    // For "a[x.y].b" the steps are {a, x.y} and {b, ""}. The bracket is closed by "]." or by a "]"
    // ending the text, not by the first dot, so an entry's name may hold dots. With no closing
    // bracket the rest of the text is the entry, and the loop ends.
    std::vector<std::pair<std::string, std::string>> steps;  // member, entry ("" for none)
    std::size_t at = 0;
    while (at < place.size()) {
        std::size_t end = place.find_first_of(".[", at);
        std::string member = place.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string entry;
        at = end == std::string::npos ? place.size() : end;
        if (at < place.size() && place[at] == '[') {
            std::size_t close = place.find("].", at);
            if (close == std::string::npos) close = place.back() == ']' ? place.size() - 1 : place.size();
            entry = place.substr(at + 1, close - at - 1);
            at = close + 1;
        }
        if (at < place.size() && place[at] == '.') ++at;
        steps.push_back({member, entry});
    }
    return steps;
}

// Compares with entry_name(), which also gets the index, so entries are found by the name that
// function gives them. The first match wins. The pointer points into the list and is good only
// while the list lives.
const Json::Value *entry_named(const Json::Value &list, const std::string &name) {
    if (!list.isArray()) return nullptr;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
        if (entry_name(list[i], i) == name) return &list[i];
    return nullptr;
}

// Names the place by the object that holds it, as the site names objects:
// the deepest entry or member on the way that has an id (a master form's
// "BQ1001/A-master"), else the entries' names joined ("BQ1001/A").
Place place_of(const std::string &place, const Json::Value &state) {
    // Walks the state along the place while building the name. If nothing on the way has an id,
    // "items[BQ1001].revisions[A].properties.p" gives object "BQ1001/A", rest "p" and saved set:
    // each entry extends the object, "properties" only sets the flag, and the last member becomes
    // the rest.
    Place out;
    std::string joined_names;
    bool found_id = false;
    const Json::Value *node = &state;
    for (const auto &[member, entry] : place_steps(place)) {
        bool structural = member == "properties" || member == "unsaved";
        out.saved = out.saved || member == "properties";
        out.unsaved = out.unsaved || member == "unsaved";
        // Once a member is not found the node stays null, and the remaining steps are named from
        // the text of the place alone. The isObject() test must come first, as isMember() may not
        // be asked of a string or an array.
        node = node && node->isObject() && node->isMember(member) ? &(*node)[member] : nullptr;
        if (!entry.empty()) {
            joined_names += (joined_names.empty() ? "" : "/") + entry;
            node = node ? entry_named(*node, entry) : nullptr;
        }
        // A deeper id replaces the one found before, and the rest is cleared because it was
        // relative to the outer object. After the first id, entries without one no longer change
        // the object; they go into the rest as "member entry".
        if (node && node->isObject() && (*node)["id"].isString()) {
            out.object = (*node)["id"].asString();
            out.rest.clear();
            found_id = true;
        } else if (!entry.empty() && !found_id) {
            out.object = joined_names;
            out.rest.clear();
        } else if (!structural) {
            out.rest += (out.rest.empty() ? "" : " · ") + member + (entry.empty() ? "" : " " + entry);
        }
    }
    // Reached when the place has neither an entry nor an id on the way, as for a plain member at
    // the top of the state.
    if (out.object.empty()) out.object = "the site";
    return out;
}

std::string changed_value(const Json::Value &value, const char *missing) {
    if (value.isNull()) return absent(missing);
    return readable(value);
}

void site_changes(std::ostringstream &out, const std::vector<StateChange> &changes, const Json::Value &before,
                  const Json::Value &after) {
    // The heading is written even when nothing changed, because the summary always links to #site.
    out << "<h2 id=\"site\">What changed in the site</h2>\n";
    if (changes.empty()) {
        out << "<p class=\"none\">Nothing: state.json is as state-before.json.</p>\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const StateChange &c : changes) {
        // Something removed is no longer in the state after the run, so its ids can only be looked
        // up in the state before.
        Place p = place_of(c.place, c.after.isNull() ? before : after);
        std::string what = escaped(p.object) + (p.rest.empty() ? "" : " · " + escaped(p.rest));
        // Null stands for not there: null before is a creation, null after a removal, and
        // otherwise both values are shown.
        std::string change = c.before.isNull()  ? "created: " + changed_value(c.after, "")
                             : c.after.isNull() ? "removed (was " + changed_value(c.before, "") + ")"
                                                : changed_value(c.before, "") + " &rarr; " + changed_value(c.after, "");
        // "unsaved" is tested first, so a place that passes through both members is shown as not
        // saved.
        std::string fate = p.unsaved ? "set, not saved" : p.saved ? "saved" : absent("—");
        rows.push_back({what, change, fate});
    }
    table(out, {"object · property", "before &rarr; after the run", "saved"}, rows);
}

// ---- the header ---------------------------------------------------------------------

std::string duration_text(double seconds) {
    // One decimal, so 12.34 seconds reads "12.3 s"; snprintf cuts the text off rather than write
    // past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

void facts(std::ostringstream &out, const Scenario &scenario, const ReportFacts &facts, const Secrets &secrets) {
    out << "<dl class=\"facts\">";
    // Writes the value as it is, so each caller passes finished HTML: escaped, and masked first
    // where it may hold a secret.
    auto fact = [&](const char *name, const std::string &value) {
        out << "<dt>" << name << "</dt><dd>" << value << "</dd>";
    };
    fact("scenario", escaped(secrets.mask_utf8(scenario.path)));
    if (!facts.command_line.empty())
        fact("command line", "<code>" + escaped(secrets.mask_utf8(facts.command_line)) + "</code>");
    if (!facts.started.empty()) fact("ran at", escaped(facts.started));
    fact("took", duration_text(facts.seconds));
    fact("tcsim", escaped(facts.version));
    std::string built;
    for (const auto &[name, build] : facts.deliverables)
        built += (built.empty() ? "" : "<br>") + escaped(name + ": " + build);
    fact("deliverables", built.empty() ? absent("none loaded") : built);
    out << "</dl>\n";
}

// Gives HTML such as "status 0, as expected" or "status 0, 2 problems". The wording depends on the
// problems alone, so a nonzero status without problems still reads "as expected". A part without a
// status leaves out the first half.
std::string part_outcome(const PartRecord &part) {
    std::size_t failed = 0;
    for (const Check &c : part.checks) failed += !c.held;
    std::string text = part.status ? "status " + std::to_string(*part.status) : std::string();
    if (part.problems.empty()) return text + (text.empty() ? "" : ", ") + "as expected";
    return text + (text.empty() ? "" : ", ") + "<span class=\"broken\">" +
           counted(part.problems.size(), "problem", "problems") + "</span>";
}

// Failed expectations are among the problems too, so the last figure includes them and the figures
// are not to be added up.
void summary(std::ostringstream &out, const RunRecord &record) {
    std::size_t held = 0, failed = 0, problems = 0;
    for (const PartRecord &part : record.parts()) {
        for (const Check &c : part.checks) (c.held ? held : failed)++;
        problems += part.problems.size();
    }
    // The first part is start-up and not a step, so four parts make 3 steps. The test for no parts
    // is needed because 0 - 1 in an unsigned type would give a huge number.
    std::size_t steps = record.parts().empty() ? 0 : record.parts().size() - 1;
    out << "<p>" << counted(steps, "step", "steps") << " after start-up; "
        << counted(held, "expectation", "expectations") << " held, " << failed << " did not; "
        << counted(problems, "problem", "problems") << ".</p>\n<ul>";
    out << "<li><a href=\"#site\">What changed in the site</a></li>";
    for (const PartRecord &part : record.parts())
        out << "<li><a href=\"#" << anchor(part) << "\">" << escaped(heading(part)) << "</a>: " << part_outcome(part)
            << "</li>";
    out << "</ul>\n";
}

}  // namespace

// Builds the whole page in memory and returns it. The sections for staging rows, statements and
// the console also get `extra`, for what goes on to pages of its own. `state` is the site after
// the run and `state_before` the site it started from; swapping them would turn creations into
// removals.
std::string report_view(const Scenario &scenario, const RunRecord &record, const std::vector<StateChange> &changes,
                        const Json::Value &state_before, const Json::Value &state, const Secrets &secrets,
                        const ReportFacts &facts_of_run, ExtraPages &extra) {
    std::ostringstream out;
    // A scenario without a title is headed by its path. The title is masked once here, as plain
    // text, and escaped at both places it is used.
    std::string title = secrets.mask_utf8(scenario.title.empty() ? scenario.path : scenario.title);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" << escaped(title)
        << "</title><style>" << REPORT_STYLE << "</style></head><body>\n";
    out << "<h1>" << escaped(title) << "</h1>\n";
    // Only a run that has a baseline gets this section, ahead of the facts and the verdict.
    if (facts_of_run.baseline) baseline_section(out, *facts_of_run.baseline);
    facts(out, scenario, facts_of_run, secrets);
    // Each choice finishes the class attribute and closes the tag itself, which is why the texts
    // begin with ok"> and failed">.
    out << "<p class=\"verdict "
        << (record.ok() ? "ok\">The run held: every step ran and every expectation held" : "failed\">The run failed")
        << "</p>\n";
    summary(out, record);
    site_changes(out, changes, state_before, state);
    // Same parts in the same order as the summary's links. The causes come before the details. The
    // sections defined above write no heading when they have nothing to show, so a quiet part
    // stays short.
    for (const PartRecord &part : record.parts()) {
        out << "<h2 id=\"" << anchor(part) << "\">" << escaped(heading(part)) << "</h2>\n";
        if (!part.title.empty()) out << "<p>" << escaped(part.title) << "</p>\n";
        causes_section(out, part);
        what_ran(out, part);
        errors(out, part);
        reports(out, part);
        writes(out, part, secrets);
        // Gets the state after the run, not the one before the part.
        stamped_files_section(out, part, state, secrets, facts_of_run.pictures);
        staging_rows_section(out, part, extra);
        bom_trees_section(out, part);
        saved_bom_section(out, part, scenario.site.classification, secrets);
        statements_section(out, part, extra);
        programs(out, part, secrets);
        left_behind(out, part, secrets);
        checks(out, part);
        console_section(out, part, extra);
    }
    out << "</body></html>\n";
    return out.str();
}

}  // namespace tcsim
