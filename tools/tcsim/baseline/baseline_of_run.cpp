/*
 * Turns a run's output folder into a baseline folder of fact lines. replace_baseline builds the
 * new baseline beside the old one through write_baseline_of_run and swaps it in by renames.
 * RunReader first reads the two state files, so that StableNames knows the volume files before
 * other texts are made stable, then pulls result.json member by member. Its facts go to FactFiles,
 * which streams kept files and gathers sorted ones. FactFiles::close must come last: it writes the
 * gathered facts and then the mark that makes the folder a baseline.
 */
#include "baseline/baseline_of_run.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <json/json.h>

#include <ocisub/events.hpp>
#include <staging_layout.h>

#include "baseline/baseline_files.hpp"
#include "baseline/file_facts.hpp"
#include "baseline/json_pull.hpp"
#include "baseline/stable_names.hpp"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace ocisub {
// How the database client reads a statement's change (its events.hpp
// tells what a Change holds); the same reading the run's rows were told by.
Change statement_change(const std::string &sql, const std::vector<std::pair<std::string, std::string>> &binds);
}  // namespace ocisub

namespace tcsim {

namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string>;

// The fact files being written: a kept file goes out line by line, a sorted
// one is gathered and sorted at the end.
class FactFiles {
public:
    // Opens every listed file at once, so a run without facts of some kind still leaves an empty
    // file for it. The index i means the same file in BASELINE_FILES, files_ and sorted_. Binary
    // mode keeps a line feed one byte on every platform.
    explicit FactFiles(const fs::path &folder) : folder_(folder) {
        for (std::size_t i = 0; i < BASELINE_FILE_COUNT; ++i) {
            files_.emplace_back(new std::ofstream(folder / BASELINE_FILES[i].name, std::ios::binary));
            if (!*files_.back())
                throw BaselineError((folder / BASELINE_FILES[i].name).u8string() + ": cannot be written");
        }
        sorted_.resize(BASELINE_FILE_COUNT);
    }

    // Takes unescaped texts, as fact_line does the escaping. A failed write is not noticed here:
    // the stream keeps its failed state until close tests it.
    void add(const char *file, const std::string &where, const Fields &fields) {
        std::size_t i = index_of(file);
        std::string line = fact_line(where, fields);
        if (BASELINE_FILES[i].order == FactOrder::sorted)
            sorted_[i].push_back(std::move(line));
        else
            *files_[i] << line << '\n';
    }

    // Strings compare as unsigned bytes, so the order does not depend on a locale.
    void close() {
        for (std::size_t i = 0; i < BASELINE_FILE_COUNT; ++i) {
            std::sort(sorted_[i].begin(), sorted_[i].end());
            for (const std::string &line : sorted_[i]) *files_[i] << line << '\n';
            // Closing comes before the test because it flushes what is still buffered; a full disk
            // may show only then.
            files_[i]->close();
            if (!*files_[i]) throw BaselineError((folder_ / BASELINE_FILES[i].name).u8string() + ": cannot be written");
        }
        // Written once all fact files have closed without a failure, so a write that throws
        // earlier leaves a folder without the mark.
        std::ofstream mark(folder_ / BASELINE_MARK_FILE, std::ios::binary);
        mark << BASELINE_MARK << "\n";
        if (!mark.flush()) throw BaselineError((folder_ / BASELINE_MARK_FILE).u8string() + ": cannot be written");
    }

private:
    // The name is compared as text, and an unknown one throws, so a misspelt file name in a reader
    // stops the write instead of losing facts.
    static std::size_t index_of(const char *file) {
        for (std::size_t i = 0; i < BASELINE_FILE_COUNT; ++i)
            if (std::string(BASELINE_FILES[i].name) == file) return i;
        throw BaselineError(std::string("no baseline file ") + file);
    }
    fs::path folder_;
    std::vector<std::unique_ptr<std::ofstream>> files_;
    // Escaped lines by file index, held in memory until close; the entry of a kept file stays
    // empty.
    std::vector<std::vector<std::string>> sorted_;
};

std::string compact(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The placeholders an INSERT gives the BATCH_ID column, or an UPDATE sets
// or matches it by: "BATCH_ID = :9", or BATCH_ID's place in the column list.
std::set<std::string> batch_placeholders(const std::string &sql) {
    std::set<std::string> found;
    const std::string column = "BATCH_ID";
    // First form, name and equals sign: in "WHERE BATCH_ID = :9" p comes to rest on the colon and
    // end behind the 9, which adds ":9". A literal such as "BATCH_ID = 5" has no colon and adds
    // nothing.
    for (std::size_t at = sql.find(column); at != std::string::npos; at = sql.find(column, at + 1)) {
        std::size_t p = at + column.size();
        while (p < sql.size() && sql[p] == ' ') ++p;
        // In an INSERT's column list the name is followed by a comma or a parenthesis, so it is
        // passed over here and matched by place below.
        if (p >= sql.size() || sql[p] != '=') continue;
        ++p;
        while (p < sql.size() && sql[p] == ' ') ++p;
        std::size_t end = p;
        while (end < sql.size() && (sql[end] == ':' || std::isalnum(static_cast<unsigned char>(sql[end])))) ++end;
        if (end > p && sql[p] == ':') found.insert(sql.substr(p, end - p));
    }
    std::size_t open = sql.find('('), values = sql.find("VALUES");
    // rfind from position 0 tests only the start of the text, so the statement has to begin with
    // INSERT in capitals.
    if (sql.rfind("INSERT", 0) != 0 || open == std::string::npos || values == std::string::npos) return found;
    // Splits at commas outside parentheses and drops blanks: "A, F(:2, 3), :4" gives "A",
    // "F(:2,3)" and ":4". Without the depth count a function with two arguments would shift all
    // later values against their columns.
    auto split = [](const std::string &list) {
        std::vector<std::string> parts(1);
        int depth = 0;
        for (char c : list) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == ',' && depth == 0)
                parts.emplace_back();
            else if (c != ' ')
                parts.back() += c;
        }
        return parts;
    };
    // The column list ends at the first closing parenthesis, the values at the last one, because a
    // value may itself hold a call with parentheses.
    std::size_t close = sql.find(')', open), values_open = sql.find('(', values), values_close = sql.rfind(')');
    if (close == std::string::npos || values_open == std::string::npos || values_close <= values_open) return found;
    std::vector<std::string> columns = split(sql.substr(open + 1, close - open - 1));
    std::vector<std::string> given = split(sql.substr(values_open + 1, values_close - values_open - 1));
    // Column i takes value i, up to the shorter list: "(ID, BATCH_ID) VALUES (:1, :2)" adds ":2".
    for (std::size_t i = 0; i < columns.size() && i < given.size(); ++i) {
        if (columns[i] != column) continue;
        // The placeholder may stand inside a call, so "F(:4)" adds ":4"; a value without a colon
        // is a literal and adds nothing.
        std::size_t colon = given[i].find(':');
        if (colon == std::string::npos) continue;
        std::size_t end = colon + 1;
        while (end < given[i].size() && std::isalnum(static_cast<unsigned char>(given[i][end]))) ++end;
        found.insert(given[i].substr(colon, end - colon));
    }
    return found;
}

// ":10" after ":9": placeholders by their number, others by name.
bool placeholder_before(const std::string &a, const std::string &b) {
    // The number behind the colon, or -1 when anything but digits follows or nothing does.
    auto number = [](const std::string &p) {
        return p.size() > 1 && p.find_first_not_of("0123456789", 1) == std::string::npos ? std::atol(p.c_str() + 1)
                                                                                         : -1;
    };
    long x = number(a), y = number(b);
    if (x >= 0 && y >= 0) return x < y;
    return a < b;
}

// Each read_ method that takes a JsonPull uses up exactly the one value it stands at, so that the
// calling loop can go on to the next member or entry; a new one must do the same. The facts and
// names are held by reference and must outlive the reader.
class RunReader {
public:
    RunReader(const fs::path &run, FactFiles &facts, StableNames &names) : run_(run), facts_(facts), names_(names) {}

    void read_states();
    void read_result();

private:
    struct FileSeen {
        std::string dataset, name, volume_file, path;
    };
    // With note_volume, each volume file is also made known to names_ as it is met.
    std::vector<FileSeen> dataset_files(const std::string &state_file, bool note_volume);
    void dataset_facts(const FileSeen &file);

    void read_part(JsonPull &json, const std::string &part);
    void read_ran(JsonPull &json, const std::string &part, const std::string &name);
    void read_lines(JsonPull &json, const char *file, const std::string &part);
    void read_errors(JsonPull &json, const std::string &part, const char *which);
    void read_writes(JsonPull &json, const std::string &part);
    void read_processes(JsonPull &json, const std::string &part);
    void read_database(JsonPull &json, const std::string &part);
    void row_fact(const std::string &part, const Json::Value &statement);
    void read_expectations(JsonPull &json, const std::string &part);
    void read_startup_list(JsonPull &json, bool libraries);

    std::string shown(const Json::Value &value);
    std::string stable(const std::string &text) { return names_.stable(text); }

    fs::path run_;
    FactFiles &facts_;
    StableNames &names_;
    Fields left_;  // what the part left, gathered from its members
};

// Null and empty texts get words in parentheses, so that they can be told apart: [null, ""]
// becomes "[(none), (empty)]". An object with a tag is told by its stable name, and what fits no
// case goes out as compact JSON.
std::string RunReader::shown(const Json::Value &value) {
    if (value.isNull()) return "(none)";
    if (value.isString()) return value.asString().empty() ? "(empty)" : stable(value.asString());
    if (value.isObject() && value.isMember("tag")) return names_.object(value["tag"].asString());
    // Only an object whose sole member is the date is shortened to it; one with further members
    // keeps them all as JSON.
    if (value.isObject() && value.isMember("date") && value.size() == 1)
        return value["date"].asString().empty() ? "(no date)" : stable(value["date"].asString());
    if (value.isArray()) {
        std::string list = "[";
        for (const Json::Value &entry : value) list += (list.size() > 1 ? ", " : "") + shown(entry);
        return list + "]";
    }
    return stable(compact(value));
}

// Pulls the file so that one dataset at a time is held as a JSON tree. A dataset without "files"
// yields null there, which the loop takes as an empty list.
std::vector<RunReader::FileSeen> RunReader::dataset_files(const std::string &state_file, bool note_volume) {
    std::vector<FileSeen> files;
    std::ifstream in(run_ / state_file, std::ios::binary);
    if (!in) throw BaselineError((run_ / state_file).u8string() + ": cannot be read; is this a run's output folder?");
    JsonPull json(in, state_file);
    json.begin_object();
    std::string name;
    while (json.next_member(name)) {
        // A member that is not wanted still has to be skipped, or the reader would not reach the
        // next name.
        if (name != "datasets") {
            json.skip();
            continue;
        }
        json.begin_array();
        while (json.next_entry()) {
            Json::Value dataset = json.value();
            for (const Json::Value &file : dataset["files"]) {
                files.push_back({dataset["id"].asString(), file["original_name"].asString(),
                                 file["volume_file"].asString(), file["path"].asString()});
                if (note_volume) names_.add_volume_file(files.back().volume_file);
            }
        }
    }
    json.finish();
    return files;
}

// Both files are read before the first fact is written, because dataset_facts already makes texts
// stable. A file counts as new when no earlier one has both its dataset and its volume file; a
// changed name alone does not make it new, and a file missing afterwards is not told.
void RunReader::read_states() {
    std::vector<FileSeen> before = dataset_files("state-before.json", true);
    std::vector<FileSeen> after = dataset_files("state.json", true);
    for (const FileSeen &file : after) {
        bool there_before = false;
        for (const FileSeen &old : before)
            there_before = there_before || (old.dataset == file.dataset && old.volume_file == file.volume_file);
        if (!there_before) dataset_facts(file);
    }
}

// A copy the run put into a dataset, read only where state.json's path
// keeps inside the run folder.
void RunReader::dataset_facts(const FileSeen &file) {
    std::string where = stable(file.dataset) + " · " + stable(file.name);
    fs::path relative = fs::u8path(file.path).lexically_normal();
    // Normalizing first moves any leftover ".." to the front: "a/../../b" becomes "../b", so
    // looking at the first part is enough. The root name test catches a Windows path like "C:x",
    // which has a drive but is not absolute. The emptiness test stands first, as an empty path has
    // no first part to look at.
    if (file.path.empty() || relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..") {
        facts_.add("datasets.txt", where, {"not read: its copy's path leaves the run folder"});
        return;
    }
    FileFacts found = file_facts((run_ / relative).u8string());
    facts_.add("datasets.txt", where, {"fingerprint=" + found.fingerprint});
    char number[24];
    for (std::size_t i = 0; i < found.texts.size(); ++i) {
        // Padded with zeros so that byte order is number order up to 9999: "0002" sorts before
        // "0010", where "10" would sort before "2".
        std::snprintf(number, sizeof number, "%04zu", i + 1);
        facts_.add("datasets.txt", where + " · text " + number, {stable(found.texts[i])});
    }
    // A negative count gives no fact, while a count of 0 is told.
    if (found.pages >= 0) facts_.add("datasets.txt", where + " · pages", {std::to_string(found.pages)});
    if (found.images_on_page_1 >= 0)
        facts_.add("datasets.txt", where + " · images on page 1", {std::to_string(found.images_on_page_1)});
    if (!found.note.empty()) facts_.add("datasets.txt", where + " · note", {found.note});
}

void RunReader::read_result() {
    std::ifstream in(run_ / "result.json", std::ios::binary);
    if (!in)
        throw BaselineError((run_ / "result.json").u8string() + ": cannot be read; is this a run's output folder?");
    JsonPull json(in, "result.json");
    json.begin_object();
    std::string name;
    while (json.next_member(name)) {
        if (name == "ok") {
            facts_.add("verdicts.txt", "run", {json.value().asBool() ? "ok" : "failed"});
        } else if (name == "program_past_limit") {
            Json::Value past = json.value();
            facts_.add("verdicts.txt", "run · program past its limit",
                       {"part=" + past["part"].asString(), "command line=" + stable(past["command_line"].asString())});
        } else if (name == "startup") {
            read_part(json, "start-up");
        } else if (name == "steps") {
            json.begin_array();
            // The number is the entry's place in the array, counted from 1; ++step runs only after
            // read_part has used up the entry.
            for (std::size_t step = 1; json.next_entry(); ++step) read_part(json, "step " + std::to_string(step));
        } else {
            json.skip();
        }
    }
    json.finish();
}

// What a part did, member by member; what ran goes to steps.txt.
void RunReader::read_part(JsonPull &json, const std::string &part) {
    // left_ is shared by all parts, so it is emptied before each. It and the verdict are written
    // after the loop, since their members may stand anywhere in the part. A member name without a
    // branch of its own falls to read_ran and shows up in steps.txt.
    left_.clear();
    Fields verdict;
    json.begin_object();
    std::string name;
    while (json.next_member(name)) {
        if (name == "console")
            read_lines(json, "console.txt", part);
        else if (name == "syslog")
            read_lines(json, "syslog.txt", part);
        else if (name == "errors")
            read_errors(json, part, "stored");
        else if (name == "error_stack")
            read_errors(json, part, "on the stack");
        else if (name == "failure_reports")
            read_errors(json, part, "failure report");
        else if (name == "writes")
            read_writes(json, part);
        else if (name == "processes")
            read_processes(json, part);
        else if (name == "database")
            read_database(json, part);
        else if (name == "expectations")
            read_expectations(json, part);
        else if (name == "libraries" || name == "exits")
            read_startup_list(json, name == "libraries");
        else if (name == "problems") {
            for (const Json::Value &p : json.value())
                facts_.add("verdicts.txt", part + " · problem", {stable(p.asString())});
        } else if (name == "status") {
            Json::Value status = json.value();
            // A null status gets its own words, so it cannot be taken for a status of 0.
            verdict.push_back(status.isNull() ? "no status" : "status=" + compact(status));
        } else if (name == "application_bypass" || name == "itk_bypass") {
            left_.push_back((name == "itk_bypass" ? "itk bypass=" : "application bypass=") +
                            std::string(json.value().asBool() ? "on" : "off"));
        } else if (name == "memory_outstanding") {
            left_.push_back("memory blocks outstanding=" + compact(json.value()["blocks"]));
        } else if (name == "database_handles_live" || name == "bom_windows_open") {
            std::string what = name == "bom_windows_open" ? "BOM windows open=" : "database handles live=";
            left_.push_back(what + compact(json.value()));
        } else if (name == "locked_objects") {
            for (const Json::Value &o : json.value())
                facts_.add("verdicts.txt", part + " · left locked", {names_.object(o.asString())});
        } else if (name == "rows" || name == "step") {
            json.skip();  // the rows are told from the statements, with all their columns; the number is the part's
        } else {
            read_ran(json, part, name);
        }
    }
    // Sorting makes the line independent of the order of the members in result.json.
    std::sort(left_.begin(), left_.end());
    // The verdict line is left out for a part without a status member; the "left" line is written
    // for every part, even with no fields.
    if (!verdict.empty()) facts_.add("verdicts.txt", part, verdict);
    facts_.add("verdicts.txt", part + " · left", left_);
}

// A list with entries gives one fact for each, numbered from 1, so a difference points at the
// entry. A single value gives one fact without a number, and so does an empty list, which shown
// tells as "[]".
void RunReader::read_ran(JsonPull &json, const std::string &part, const std::string &name) {
    Json::Value value = json.value();
    std::string where = part + " · " + stable(name);
    if (!value.isArray() || value.empty()) {
        facts_.add("steps.txt", where, {shown(value)});
        return;
    }
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
        facts_.add("steps.txt", where + " " + std::to_string(i + 1), {shown(value[i])});
}

// The text arrives in pieces that need not end at a line feed, so line and cut live outside the
// callback and carry a half-read line into the next piece.
void RunReader::read_lines(JsonPull &json, const char *file, const std::string &part) {
    std::string line;
    bool cut = false;
    json.text([&](const std::string &piece) {
        for (char c : piece) {
            if (c == '\n') {
                facts_.add(file, part, {stable(line)});
                line.clear();
                // Half the limit is 524288 bytes; the rest is room for the part's name and for
                // what escaping and stable names add.
                cut = false;
            } else if (line.size() < MOST_LINE_BYTES / 2) {
                line += c;
            } else if (!cut) {
                // The marker is added once, and the rest of the line is dropped until the next
                // line feed resets cut.
                line += "…(cut)";
                cut = true;
            }
        }
    });
    // A last line without a line feed is still told. Text that ends in one adds nothing more:
    // "a\nb\n" gives two facts, while a blank line in between gives a fact with an empty field.
    if (!line.empty()) facts_.add(file, part, {stable(line)});
}

// The value of which names the fact and also picks the members read, so the caller must pass
// "failure report" in exactly this spelling for entries of that shape.
void RunReader::read_errors(JsonPull &json, const std::string &part, const char *which) {
    json.begin_array();
    while (json.next_entry()) {
        Json::Value e = json.value();
        if (std::string(which) == "failure report")
            facts_.add("errors.txt", part + " · failure report",
                       {"call=" + stable(e["call"].asString()), "status=" + compact(e["status"]),
                        "error text=" + stable(e["error_text"].asString()), "unit=" + e["unit"].asString(),
                        std::string("ended the operation=") + (e["ended_the_operation"].asBool() ? "yes" : "no")});
        else
            facts_.add("errors.txt", part + " · " + which,
                       {"code=" + compact(e["code"]), "severity=" + compact(e["severity"]),
                        "text=" + stable(e["text"].asString())});
    }
}

// A property written twice in a part is told as "(write 2)" the second time.
void RunReader::read_writes(JsonPull &json, const std::string &part) {
    // Local to the call, so the count starts afresh with each part.
    std::map<std::string, std::size_t> seen;
    json.begin_array();
    while (json.next_entry()) {
        Json::Value w = json.value();
        std::string where =
            part + " · " + names_.object(w["object"].asString()) + " · " + stable(w["property"].asString());
        // Counted under the place before the suffix is added, so the third write of a property
        // finds the same key and becomes "(write 3)".
        std::size_t nth = ++seen[where];
        if (nth > 1) where += " (write " + std::to_string(nth) + ")";
        facts_.add("properties.txt", where, {shown(w["new"])});
        // New value, old value and fate are separate facts, so a change in one of them does not
        // touch the lines of the others.
        facts_.add("properties.txt", where + " · before", {shown(w["old"])});
        facts_.add("properties.txt", where + " · fate", {w["fate"].asString()});
    }
}

void RunReader::read_processes(JsonPull &json, const std::string &part) {
    json.begin_array();
    while (json.next_entry()) {
        Json::Value p = json.value();
        Fields fields{"program=" + stable(p["program"].asString())};
        // Arguments are numbered from 1 in their given order, so a difference can name the one
        // that changed.
        for (Json::ArrayIndex i = 0; i < p["arguments"].size(); ++i)
            fields.push_back("argument " + std::to_string(i + 1) + "=" + stable(p["arguments"][i].asString()));
        fields.push_back(std::string("waited=") + (p["waited"].asBool() ? "yes" : "no"));
        fields.push_back("status=" + p["status"].asString());
        // A process without an exit code gets no such field, instead of one reading "null".
        if (p.isMember("exit_code")) fields.push_back("exit code=" + compact(p["exit_code"]));
        if (p["outlived_limit"].asBool()) fields.push_back("outlived its limit=yes");
        facts_.add("programs.txt", part, fields);
    }
}

// Every event becomes a line in statements.txt; statements without an error and rollbacks can add
// to rows.txt as well, in the order of the events.
void RunReader::read_database(JsonPull &json, const std::string &part) {
    json.begin_array();
    while (json.next_entry()) {
        Json::Value e = json.value();
        std::string event = e["event"].asString(), where = part + " · " + e["database"].asString();
        Fields fields{event};
        if (event == "logon") fields.push_back("user=" + stable(e["user"].asString()));
        if (event == "statement") {
            std::string sql = e["sql"].asString();
            fields.push_back("sql=" + stable(sql));
            // A bound value does not show by itself that it is a batch id; only the place of its
            // placeholder in the SQL does. Those values go through names_.batch, the others
            // through stable.
            std::set<std::string> batch = batch_placeholders(sql);
            std::vector<std::string> binds = e["binds"].getMemberNames();
            // The member names come in text order, which puts ":10" before ":9".
            std::sort(binds.begin(), binds.end(), placeholder_before);
            for (const std::string &b : binds) {
                std::string value = e["binds"][b].asString();
                fields.push_back(b + "=" + (batch.count(b) ? names_.batch(value) : stable(value)));
            }
            fields.push_back("rows=" + compact(e["rows"]));
        }
        // isMember is used here and below because operator[] on a non-const value would add the
        // missing member as null, and the later test would then find an error.
        if (e.isMember("error")) fields.push_back("error=" + stable(e["error"].asString()));
        facts_.add("statements.txt", where, fields);
        if (event == "statement" && !e.isMember("error")) row_fact(part, e);
        // Row facts already told for the database are not taken back; this line, standing after
        // them, says that they did not last.
        if (event == "rollback")
            facts_.add("rows.txt", where, {"rolled back: every row change of the database since its last commit"});
    }
}

// A row the statement inserted, with every column it gave, or rows it
// re-marked (an update that sets STATUS), told by the table's key columns.
void RunReader::row_fact(const std::string &part, const Json::Value &statement) {
    std::vector<std::pair<std::string, std::string>> binds;
    for (const std::string &b : statement["binds"].getMemberNames())
        binds.push_back({b, statement["binds"][b].asString()});
    ocisub::Change change = ocisub::statement_change(statement["sql"].asString(), binds);
    bool inserted = change.operation == ocisub::Change::Operation::insert;
    auto has_status = [&] {
        for (const auto &c : change.values)
            if (c.first == STATUS_COLUMN) return true;
        return false;
    };
    // Deletes, and updates that leave the status alone, give no row fact; they stand in
    // statements.txt only.
    if (!inserted && !(change.operation == ocisub::Change::Operation::update && has_status())) return;
    auto value_of = [&](const std::string &column, const std::string &value) {
        return column == "BATCH_ID" ? names_.batch(value) : stable(value);
    };
    // Null for a table that is not a staging table; the fact is then told without key columns.
    const staging_table *table = find_staging_table(change.table.c_str());
    std::string key;
    // An insert carries its key among the values it gives, an update among the columns it matches
    // by. Two key columns read "A=1, B=2".
    for (const auto &[column, value] : inserted ? change.values : change.matched)
        if (table && is_key_column(*table->layout, column.c_str()))
            key += (key.empty() ? "" : ", ") + column + "=" + value_of(column, value);
    std::string where = part + " · " + statement["database"].asString() + " · " + change.table + " · " +
                        (inserted ? "inserted" : "re-marked") + (key.empty() ? "" : " · " + key);
    Fields fields;
    if (inserted) {
        for (const auto &[column, value] : change.values) fields.push_back(column + "=" + value_of(column, value));
    } else {
        // An update that matches status A and sets B is told as "A → B"; one that does not match
        // by status as "(any) → B".
        std::string old_status = "(any)";
        for (const auto &[column, value] : change.matched)
            if (column == STATUS_COLUMN) old_status = value;
        for (const auto &[column, value] : change.values)
            fields.push_back(column == STATUS_COLUMN ? column + "=" + old_status + " → " + value
                                                     : column + "=" + value_of(column, value));
        fields.push_back("rows=" + compact(statement["rows"]));
    }
    facts_.add("rows.txt", where, fields);
}

void RunReader::read_expectations(JsonPull &json, const std::string &part) {
    Json::Value list = json.value();
    for (const Json::Value &e : list) {
        // A failed one tells what it found: "X = 1 (it holds 2)".
        std::string expected = stable(e["expected"].asString()), found;
        // The finding is moved from the place to the field: "X = 1 (it holds 2)" becomes the
        // expectation "X = 1" with "did not hold (it holds 2)". The place thus stays the same
        // whether the expectation held or not, and a comparison can pair the two. rfind takes the
        // last such phrase, in case the expectation's own text holds one.
        std::size_t holds = expected.rfind(" (it holds ");
        if (holds != std::string::npos && expected.back() == ')') {
            found = expected.substr(holds);
            expected.erase(holds);
        }
        facts_.add("verdicts.txt", part + " · expectation " + expected,
                   {(e["held"].asBool() ? "held" : "did not hold") + found});
    }
}

// Libraries and exits share this form; only an exit has a decision. An entry without "registered"
// adds no further facts.
void RunReader::read_startup_list(JsonPull &json, bool libraries) {
    for (const Json::Value &entry : json.value()) {
        std::string where = libraries ? "library " + entry["name"].asString()
                                      : "exit " + entry["exit"].asString() + " of " + entry["library"].asString();
        Fields fields{"status=" + compact(entry["status"])};
        if (!libraries) fields.push_back("decision=" + compact(entry["decision"]));
        facts_.add("startup.txt", where, fields);
        for (const Json::Value &r : entry["registered"])
            facts_.add("startup.txt", where + " · registered", {r.asString()});
    }
}

// Returns 0 when the time cannot be read. The file clock may count from another epoch than the
// system clock, so the time is carried over by its distance from now; the two clocks are read one
// after the other, which can shift the result by a tiny amount.
std::time_t modified(const fs::path &path) {
    std::error_code failed;
    fs::file_time_type when = fs::last_write_time(path, failed);
    if (failed) return 0;
    auto since = when - fs::file_time_type::clock::now() + std::chrono::system_clock::now();
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace

void write_baseline_of_run(const std::string &run_dir, const std::string &into, const std::string &install) {
    fs::path run = fs::u8path(run_dir);
    std::error_code failed;
    if (!fs::is_directory(run, failed)) throw BaselineError(run_dir + ": not a folder; give a run's output folder");
    // An existing folder makes create_directory return false without an error code, so both are
    // tested: the folder must be new and its parent must be there.
    if (!fs::create_directory(fs::u8path(into), failed) || failed)
        throw BaselineError(into + ": cannot be made" + (failed ? ": " + failed.message() : ""));
    // The run's times: its list of outputs is written as it starts, its
    // result as it ends.
    std::time_t ended = modified(run / "result.json"), started = modified(run / ".tcsim-written");
    // Without a time for the start, or with one later than the end, the run is taken to have
    // started when it ended, so started is never after ended.
    if (started == 0 || started > ended) started = ended;
    fs::path absolute = fs::weakly_canonical(run, failed);
    std::string given = run.lexically_normal().u8string();
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    // The run's texts may name its folder in several ways: with links resolved, absolute but
    // unresolved, or as the caller gave it.
    std::vector<std::string> spellings{absolute.u8string(), fs::absolute(run, failed).lexically_normal().u8string()};
    // "." and names of one or two bytes are left out, because they would match in the middle of
    // unrelated texts.
    if (given != "." && given.size() > 2) spellings.push_back(given);
    for (std::string &s : spellings)
        while (s.size() > 1 && s.back() == '/') s.pop_back();
    StableNames names(spellings, fs::weakly_canonical(fs::u8path(install), failed).u8string(), started, ended);
    FactFiles facts(fs::u8path(into));
    RunReader reader(run, facts, names);
    reader.read_states();
    reader.read_result();
    // Called here and not from a destructor, so an exception in a reader leaves the folder without
    // its mark. Removing that folder is up to the caller.
    facts.close();
}

// Accepts a target that is missing, an empty folder or a baseline. On failure it returns false
// with error set; the old baseline stays in its place until the new one is complete.
bool replace_baseline(const std::string &run_dir, const std::string &into, const std::string &install,
                      std::string &error) {
    fs::path target = fs::u8path(into);
    std::error_code failed;
    // Does not follow a link, so a link to a folder is refused below as not being a folder.
    fs::file_status status = fs::symlink_status(target, failed);
    bool exists = !failed && status.type() != fs::file_type::not_found;
    if (exists) {
        if (status.type() != fs::file_type::directory) {
            error = into + " is there and is not a folder; choose the baseline's own folder";
            return false;
        }
        // On an error is_empty returns false, so a folder that cannot be listed goes on to the
        // baseline check.
        bool empty = fs::is_empty(target, failed);
        if (!empty) {
            try {
                check_baseline_folder(into);
            } catch (const BaselineError &) {
                error = into + " holds files and is not a baseline; tcsim replaces only a baseline it wrote";
                return false;
            }
        }
    }
    fs::path parent = target.parent_path();
    // A failure is not tested here; it shows when write_baseline_of_run cannot make its folder.
    if (!parent.empty()) fs::create_directories(parent, failed);
    std::string suffix = "." + std::to_string(getpid());
    // Both names lie beside the target, so the renames stay within one parent folder, and the
    // process id keeps two running processes apart.
    fs::path fresh = fs::u8path(into + ".new" + suffix), old = fs::u8path(into + ".old" + suffix);
    // A leftover under the same process id must go first, as write_baseline_of_run refuses a
    // folder that exists.
    fs::remove_all(fresh, failed);
    try {
        write_baseline_of_run(run_dir, fresh.u8string(), install);
    } catch (const std::exception &e) {
        error = e.what();
        fs::remove_all(fresh, failed);
        return false;
    }
    if (exists) {
        // The old folder is moved aside first because a rename does not replace a folder that
        // holds files.
        fs::rename(target, old, failed);
        if (failed) {
            error = into + ": cannot be replaced: " + failed.message();
            fs::remove_all(fresh, failed);
            return false;
        }
    }
    fs::rename(fresh, target, failed);
    if (failed) {
        error = into + ": cannot be put in place: " + failed.message();
        // A code of its own for the way back: the old folder returns to its place and the new one
        // is removed, while error keeps the message of the first failure.
        std::error_code undo;
        if (exists) fs::rename(old, target, undo);
        fs::remove_all(fresh, undo);
        return false;
    }
    // The new baseline is already in place, so a failure to remove the old folder does not change
    // the result; it may only leave the ".old" folder behind.
    if (exists) fs::remove_all(old, failed);
    return true;
}

}  // namespace tcsim
