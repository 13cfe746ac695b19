// result.json: per part what ran, what it returned, what it changed and
// what it left behind, and whether its expectations held. Written as it is
// made, entry by entry: a run of many statements is never held whole.
#include "views/views.hpp"

#include <functional>
#include <map>

#include "charset.hpp"
#include "json_stream.hpp"
#include "site/objects.hpp"
#include "staging_changes.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

// Writes a run as one JSON object: whether it was ok, the program that passed its limit if there
// is one, the startup part, then the numbered steps. write_result drives this and calls write_part
// for each part, which collects one writer per member and runs them in name order. Small members
// are built as a Json::Value first, while console, syslog, errors, database events and rows go out
// piece by piece. All of them share one JsonStream, so each begin needs its end and each key
// exactly one value after it.
Json::Value memory_view(const tcs::MemoryReport &m) {
    Json::Value out;
    // The casts name which of the integer constructors of Json::Value is meant, whatever type the
    // counter has.
    out["blocks"] = static_cast<Json::UInt64>(m.blocks);
    out["bytes"] = static_cast<Json::UInt64>(m.bytes);
    out["bad_frees"] = static_cast<Json::UInt64>(m.bad_frees);
    return out;
}

const char *fate_name(PropertyWrite::Fate fate) {
    switch (fate) {
    case PropertyWrite::Fate::saved: return "saved";
    case PropertyWrite::Fate::dropped: return "dropped";
    case PropertyWrite::Fate::unsaved: return "unsaved";
    }
    // Reached only by a value outside the cases above; a function returning a pointer must still
    // return something.
    return "unsaved";
}

Json::Value writes_view(const PartRecord &part, const Secrets &secrets) {
    // Starting as an array makes a part without writes show [] and not null. The other list views
    // do the same.
    Json::Value out(Json::arrayValue);
    for (const PropertyWrite &w : property_writes(part)) {
        Json::Value entry;
        entry["object"] = secrets.mask_utf8(object_name(w.object));
        entry["property"] = gbk_to_utf8(w.property);
        // Both sides go through shown_value, so that references to objects are masked in the same
        // way before and after.
        entry["old"] = shown_value(w.before, secrets);
        entry["new"] = shown_value(w.after, secrets);
        entry["fate"] = fate_name(w.fate);
        out.append(entry);
    }
    return out;
}

Json::Value failure_reports_view(const PartRecord &part) {
    Json::Value out(Json::arrayValue);
    for (const FailureReport &r : part.failure_reports) {
        Json::Value entry;
        entry["call"] = gbk_to_utf8(r.call);
        entry["status"] = r.status;
        entry["error_text"] = gbk_to_utf8(r.error_text);
        entry["unit"] = r.unit;
        entry["line"] = r.line;
        entry["ended_the_operation"] = r.ended_the_operation;
        out.append(entry);
    }
    return out;
}

Json::Value processes_view(const PartRecord &part) {
    Json::Value out(Json::arrayValue);
    for (const proc::StartEvent &p : part.processes) {
        Json::Value entry;
        entry["program"] = p.program;
        entry["arguments"] = Json::Value(Json::arrayValue);
        for (const std::string &a : p.arguments) entry["arguments"].append(gbk_to_utf8(a));
        entry["waited"] = p.waited;
        entry["status"] = proc_status_text(p.status);
        // Present only when the program was waited for and its status is PROC_OK. A reader of the
        // file has to test for the member and must not take its absence for exit code 0.
        if (p.waited && p.status == PROC_OK) entry["exit_code"] = p.exit_code;
        // Written only when true, so a missing member means false.
        if (p.outlived_limit) entry["outlived_limit"] = true;
        out.append(entry);
    }
    return out;
}

const char *database_event_name(ocisub::Event::Kind kind) {
    switch (kind) {
    case ocisub::Event::Kind::logon: return "logon";
    case ocisub::Event::Kind::statement: return "statement";
    case ocisub::Event::Kind::commit: return "commit";
    case ocisub::Event::Kind::rollback: return "rollback";
    case ocisub::Event::Kind::logoff: return "logoff";
    }
    return "statement";
}

Json::Value database_entry(const ocisub::Event &e) {
    Json::Value entry;
    entry["event"] = database_event_name(e.kind);
    entry["database"] = e.database;
    entry["user"] = e.user;
    // The statement's text, binds and row count are left out for logon, commit, rollback and
    // logoff, whereas an error can be added to an event of any kind.
    if (e.kind == ocisub::Event::Kind::statement) {
        entry["sql"] = e.sql;
        // An explicit object, so a statement without binds shows {} and not null.
        Json::Value binds(Json::objectValue);
        for (const auto &[name, value] : e.binds) binds[name] = value;
        entry["binds"] = binds;
        entry["rows"] = static_cast<Json::Int64>(e.rows);
    }
    if (!e.error.empty()) entry["error"] = e.error;
    return entry;
}

Json::Value row_entry(const RowChange &c) {
    Json::Value entry;
    entry["database"] = c.database;
    entry["table"] = c.table;
    entry["change"] = c.inserted ? "inserted" : "re-marked";
    Json::Value key(Json::objectValue);
    for (const auto &[column, value] : c.key) key[column] = value;
    entry["key"] = key;
    // An inserted row had no status before, so old_status appears only for re-marked rows.
    if (!c.inserted) entry["old_status"] = c.old_status;
    entry["new_status"] = c.new_status;
    entry["rows"] = static_cast<Json::Int64>(c.rows);
    entry["rolled_back"] = c.rolled_back;
    return entry;
}

// A list of entries, one at a time, each made by `entry`.
template <class Entries, class MakeEntry>
void write_entries(JsonStream &out, const Entries &entries, MakeEntry entry) {
    out.begin_array();
    // Only one entry's JSON exists at a time here, which keeps memory low for long lists.
    for (const auto &e : entries) out.value(entry(e));
    out.end_array();
}

// A GBK text written in UTF-8 as it comes, a stretch at a time: each
// stretch is cut after a line feed, which is never part of a GBK character,
// so that it converts as the whole text does.
class GbkText {
public:
    // Opens the text in the stream, and the destructor closes it. While the object lives nothing
    // else may be written to the same stream, and the stream must outlive it.
    explicit GbkText(JsonStream &out) : out_(out) { out_.begin_text(); }
    ~GbkText() {
        // What is left need not end in a line feed. It is converted whole, because no more bytes
        // can follow it.
        out_.text_piece(gbk_to_utf8(pending_));
        out_.end_text();
    }
    void add(const std::string &gbk) {
        pending_ += gbk;
        // Below 65536 bytes nothing is written yet, which saves a conversion per short line.
        if (pending_.size() < STRETCH) return;
        std::size_t cut = pending_.rfind('\n');
        // Without a line feed there is no known character boundary to cut at, so the text goes on
        // growing until one arrives or the destructor runs.
        if (cut == std::string::npos) return;
        // The line feed goes with the piece. With 70000 bytes pending and the last line feed at
        // index 69989, 69990 bytes are written and 10 stay.
        out_.text_piece(gbk_to_utf8(pending_.substr(0, cut + 1)));
        pending_.erase(0, cut + 1);
    }

private:
    static constexpr std::size_t STRETCH = 1 << 16;
    JsonStream &out_;
    std::string pending_;
};

void write_console(JsonStream &out, const PartRecord &part) {
    out.begin_text();
    // Each stretch is converted by itself, so console_stretches must not end one in the middle of
    // a two-byte character.
    console_stretches(part, [&](const std::string &gbk) { out.text_piece(gbk_to_utf8(gbk)); });
    out.end_text();
}

void write_syslog(JsonStream &out, const PartRecord &part) {
    // The text is closed when this object goes out of scope at the end of the function. A part
    // without syslog lines still gets an empty text, so the key has its value.
    GbkText text(out);
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::syslog_line) text.add(e.text);
}

Json::Value error_entry(const tcs::StoredError &e) {
    Json::Value entry;
    entry["code"] = e.code;
    entry["severity"] = e.severity;
    entry["text"] = gbk_to_utf8(e.text);
    return entry;
}

// The errors stored during the part, read off its events one at a time.
void write_errors_stored(JsonStream &out, const PartRecord &part) {
    out.begin_array();
    // The stored error is built by position, as severity, code, text; that order has to match the
    // fields of tcs::StoredError.
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::error_stored) out.value(error_entry({e.severity, e.code, e.text}));
    out.end_array();
}

// A part's members in the order of their names, as jsoncpp writes an
// object: what ran first, then what the part did and left, which takes
// the place of a member of what ran by the same name.
void write_part(JsonStream &out, const PartRecord &part, const Secrets &secrets) {
    // The map sorts by bytes, so "error_stack" comes before "errors" because '_' is less than 's'.
    // The writers run before this function returns, which is why they may capture its parameters
    // by reference.
    std::map<std::string, std::function<void()>> members;
    // The name is captured by value because the loop variable is gone when the writer runs.
    for (const std::string &name : part.ran.getMemberNames())
        members[name] = [&out, &part, name] { out.value(part.ran[name]); };
    // Number 0 is the startup part, which gets no step, kind, title or status from here.
    if (part.number > 0) {
        members["step"] = [&] { out.value(static_cast<Json::UInt64>(part.number)); };
        members["kind"] = [&] { out.value(part.kind); };
        if (!part.title.empty()) members["title"] = [&] { out.value(part.title); };
        // A part that returned no status shows null, which keeps it apart from status 0.
        members["status"] = [&] { out.value(part.status ? Json::Value(*part.status) : Json::Value(Json::nullValue)); };
    }
    // From here on the members are set for every part, startup included, and an assignment
    // replaces a writer of the same name taken from part.ran.
    members["console"] = [&] { write_console(out, part); };
    members["syslog"] = [&] { write_syslog(out, part); };
    members["errors"] = [&] { write_errors_stored(out, part); };
    members["error_stack"] = [&] { write_entries(out, part.errors_left, error_entry); };
    members["writes"] = [&] { out.value(writes_view(part, secrets)); };
    members["failure_reports"] = [&] { out.value(failure_reports_view(part)); };
    members["processes"] = [&] { out.value(processes_view(part)); };
    members["database"] = [&] { write_entries(out, part.database_events, database_entry); };
    members["rows"] = [&] { write_entries(out, staging_row_changes(part), row_entry); };
    members["application_bypass"] = [&] { out.value(part.application_bypass); };
    members["itk_bypass"] = [&] { out.value(part.itk_bypass); };
    members["memory_outstanding"] = [&] { out.value(memory_view(part.memory_after)); };
    members["database_handles_live"] = [&] { out.value(static_cast<Json::UInt64>(part.database_handles_live)); };
    members["locked_objects"] = [&] {
        Json::Value locked(Json::arrayValue);
        for (tag_t object : part.locked_objects) locked.append(secrets.mask_utf8(object_name(object)));
        out.value(locked);
    };
    members["bom_windows_open"] = [&] { out.value(static_cast<Json::UInt64>(part.bom_windows_open.size())); };
    members["expectations"] = [&] {
        Json::Value expectations(Json::arrayValue);
        for (const Check &c : part.checks) {
            Json::Value e;
            e["expected"] = c.expected;
            e["held"] = c.held;
            expectations.append(e);
        }
        out.value(expectations);
    };
    members["problems"] = [&] {
        Json::Value problems(Json::arrayValue);
        for (const std::string &p : part.problems) problems.append(p);
        out.value(problems);
    };
    out.begin_object();
    // Nothing has been written up to this point. Each writer must put out exactly one value, as
    // its key has just gone before it.
    for (const auto &[name, write] : members) {
        out.key(name);
        write();
    }
    out.end_object();
}

// Follows both pointers of `past` without a test, so the caller checks past.start first.
Json::Value program_past_limit_view(const ProgramPastLimit &past) {
    Json::Value ended;
    ended["part"] = past.part->number ? "step " + std::to_string(past.part->number) : "startup";
    ended["program"] = past.start->program;
    ended["arguments"] = Json::Value(Json::arrayValue);
    for (const std::string &a : past.start->arguments) ended["arguments"].append(gbk_to_utf8(a));
    ended["command_line"] = command_line(*past.start);
    return ended;
}

}  // namespace

Json::Value shown_value(const tcs::Value &value, const Secrets &secrets) {
    Json::Value json = property_value_json(value);
    // Only references to objects carry a name to mask here; values of other kinds are returned as
    // converted.
    if (value.kind != tcs::Kind::tag) return json;
    if (json.isObject()) json["tag"] = secrets.mask_utf8(json["tag"].asString());
    // For an array this visits the items and masks each one that is an object. For a single object
    // it visits the member values, where the tag is by now a plain string and is passed over.
    for (Json::Value &item : json)
        if (item.isObject()) item["tag"] = secrets.mask_utf8(item["tag"].asString());
    return json;
}

bool write_result(const std::string &path, const RunRecord &record, const Secrets &secrets) {
    return write_own_file(path, [&](std::ostream &file) {
        JsonStream out(file);
        out.begin_object();
        out.key("ok");
        out.value(record.ok());
        ProgramPastLimit past = program_past_limit(record);
        // The key exists only when a program did pass its limit.
        if (past.start) {
            out.key("program_past_limit");
            out.value(program_past_limit_view(past));
        }
        // A pass of its own puts startup ahead of the steps wherever it stands in the record. It
        // expects at most one part numbered 0, as each would write the key.
        for (const PartRecord &part : record.parts())
            if (part.number == 0) {
                out.key("startup");
                write_part(out, part, secrets);
            }
        out.key("steps");
        out.begin_array();
        for (const PartRecord &part : record.parts())
            if (part.number > 0) write_part(out, part, secrets);
        out.end_array();
        out.end_object();
        // Comes last, once the outermost object is closed.
        out.finish();
    });
}

}  // namespace tcsim
