// result.json: per part what ran, what it returned, what it changed and
// what it left behind, and whether its expectations held.
#include "views/views.hpp"

#include "charset.hpp"
#include "site/objects.hpp"
#include "staging_changes.hpp"

namespace tcsim {

namespace {

Json::Value errors_view(const std::vector<tcs::StoredError> &errors) {
    Json::Value out(Json::arrayValue);
    for (const tcs::StoredError &e : errors) {
        Json::Value entry;
        entry["code"] = e.code;
        entry["severity"] = e.severity;
        entry["text"] = gbk_to_utf8(e.text);
        out.append(entry);
    }
    return out;
}

Json::Value memory_view(const tcs::MemoryReport &m) {
    Json::Value out;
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
    return "unsaved";
}

Json::Value writes_view(const PartRecord &part, const Secrets &secrets) {
    Json::Value out(Json::arrayValue);
    for (const PropertyWrite &w : property_writes(part)) {
        Json::Value entry;
        entry["object"] = secrets.mask_utf8(object_name(w.object));
        entry["property"] = gbk_to_utf8(w.property);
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
        if (p.waited && p.status == PROC_OK) entry["exit_code"] = p.exit_code;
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

Json::Value database_view(const PartRecord &part) {
    Json::Value out(Json::arrayValue);
    for (const ocisub::Event &e : part.database_events) {
        Json::Value entry;
        entry["event"] = database_event_name(e.kind);
        entry["database"] = e.database;
        entry["user"] = e.user;
        if (e.kind == ocisub::Event::Kind::statement) {
            entry["sql"] = e.sql;
            Json::Value binds(Json::objectValue);
            for (const auto &[name, value] : e.binds) binds[name] = value;
            entry["binds"] = binds;
            entry["rows"] = static_cast<Json::Int64>(e.rows);
        }
        if (!e.error.empty()) entry["error"] = e.error;
        out.append(entry);
    }
    return out;
}

Json::Value rows_view(const PartRecord &part) {
    Json::Value out(Json::arrayValue);
    for (const RowChange &c : staging_row_changes(part)) {
        Json::Value entry;
        entry["database"] = c.database;
        entry["table"] = c.table;
        entry["change"] = c.inserted ? "inserted" : "re-marked";
        Json::Value key(Json::objectValue);
        for (const auto &[column, value] : c.key) key[column] = value;
        entry["key"] = key;
        if (!c.inserted) entry["old_status"] = c.old_status;
        entry["new_status"] = c.new_status;
        entry["rows"] = static_cast<Json::Int64>(c.rows);
        entry["rolled_back"] = c.rolled_back;
        out.append(entry);
    }
    return out;
}

Json::Value part_view(const PartRecord &part, const Secrets &secrets) {
    Json::Value json = part.ran;
    if (part.number > 0) {
        json["step"] = static_cast<Json::UInt64>(part.number);
        json["kind"] = part.kind;
        if (!part.title.empty()) json["title"] = part.title;
        json["status"] = part.status ? Json::Value(*part.status) : Json::Value(Json::nullValue);
    }
    json["console"] = gbk_to_utf8(part.console);
    json["syslog"] = gbk_to_utf8(syslog_text(part));
    json["errors"] = errors_view(errors_stored(part));
    json["error_stack"] = errors_view(part.errors_left);
    json["writes"] = writes_view(part, secrets);
    json["failure_reports"] = failure_reports_view(part);
    json["processes"] = processes_view(part);
    json["database"] = database_view(part);
    json["rows"] = rows_view(part);
    json["application_bypass"] = part.application_bypass;
    json["itk_bypass"] = part.itk_bypass;
    json["memory_outstanding"] = memory_view(part.memory_after);
    json["database_handles_live"] = static_cast<Json::UInt64>(part.database_handles_live);
    json["locked_objects"] = Json::Value(Json::arrayValue);
    for (tag_t object : part.locked_objects) json["locked_objects"].append(secrets.mask_utf8(object_name(object)));
    json["bom_windows_open"] = static_cast<Json::UInt64>(part.bom_windows_open.size());
    json["expectations"] = Json::Value(Json::arrayValue);
    for (const Check &c : part.checks) {
        Json::Value e;
        e["expected"] = c.expected;
        e["held"] = c.held;
        json["expectations"].append(e);
    }
    json["problems"] = Json::Value(Json::arrayValue);
    for (const std::string &p : part.problems) json["problems"].append(p);
    return json;
}

}  // namespace

Json::Value shown_value(const tcs::Value &value, const Secrets &secrets) {
    Json::Value json = property_value_json(value);
    if (value.kind != tcs::Kind::tag) return json;
    if (json.isObject()) json["tag"] = secrets.mask_utf8(json["tag"].asString());
    for (Json::Value &item : json)
        if (item.isObject()) item["tag"] = secrets.mask_utf8(item["tag"].asString());
    return json;
}

Json::Value result_view(const RunRecord &record, const Secrets &secrets) {
    Json::Value result;
    result["steps"] = Json::Value(Json::arrayValue);
    for (const PartRecord &part : record.parts()) {
        if (part.number == 0) result["startup"] = part_view(part, secrets);
        else result["steps"].append(part_view(part, secrets));
    }
    ProgramPastLimit past = program_past_limit(record);
    if (past.start) {
        Json::Value &ended = result["program_past_limit"];
        ended["part"] = past.part->number ? "step " + std::to_string(past.part->number) : "startup";
        ended["program"] = past.start->program;
        ended["arguments"] = Json::Value(Json::arrayValue);
        for (const std::string &a : past.start->arguments) ended["arguments"].append(gbk_to_utf8(a));
        ended["command_line"] = command_line(*past.start);
    }
    result["ok"] = record.ok();
    return result;
}

}  // namespace tcsim
