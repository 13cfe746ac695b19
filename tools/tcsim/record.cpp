/*
 * Gathers what happens in each part of a run: server and database events, started programs,
 * console text and the platform's state before and after. Listeners append to the last part while
 * one is open, masking server and database events on the way in. begin_part takes the starting
 * marks; end_part reads the closing state, derives problems and failure reports, shows the
 * unmasked part to the expectations, then masks it and may move its console to a file. The free
 * functions at the end work facts out of a part's events and console.
 */
#include "record.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include <ocisub/handles.hpp>

#include "charset.hpp"
#include "whole_file.hpp"

namespace tcsim {

namespace {

// Windows the part opened and did not close. One whose close the platform
// refused (an injected fault) stays open by the platform's doing, as a lock
// whose release failed does.
std::size_t windows_left_open(const PartRecord &part) {
    // A refused close is known by its call event: a code other than 0 and a text that starts with
    // '@' and the window's tag, so "@1234" gives 1234.
    std::set<tag_t> opened, refused;
    for (const tcs::Event &e : part.server_events) {
        if (e.kind == tcs::Event::Kind::window_opened) opened.insert(e.object);
        if (e.kind == tcs::Event::Kind::call && e.function == "BOM_close_window" && e.code != 0 &&
            e.text.rfind('@', 0) == 0)
            refused.insert(static_cast<tag_t>(std::strtoul(e.text.c_str() + 1, nullptr, 10)));
    }
    std::size_t left = 0;
    // Starting from the windows still open now and asking for an opening in this part leaves out
    // any window that was already open before it.
    for (tag_t window : part.bom_windows_open) left += opened.count(window) && !refused.count(window);
    return left;
}

// rfind with position 0 can match only at the start, so a long line is not searched through.
bool starts_with(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The text between `open` and the last `close` after it.
std::string between(const std::string &text, const char *open, char close) {
    std::size_t from = text.find(open);
    std::size_t to = text.rfind(close);
    // The last test covers a `close` that stands before or inside `open`, where the length below
    // would wrap around. For "  returns [515]" and "[", from is 10 and to is 14, which gives the 3
    // characters from 11 on.
    if (from == std::string::npos || to == std::string::npos || to < from + std::strlen(open)) return {};
    return text.substr(from + std::strlen(open), to - from - std::strlen(open));
}

// Takes off leading spaces only; a text of nothing but spaces becomes empty.
std::string trimmed(const std::string &text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The console's lines, seen where they are: a console may hold millions.
std::vector<std::string_view> lines_of(const std::string &text) {
    // The views point into `text`, which has to outlive them unchanged. A last line without a
    // newline counts as a line, while a newline at the very end adds no empty one.
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.emplace_back(text.data() + from, end - from);
    if (from < text.size()) lines.emplace_back(text.data() + from, text.size() - from);
    return lines;
}

// The report forms of the libraries' logging routines, read off the console:
//   CALL / "  returns [S]" / "  Teamcenter ERROR: [T]" / "  in file [U], line [L]"
//   "ERROR: S ERROR MSG: T." / "Function: CALL FILE: U LINE: L"
std::vector<FailureReport> read_failure_reports(const std::string &console) {
    std::vector<FailureReport> reports;
    std::vector<std::string_view> lines = lines_of(console);
    auto line_at = [&](std::size_t k) { return std::string(lines[k]); };
    // Both forms need at least two lines, so the last line cannot begin a report; the three-line
    // form checks for its third line itself.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string line = line_at(i);
        if (starts_with(line, "  returns [") && i + 2 < lines.size() &&
            starts_with(line_at(i + 1), "  Teamcenter ERROR: [") && starts_with(line_at(i + 2), "  in file [")) {
            FailureReport r;
            // The call stands on the line before "returns"; when the console begins with "returns"
            // there is none and the call stays empty.
            r.call = i > 0 ? trimmed(line_at(i - 1)) : std::string();
            r.status = std::atoi(between(line, "[", ']').c_str());
            r.error_text = between(line_at(i + 1), "ERROR: [", ']');
            // The width 127 leaves room for the closing zero in `unit`. If the pattern stops
            // matching early, the unit stays empty or the line keeps its default.
            char unit[128] = "";
            std::sscanf(line_at(i + 2).c_str(), "  in file [%127[^]]], line [%d]", unit, &r.line);
            r.unit = unit;
            reports.push_back(r);
            // With the loop's own step this passes all three lines, so none of them is read again
            // as the start of another report.
            i += 2;
        } else if (starts_with(line, "ERROR: ") && line.find(" ERROR MSG: ") != std::string::npos &&
                   starts_with(line_at(i + 1), "Function: ") && line_at(i + 1).find(" FILE: ") != std::string::npos) {
            FailureReport r;
            r.ended_the_operation = true;
            r.status = std::atoi(line.c_str() + 7);
            // 12 is the length of " ERROR MSG: ". In "ERROR: 515 ERROR MSG: No item." the message
            // starts at 22 of 30 characters, and 30 - 22 - 1 = 7 of them are kept, without the
            // full stop that the form adds.
            std::size_t msg = line.find(" ERROR MSG: ") + 12;
            r.error_text =
                line.substr(msg, line.size() > msg && line.back() == '.' ? line.size() - msg - 1 : std::string::npos);
            const std::string where = line_at(i + 1);
            // Searching from the end keeps a call whole even if its own text contains " FILE: ".
            // In "Function: f(x) FILE: a.c LINE: 42" file is 14, so the call is the 4 characters
            // from 10 on.
            std::size_t file = where.rfind(" FILE: "), at = where.rfind(" LINE: ");
            r.call = where.substr(10, file - 10);
            if (at != std::string::npos && at > file) {
                r.unit = where.substr(file + 7, at - file - 7);
                r.line = std::atoi(where.c_str() + at + 7);
            }
            reports.push_back(r);
            ++i;
        }
    }
    return reports;
}

// Masks every text of the part, each in its own character set; the names
// of the server's functions and the record's own keywords are no site data.
// Each says whether it masked anything.
bool mask_gbk(std::string &text, const Secrets &secrets) {
    std::string masked = secrets.mask_gbk(text);
    if (masked == text) return false;
    text = std::move(masked);
    return true;
}

bool mask_utf8(std::string &text, const Secrets &secrets) {
    std::string masked = secrets.mask_utf8(text);
    if (masked == text) return false;
    text = std::move(masked);
    return true;
}

// Only items that hold a string can change; the other kinds of scalar are passed over.
bool mask_value(tcs::Value &value, const Secrets &secrets) {
    bool any = false;
    for (tcs::Scalar &item : value.items)
        if (auto text = std::get_if<std::string>(&item)) any |= mask_gbk(*text, secrets);
    return any;
}

// Uses |= and not ||, which would skip the remaining fields once one of them had been masked. The
// same holds for the database form below.
bool mask_event(tcs::Event &e, const Secrets &secrets) {
    bool any = mask_gbk(e.name, secrets);
    any |= mask_gbk(e.text, secrets);
    if (e.before) any |= mask_value(*e.before, secrets);
    if (e.after) any |= mask_value(*e.after, secrets);
    for (auto *references : {&e.references_before, &e.references_after})
        for (tcs::NamedReferenceView &r : *references) any |= mask_gbk(r.name, secrets);
    return any;
}

// Database texts are masked as UTF-8, unlike the server's GBK ones. Of each bind only the second
// member, its value, is masked.
bool mask_event(ocisub::Event &e, const Secrets &secrets) {
    bool any = false;
    for (std::string *text : {&e.database, &e.user, &e.sql, &e.error, &e.change.table})
        any |= mask_utf8(*text, secrets);
    for (auto &bind : e.binds) any |= mask_utf8(bind.second, secrets);
    for (auto *columns : {&e.change.values, &e.change.matched})
        for (auto &[column, value] : *columns) {
            any |= mask_utf8(column, secrets);
            any |= mask_utf8(value, secrets);
        }
    return any;
}

// An event goes into the list masked; one that carried a secret is read as
// it was until the part is over.
template <class Event>
void add_masked(PackedEvents<Event> &list, const Event &e, const Secrets &secrets) {
    // The masking works on a copy, because the list needs both forms when they differ: the masked
    // one for its blocks, which may go to disk, and the original for the expectations.
    Event masked = e;
    if (mask_event(masked, secrets))
        list.push_back_masked(masked, e);
    else
        list.push_back(e);
}

// The events went into their lists masked: what is left is the rest.
void mask_part(PartRecord &part, const Secrets &secrets) {
    part.summary = secrets.mask_utf8(part.summary);
    part.title = secrets.mask_utf8(part.title);
    secrets.mask_values(part.ran);
    // From here on the unmasked events are gone, so whatever has to see them must have run before.
    part.server_events.let_go_of_originals();
    part.database_events.let_go_of_originals();
    for (proc::StartEvent &p : part.processes) {
        p.program = secrets.mask_utf8(p.program);
        for (std::string &a : p.arguments) a = secrets.mask_gbk(a);
    }
    part.console = secrets.mask_gbk(part.console);
    // The reports were cut from the console before it was masked, so they carry their own unmasked
    // copies of its text.
    for (FailureReport &r : part.failure_reports)
        for (std::string *text : {&r.call, &r.error_text, &r.unit}) *text = secrets.mask_gbk(*text);
    for (tcs::StoredError &e : part.errors_left) e.text = secrets.mask_gbk(e.text);
    for (Check &c : part.checks) c.expected = secrets.mask_utf8(c.expected);
    for (std::string &p : part.problems) p = secrets.mask_utf8(p);
}

}  // namespace

// The listeners hold `this`, so the record must stay at its address for as long as they are set.
RunRecord::RunRecord(ConsoleCapture &console, const Secrets &secrets, std::string spill_folder)
    : console_(console), secrets_(secrets), spill_folder_(std::move(spill_folder)) {
    // Events outside a part (none are expected: the site is built before the
    // record exists) have no part to belong to and are let go.
    tcs::set_event_listener([this](const tcs::Event &e) {
        // The event is added before call_listener_ hears of the call, so the listener finds it
        // already in the part.
        if (!in_part_) return;
        add_masked(parts_.back().server_events, e, secrets_);
        if (e.kind == tcs::Event::Kind::call && call_listener_) call_listener_(e.function);
    });
    ocisub::set_event_listener([this](const ocisub::Event &e) {
        if (!in_part_) return;
        add_masked(parts_.back().database_events, e, secrets_);
        // Notes how many server events came before this database event, which keeps the order
        // between the two lists: a 5 puts it after server events 0 to 4 and before number 5.
        parts_.back().database_events_at.push_back(parts_.back().server_events.size());
    });
    proc::set_event_listener([this](const proc::StartEvent &e) {
        if (in_part_) parts_.back().processes.push_back(e);
    });
}

// Empty listeners take the place of those that hold `this`, so that a later event does not call
// into a destroyed record.
RunRecord::~RunRecord() {
    tcs::set_event_listener({});
    ocisub::set_event_listener({});
    proc::set_event_listener({});
}

// Opens a new part, which the listeners fill until end_part. The starting marks are taken before
// in_part_ is set.
PartRecord &RunRecord::begin_part(const std::string &kind, std::size_t number) {
    parts_.emplace_back();
    PartRecord &part = parts_.back();
    part.kind = kind;
    part.number = number;
    if (!spill_folder_.empty()) {
        // The name uses the part's place in the record and not `number`, so parts that share a
        // number still get files of their own. A list whose file cannot be made stays in memory,
        // and the part goes on.
        std::string name = spill_folder_ + "/part-" + std::to_string(parts_.size() - 1);
        part.server_events.spill_to(name + "-server.events");
        part.database_events.spill_to(name + "-database.events");
    }
    part.memory_before = tcs::memory_outstanding();
    console_from_ = console_.mark();
    in_part_ = true;
    return part;
}

// Needs a begin_part before it, as it closes the last part. The order of steps matters:
// left_behind needs the closing state, the failure reports need the console, the expectations need
// both unmasked, and masking must come before the console is written.
void RunRecord::end_part(const std::function<void(PartRecord &)> &hold_expectations) {
    // Cleared first, so that events raised while the state is read or the expectations run are not
    // added to the part.
    in_part_ = false;
    PartRecord &part = parts_.back();
    part.console = console_.slice(console_from_, console_.mark());
    part.errors_left = tcs::stored_errors();
    part.application_bypass = tcs::application_bypass();
    part.itk_bypass = tcs::itk_bypass();
    part.memory_after = tcs::memory_outstanding();
    part.database_handles_live = ocisub::live_handle_count();
    // Lists each object locked at this moment, also one that was locked before the part began.
    for (tag_t object : tcs::all_objects())
        if (tcs::is_locked(object)) part.locked_objects.push_back(object);
    part.bom_windows_open = tcs::open_bom_windows();

    for (std::string &problem : left_behind(part)) part.problems.push_back(std::move(problem));
    part.failure_reports = read_failure_reports(part.console);
    if (hold_expectations) hold_expectations(part);
    mask_part(part, secrets_);
    if (!spill_folder_.empty()) {
        std::string file = spill_folder_ + "/part-" + std::to_string(parts_.size() - 1) + ".console";
        // Only the masked console reaches the disk. When the write fails the text stays in memory
        // and console_file stays empty, which is how console_stretches tells where to read.
        if (write_own_file(file, part.console)) {
            part.console_file = file;
            std::string().swap(part.console);
        }
    }
}

// Hands over the console piece by piece, from its file or from memory, so that a caller need not
// hold a second whole copy. An empty console in memory makes no call to `take`.
void console_stretches(const PartRecord &part, const std::function<void(const std::string &)> &take) {
    if (!part.console_file.empty()) {
        if (!read_own_file_by_lines(part.console_file, take))
            throw std::runtime_error("cannot read the console back from " + part.console_file);
        return;
    }
    const std::string &text = part.console;
    const std::size_t stretch = 1 << 16;
    for (std::size_t from = 0; from < text.size();) {
        // A stretch ends at the first newline at or after 65536 bytes, so no line is split. With
        // 100000 bytes and that newline at 70000, the stretches are 70001 and 29999 bytes long.
        std::size_t cut = from + stretch < text.size() ? text.find('\n', from + stretch) : std::string::npos;
        std::size_t end = cut == std::string::npos ? text.size() : cut + 1;
        take(text.substr(from, end - from));
        from = end;
    }
}

std::string console_text(const PartRecord &part) {
    if (part.console_file.empty()) return part.console;
    std::string text;
    console_stretches(part, [&](const std::string &stretch) { text += stretch; });
    return text;
}

// Compares the marks of begin_part with those of end_part, so leftovers of earlier parts are not
// charged to this one. Locked objects and stored errors are not judged here.
std::vector<std::string> left_behind(const PartRecord &part) {
    std::vector<std::string> left;
    if (part.memory_after.blocks > part.memory_before.blocks)
        left.push_back("platform memory left outstanding: " +
                       std::to_string(part.memory_after.blocks - part.memory_before.blocks) + " block(s)");
    if (part.memory_after.bad_frees > part.memory_before.bad_frees)
        left.push_back("MEM_free of memory the platform never handed out");
    if (std::size_t windows = windows_left_open(part))
        left.push_back("BOM window(s) left open: " + std::to_string(windows));
    return left;
}

// A part fails by having any problem noted, whether by left_behind or by the expectations; a
// record without parts is ok.
bool RunRecord::ok() const {
    for (const PartRecord &part : parts_)
        if (!part.problems.empty()) return false;
    return true;
}

// Joins the lines as they came, adding no newline. Once the part has ended the text is the masked
// one.
std::string syslog_text(const PartRecord &part) {
    std::string text;
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::syslog_line) text += e.text;
    return text;
}

std::vector<tcs::StoredError> errors_stored(const PartRecord &part) {
    std::vector<tcs::StoredError> errors;
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::error_stored) errors.push_back({e.severity, e.code, e.text});
    return errors;
}

// A write is saved by the next save of its object, or dropped by the next
// refresh or unlock; without either it is still unsaved when the part ends.
std::vector<PropertyWrite> property_writes(const PartRecord &part) {
    std::vector<PropertyWrite> writes;
    // Holds indices and not pointers, because `writes` may move its elements as it grows.
    std::vector<std::size_t> open;  // writes whose fate is not known yet
    for (const tcs::Event &e : part.server_events) {
        if (e.kind == tcs::Event::Kind::property_set) {
            open.push_back(writes.size());
            // A property_set event must carry both values, as they are read here without a test.
            writes.push_back({e.object, e.name, *e.before, *e.after, PropertyWrite::Fate::unsaved});
        } else if (e.kind == tcs::Event::Kind::object_saved || e.kind == tcs::Event::Kind::changes_dropped) {
            auto fate =
                e.kind == tcs::Event::Kind::object_saved ? PropertyWrite::Fate::saved : PropertyWrite::Fate::dropped;
            std::vector<std::size_t> still_open;
            // One save or drop settles every open write of its object and leaves the others
            // waiting. Two writes to object 7 followed by its save are both saved; a third write
            // to 7 after that waits for the next event.
            for (std::size_t i : open) {
                if (writes[i].object == e.object)
                    writes[i].fate = fate;
                else
                    still_open.push_back(i);
            }
            open = std::move(still_open);
        }
    }
    return writes;
}

// Falls back to the tag, as in "#1234", for an object without a reference.
std::string object_name(tag_t object) {
    std::string reference = tcs::reference_of(object);
    return reference.empty() ? "#" + std::to_string(object) : gbk_to_utf8(reference);
}

// Finds the first such program in the order of the parts. The result points into the record, so it
// is good only while the record keeps those parts.
ProgramPastLimit program_past_limit(const RunRecord &record) {
    for (const PartRecord &part : record.parts())
        for (const proc::StartEvent &start : part.processes)
            if (start.outlived_limit) return {&part, &start};
    return {};
}

// Arguments are kept in GBK and converted here, while the program is already UTF-8. Nothing is
// quoted, so an argument with a space looks like two: the line is for reading, not for running.
std::string command_line(const proc::StartEvent &start) {
    std::string line = start.program;
    for (const std::string &a : start.arguments) line += " " + gbk_to_utf8(a);
    return line;
}

}  // namespace tcsim
