#include "record.hpp"

#include <ocisub/handles.hpp>

#include "charset.hpp"

namespace tcsim {

RunRecord::RunRecord(ConsoleCapture &console) : console_(console) {
    // Events outside a part (none are expected: the site is built before the
    // record exists) have no part to belong to and are let go.
    tcs::set_event_listener([this](const tcs::Event &e) {
        if (in_part_) parts_.back().server_events.push_back(e);
    });
    ocisub::set_event_listener([this](const ocisub::Event &e) {
        if (in_part_) parts_.back().database_events.push_back(e);
    });
    proc::set_event_listener([this](const proc::StartEvent &e) {
        if (in_part_) parts_.back().processes.push_back(e);
    });
}

RunRecord::~RunRecord() {
    tcs::set_event_listener({});
    ocisub::set_event_listener({});
    proc::set_event_listener({});
}

PartRecord &RunRecord::begin_part(const std::string &kind, std::size_t number) {
    parts_.emplace_back();
    PartRecord &part = parts_.back();
    part.kind = kind;
    part.number = number;
    part.memory_before = tcs::memory_outstanding();
    console_from_ = console_.mark();
    in_part_ = true;
    return part;
}

void RunRecord::end_part() {
    in_part_ = false;
    PartRecord &part = parts_.back();
    part.console = console_.slice(console_from_, console_.mark());
    part.errors_left = tcs::stored_errors();
    part.application_bypass = tcs::application_bypass();
    part.itk_bypass = tcs::itk_bypass();
    part.memory_after = tcs::memory_outstanding();
    part.database_handles_live = ocisub::live_handle_count();
    for (tag_t object : tcs::all_objects())
        if (tcs::is_locked(object)) part.locked_objects.push_back(object);

    if (part.memory_after.blocks > part.memory_before.blocks)
        part.problems.push_back("platform memory left outstanding: " +
                                std::to_string(part.memory_after.blocks - part.memory_before.blocks) + " block(s)");
    if (part.memory_after.bad_frees > part.memory_before.bad_frees)
        part.problems.push_back("MEM_free of memory the platform never handed out");
}

bool RunRecord::ok() const {
    for (const PartRecord &part : parts_)
        if (!part.problems.empty()) return false;
    return true;
}

std::string syslog_text(const PartRecord &part) {
    std::string text;
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::syslog_line) text += e.text;
    return text;
}

std::vector<tcs::StoredError> errors_stored(const PartRecord &part) {
    std::vector<tcs::StoredError> errors;
    for (const tcs::Event &e : part.server_events)
        if (e.kind == tcs::Event::Kind::error_stored) errors.push_back({0, e.code, e.text});
    return errors;
}

// A write is saved by the next save of its object, or dropped by the next
// refresh or unlock; without either it is still unsaved when the part ends.
std::vector<PropertyWrite> property_writes(const PartRecord &part) {
    std::vector<PropertyWrite> writes;
    std::vector<std::size_t> open;  // writes whose fate is not known yet
    for (const tcs::Event &e : part.server_events) {
        if (e.kind == tcs::Event::Kind::property_set) {
            open.push_back(writes.size());
            writes.push_back({e.object, e.name, *e.before, *e.after, PropertyWrite::Fate::unsaved});
        } else if (e.kind == tcs::Event::Kind::object_saved || e.kind == tcs::Event::Kind::changes_dropped) {
            auto fate = e.kind == tcs::Event::Kind::object_saved ? PropertyWrite::Fate::saved
                                                                : PropertyWrite::Fate::dropped;
            std::vector<std::size_t> still_open;
            for (std::size_t i : open) {
                if (writes[i].object == e.object) writes[i].fate = fate;
                else still_open.push_back(i);
            }
            open = std::move(still_open);
        }
    }
    return writes;
}

std::string object_name(tag_t object) {
    std::string reference = tcs::reference_of(object);
    return reference.empty() ? "#" + std::to_string(object) : gbk_to_utf8(reference);
}

}  // namespace tcsim
