// Structures and BOM windows. An item has BOM views; a revision has its
// structure in a view as a BOM view revision, whose lines name child items
// with the occurrence's quantity, sequence number and wastage. A window
// shows one structure from its top line down. Its revision rule is the
// default one of a new window: each component line shows the latest
// revision of its item (the last one made), and expands into that
// revision's first structure. Lines are made when their parent is first
// asked for its children, and are gone when their window closes.
#include <bom/bom.h>

#include "server.hpp"

namespace tcs {

namespace {

// A window makes a line for every occurrence it shows: these read the list
// in place.
tag_t latest_revision(tag_t item) {
    return last_stored_tag(item, "revision_list");
}

tag_t first_structure(tag_t revision) {
    return first_stored_tag(revision, "structure_revisions");
}

void append_tag(tag_t object, const std::string &name, tag_t tag) {
    std::vector<tag_t> tags = stored_tags(object, name);
    tags.push_back(tag);
    put_property(object, name, tag_list_value(tags));
}

tag_t new_line(tag_t window, BomLine line) {
    tag_t tag = new_object(bom_line_type(), {});
    line.window = window;
    server().bom_lines.emplace(tag, std::move(line));
    server().bom_windows[window].lines.push_back(tag);
    return tag;
}

// A closed window's lines are gone for good: their tags are never handed
// out again, and what they held is released.
void drop_lines(BomWindow &window) {
    for (tag_t line : window.lines) {
        server().bom_lines.erase(line);
        remove_object(line);
    }
    window.lines.clear();
    window.top_line = NULLTAG;
}

const BomOccurrence *occurrence_of(const BomLine &line) {
    if (!line.parent_structure) return nullptr;
    return &server().structures[line.parent_structure].lines[line.occurrence];
}

const std::string &no_text() {
    static const std::string empty;
    return empty;
}

const std::string &occurrence_text(const BomLine &line, std::string BomOccurrence::*value) {
    const BomOccurrence *occurrence = occurrence_of(line);
    return occurrence ? occurrence->*value : no_text();
}

// The text an object holds in a property, in place; the empty text when it
// holds none (as stored_text reads it).
const std::string &stored_text_in_place(tag_t object, std::string_view name) {
    Object *o = find(object);
    if (!o) return no_text();
    auto it = o->properties.find(name);
    if (it == o->properties.end()) return no_text();
    const Value &v = it->second.stored;
    return v.kind == Kind::text && !v.list && !v.items.empty() ? std::get<std::string>(v.items[0]) : no_text();
}

// What a line answers; the top line has no occurrence and so no quantity,
// sequence number or wastage. All but bl_line_object are texts, read in
// place.
const struct {
    const char *name;
    const std::string &(*text)(const BomLine &line);
} line_texts[] = {
    {"bl_item_item_id",
     [](const BomLine &l) -> const std::string & { return stored_text_in_place(l.item, "item_id"); }},
    {"bl_rev_item_revision_id",
     [](const BomLine &l) -> const std::string & { return stored_text_in_place(l.revision, "item_revision_id"); }},
    {"bl_quantity",
     [](const BomLine &l) -> const std::string & { return occurrence_text(l, &BomOccurrence::quantity); }},
    {"bl_sequence_no",
     [](const BomLine &l) -> const std::string & { return occurrence_text(l, &BomOccurrence::sequence_no); }},
    {"wastage", [](const BomLine &l) -> const std::string & { return occurrence_text(l, &BomOccurrence::wastage); }},
};

const char LINE_OBJECT[] = "bl_line_object";

const std::string *line_text(const BomLine &line, std::string_view name) {
    for (const auto &property : line_texts)
        if (name == property.name) return &property.text(line);
    return nullptr;
}

}  // namespace

// Asked at every property read and for every line made: the type is
// looked up by its name once per server.
tag_t bom_line_type() {
    Server &s = server();
    if (!s.bom_line_type) s.bom_line_type = find_type("BOMLine");
    return s.bom_line_type;
}

bool is_bom_line(const Object &object) {
    tag_t type = bom_line_type();
    return type && object.type == type;
}

int bom_line_value(tag_t line, std::string_view name, Value &out) {
    auto it = server().bom_lines.find(line);
    if (it == server().bom_lines.end()) return fail(err::invalid_tag);
    if (const std::string *text = line_text(it->second, name)) {
        out = text_value(*text);
        return ITK_ok;
    }
    if (name == LINE_OBJECT) {
        out = tag_value(it->second.revision);
        return ITK_ok;
    }
    return fail(err::no_such_property, std::string(name));
}

const std::string *bom_line_text(tag_t line, std::string_view name) {
    auto it = server().bom_lines.find(line);
    return it == server().bom_lines.end() ? nullptr : line_text(it->second, name);
}

tag_t create_bom_view(tag_t item, const std::string &type_name, const std::string &reference) {
    tag_t view = create_object(type_name, reference);
    put_property(view, "object_name", text_value(reference));
    append_tag(item, "bom_view_tags", view);
    server().view_structures[view];
    return view;
}

tag_t create_bom_view_revision(tag_t view, tag_t revision, const std::string &type_name, const std::string &reference) {
    tag_t bvr = create_object(type_name, reference);
    put_property(bvr, "object_name", text_value(reference));
    append_tag(revision, "structure_revisions", bvr);
    server().structures[bvr] = Structure{view, revision, {}};
    server().view_structures[view].push_back(bvr);
    return bvr;
}

void add_bom_line(tag_t bom_view_revision, const BomOccurrence &line) {
    server().structures[bom_view_revision].lines.push_back(line);
}

std::vector<BomOccurrence> bom_lines_of(tag_t bom_view_revision) {
    auto it = server().structures.find(bom_view_revision);
    return it == server().structures.end() ? std::vector<BomOccurrence>() : it->second.lines;
}

std::vector<tag_t> bom_views_of(tag_t item) {
    return stored_tags(item, "bom_view_tags");
}

std::vector<tag_t> bom_view_revisions_of(tag_t revision) {
    return stored_tags(revision, "structure_revisions");
}

tag_t bom_view_of(tag_t bom_view_revision) {
    auto it = server().structures.find(bom_view_revision);
    return it == server().structures.end() ? NULLTAG : it->second.view;
}

std::vector<tag_t> open_bom_windows() {
    std::vector<tag_t> windows;
    for (const auto &w : server().bom_windows) windows.push_back(w.first);
    return windows;
}

}  // namespace tcs

using namespace tcs;

namespace {

// The structure a window opens for `object`: a BOM view revision's own, or,
// for a BOM view, that of its latest revision (the last one made), so that
// a workflow whose target is the BOM view sends the structure it holds now.
tag_t structure_to_open(tag_t object) {
    Server &s = server();
    if (s.structures.count(object)) return object;
    auto view = s.view_structures.find(object);
    return view != s.view_structures.end() && !view->second.empty() ? view->second.back() : NULLTAG;
}

tag_t new_window() {
    tag_t window = create_object("BOMWindow");
    server().bom_windows[window];
    emit_object_event(Event::Kind::window_opened, window);
    return window;
}

// The window shows `structure` from its revision down, lines made anew.
tag_t show_structure(tag_t window, tag_t structure) {
    Server &s = server();
    drop_lines(s.bom_windows[window]);
    BomLine top;
    top.revision = s.structures[structure].revision;
    top.item = stored_tag(top.revision, "items_tag");
    top.structure = structure;
    tag_t top_line = new_line(window, std::move(top));
    s.bom_windows[window].top_line = top_line;
    return top_line;
}

void close_window(std::map<tag_t, BomWindow>::iterator open) {
    tag_t window = open->first;
    drop_lines(open->second);
    server().bom_windows.erase(open);
    emit_object_event(Event::Kind::window_closed, window);
}

}  // namespace

namespace tcs {

int save_bom_window_as_client(tag_t revision) {
    SyslogFlushedOnReturn flushed;
    std::vector<tag_t> structures = bom_view_revisions_of(revision);
    if (structures.empty()) return fail(err::bad_call);
    tag_t window = new_window();
    show_structure(window, structures.front());
    int status = run_post_actions(window, "", "BOMWindow_save", window);
    auto open = server().bom_windows.find(window);
    if (open != server().bom_windows.end()) close_window(open);
    return status;
}

}  // namespace tcs

extern "C" {

int BOM_create_window(tag_t *window) {
    *window = NULLTAG;
    TCS_ENTER0("BOM_create_window");
    *window = new_window();
    return ITK_ok;
}

int BOM_set_window_top_line_bvr(tag_t window, tag_t bom_view_revision, tag_t *top_line) {
    *top_line = NULLTAG;
    TCS_ENTER("BOM_set_window_top_line_bvr", window, bom_view_revision);
    Server &s = server();
    auto open = s.bom_windows.find(window);
    if (open == s.bom_windows.end() || !find(bom_view_revision)) return fail(err::invalid_tag);
    tag_t structure = structure_to_open(bom_view_revision);
    if (!structure) return fail(err::bad_call);
    *top_line = show_structure(window, structure);
    return ITK_ok;
}

int BOM_ask_window_top_line(tag_t window, tag_t *top_line) {
    *top_line = NULLTAG;
    TCS_ENTER("BOM_ask_window_top_line", window);
    auto open = server().bom_windows.find(window);
    if (open == server().bom_windows.end()) return fail(err::invalid_tag);
    *top_line = open->second.top_line;
    return ITK_ok;
}

int BOM_line_ask_all_child_lines(tag_t bom_line, int *count, tag_t **children) {
    *count = 0;
    *children = nullptr;
    TCS_ENTER("BOM_line_ask_all_child_lines", bom_line);
    Server &s = server();
    auto it = s.bom_lines.find(bom_line);
    if (it == s.bom_lines.end()) return fail(err::invalid_tag);
    if (!it->second.expanded) {
        it->second.expanded = true;
        tag_t structure = it->second.structure;
        tag_t window = it->second.window;
        const std::vector<BomOccurrence> *occurrences = structure ? &s.structures[structure].lines : nullptr;
        std::size_t shown = occurrences ? occurrences->size() : 0;
        std::vector<tag_t> made;
        made.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i) {
            BomLine child;
            child.item = (*occurrences)[i].item;
            child.revision = latest_revision(child.item);
            child.structure = first_structure(child.revision);
            child.parent_structure = structure;
            child.occurrence = i;
            made.push_back(new_line(window, std::move(child)));
        }
        s.bom_lines[bom_line].children = std::move(made);  // new_line may have moved the table
    }
    const std::vector<tag_t> &lines = s.bom_lines[bom_line].children;
    *count = static_cast<int>(lines.size());
    *children = copy_tags(lines);
    return ITK_ok;
}

int BOM_close_window(tag_t window) {
    TCS_ENTER("BOM_close_window", window);
    auto open = server().bom_windows.find(window);
    if (open == server().bom_windows.end()) return fail(err::invalid_tag);
    close_window(open);
    return ITK_ok;
}

int BOM_save_window(tag_t window) {
    TCS_ENTER("BOM_save_window", window);
    if (!server().bom_windows.count(window)) return fail(err::invalid_tag);
    return run_post_actions(window, "", "BOMWindow_save", window);
}

}  // extern "C"
