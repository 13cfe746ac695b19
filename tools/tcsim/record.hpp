// The record of a run. Start-up and each step are parts; while a part runs,
// the server substitute, the database client substitute and the process
// layer report what happens, and it goes into the part as it happens. When
// the part ends the record notes what the platform still holds. result.json,
// the terminal summary and trace.txt are views of this record; nothing else
// keeps books of its own.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <ocisub/events.hpp>
#include <proc/events.hpp>
#include <tcserver/host.hpp>

#include "console_capture.hpp"
#include "packed_events.hpp"
#include "secrets.hpp"

namespace tcsim {

struct Check {
    std::string expected;  // UTF-8
    bool held;
};

// A failure report the libraries printed: the four lines of a reported and
// passed-over call, or the two of a call that ended the operation. Texts
// are the console's (GBK).
struct FailureReport {
    std::string call;  // the call text, as the report names it
    int status = 0;
    std::string error_text;  // what the report says the status means
    std::string unit;
    int line = 0;
    bool ended_the_operation = false;
};

struct PartRecord {
    std::string kind;        // "startup", or the step's kind
    std::size_t number = 0;  // 0 for start-up; steps count from 1
    std::string summary;     // what ran, for people (UTF-8)
    std::string title;       // the scenario's title of the step (UTF-8)
    Json::Value ran;         // what ran, for result.json
    std::optional<int> status;

    // What happened, in order, as the platform reported it; held packed
    // (in files of the run when the record spills), masked once the part is
    // over.
    PackedEvents<tcs::Event> server_events;
    PackedEvents<ocisub::Event> database_events;
    // For each database event, how many of the part's server events came
    // before it: the order of the two.
    std::vector<std::size_t> database_events_at;
    std::vector<proc::StartEvent> processes;
    std::string console;  // GBK, as written; empty once it went to console_file
    // With a record that spills, the masked console is kept in this file of
    // the run once the part is over: console_stretches() reads it either way.
    std::string console_file;
    // Read off the console when the part ended, before the secrets in it
    // were masked: a mask never hides the shape of a report.
    std::vector<FailureReport> failure_reports;

    // What the platform holds when the part ends.
    std::vector<tcs::StoredError> errors_left;  // the error stack
    bool application_bypass = false;
    bool itk_bypass = false;
    tcs::MemoryReport memory_before, memory_after;
    std::size_t database_handles_live = 0;
    std::vector<tag_t> locked_objects;
    std::vector<tag_t> bom_windows_open;
    // With RunOptions::record_staging_contents: every staging row before and
    // after the part, for a check that a failed step changed none.
    std::optional<std::string> staging_before, staging_after;

    std::vector<Check> checks;
    std::vector<std::string> problems;
};

class RunRecord {
public:
    // Listens to the platform from here on; `console` cuts the parts' output.
    // The platform's events are masked with `secrets` as they come (a part's
    // expectations still see them as they were), the rest of what a part
    // holds when the part is over. With a `spill_folder`, the parts' events
    // are kept in files there (removed with the record) instead of memory.
    RunRecord(ConsoleCapture &console, const Secrets &secrets, std::string spill_folder = {});
    ~RunRecord();
    RunRecord(const RunRecord &) = delete;
    RunRecord &operator=(const RunRecord &) = delete;

    PartRecord &begin_part(const std::string &kind, std::size_t number);
    // Notes the platform's state and what the part left behind, holds the
    // part's expectations against it (they see the run as it was), then
    // masks the secrets in every text the part holds: the console, the
    // platform's events (system log lines, errors, values written, programs'
    // command lines, statements), what ran and the checks and problems.
    void end_part(const std::function<void(PartRecord &)> &hold_expectations = {});

    const std::vector<PartRecord> &parts() const { return parts_; }
    bool ok() const;

    // Also tells `listener` of every server call of a part as it is made
    // (its function's name), for a watcher that must know them even when the
    // run never ends.
    void tell_calls(std::function<void(const std::string &)> listener) { call_listener_ = std::move(listener); }

private:
    ConsoleCapture &console_;
    Secrets secrets_;
    std::string spill_folder_;
    std::function<void(const std::string &)> call_listener_;
    std::vector<PartRecord> parts_;
    bool in_part_ = false;
    long console_from_ = 0;
};

// ---- facts read off a part ---------------------------------------------------------

// What the part left on the platform that a library must never leave: memory
// it did not give back, a free of memory never handed out, BOM windows left
// open; one problem each, as the run's result names it. A part's end adds
// them to its problems, and a sweep's case is broken by the same.
std::vector<std::string> left_behind(const PartRecord &part);

// The part's console (GBK), a stretch at a time, each but the last ending
// after a line feed; and the whole of it.
void console_stretches(const PartRecord &part, const std::function<void(const std::string &)> &take);
std::string console_text(const PartRecord &part);

// The system-log lines of the part, as written (GBK).
std::string syslog_text(const PartRecord &part);

// Every error stored during the part, in order, also those cleared again.
std::vector<tcs::StoredError> errors_stored(const PartRecord &part);

// A property written through the API, and what became of the new value.
struct PropertyWrite {
    tag_t object;
    std::string property;  // GBK
    tcs::Value before, after;
    enum class Fate { saved, dropped, unsaved } fate;
};
std::vector<PropertyWrite> property_writes(const PartRecord &part);

// The readable reference of an object ("BQ1001/A-master"), or "#TAG" for an
// object the site did not name (UTF-8), as the server has it now: a view
// masks it itself.
std::string object_name(tag_t object);

// The first program of the run that was still running at the wait limit
// and was ended there, with the part that started it; null when none was.
struct ProgramPastLimit {
    const PartRecord *part = nullptr;
    const proc::StartEvent *start = nullptr;
};
ProgramPastLimit program_past_limit(const RunRecord &record);

// A start's command line as the record shows it: the file that ran and its
// arguments, UTF-8.
std::string command_line(const proc::StartEvent &start);

}  // namespace tcsim
