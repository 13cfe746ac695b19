// ooxml.cpp - placeholders in the XML parts of Office Open XML documents.
//
// Only the parts that hold the document's text are parsed and, when a
// placeholder was replaced, written back; libzip copies every other entry
// unchanged, compressed data included. libzip also writes the new archive to a
// temporary file beside the document and renames it over the document only
// when the whole archive has been written, so a failure leaves the original.
// Nothing is ever extracted to the file system.
//
// An archive is outside input: what it unpacks to, how many entries it has and
// what the values add are bounded (limits.hpp), and its parts are walked
// without recursion in time linear in their size.
//
// Text lives in text elements (w:t, t) inside runs; a placeholder may be cut
// across runs, so each paragraph (w:p) or string item (si, is) is searched as
// a whole.
#include "ooxml.hpp"

#include "limits.hpp"
#include "placeholder.hpp"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <vector>
#include <zip.h>

namespace {

const char WORD_NS[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char SHEET_NS[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

struct OoxmlKind {
    const char *what;       // for messages
    const char *main_part;  // present in every document of the kind
    bool (*is_text_part)(const std::string &name);
    const char *ns;
    const char *group;      // one search unit: paragraph or string item
    const char *group_alt;  // a second kind of unit, or ""
    const char *skipped;    // element whose text is not document text, or ""
};

// "word/header3.xml", but not "word/_rels/header3.xml.rels"
bool is_numbered_part(const std::string &name, const std::string &prefix) {
    const std::string suffix = ".xml";
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           name.find('/', prefix.size()) == std::string::npos;
}

bool is_word_text_part(const std::string &name) {
    return name == "word/document.xml" || name == "word/footnotes.xml" || name == "word/endnotes.xml" ||
           is_numbered_part(name, "word/header") || is_numbered_part(name, "word/footer");
}

bool is_excel_text_part(const std::string &name) {
    return name == "xl/sharedStrings.xml" || is_numbered_part(name, "xl/worksheets/");
}

// Phonetic runs (rPh) carry reading aids for East Asian text, not the text itself.
const OoxmlKind WORD = {"a Word document", "word/document.xml", is_word_text_part, WORD_NS, "p", "", ""};
const OoxmlKind EXCEL = {"an Excel workbook", "xl/workbook.xml", is_excel_text_part, SHEET_NS, "si", "is", "rPh"};

// The namespace bindings in force at the element being visited: for each
// prefix ("" for the default namespace) whether it stands for the kind's
// namespace, innermost declaration last. pugixml keeps names as written,
// prefix included; keeping the bindings on the way down makes an element's
// namespace one lookup instead of a walk to the root.
class NamespaceScope {
public:
    explicit NamespaceScope(const char *ns) : ns_(ns) {}

    // Takes in the declarations on element; returns the mark that leave()
    // needs to drop them again.
    size_t enter(pugi::xml_node element) {
        size_t mark = declared_.size();
        // Last to first, so that of two declarations of one prefix on an
        // element the first counts, as it does for a reader looking it up.
        for (pugi::xml_attribute a = element.last_attribute(); a; a = a.previous_attribute()) {
            std::string prefix;
            if (!declared_prefix(a.name(), prefix)) continue;
            bound_[prefix].push_back(std::strcmp(a.value(), ns_) == 0);
            declared_.push_back(std::move(prefix));
        }
        return mark;
    }

    void leave(size_t mark) {
        for (; declared_.size() > mark; declared_.pop_back()) bound_[declared_.back()].pop_back();
    }

    bool is_ours(const std::string &prefix) const {
        auto binding = bound_.find(prefix);
        return binding != bound_.end() && !binding->second.empty() && binding->second.back();
    }

private:
    // "xmlns" declares the default namespace, "xmlns:w" the prefix w.
    static bool declared_prefix(const char *attribute, std::string &prefix) {
        if (std::strncmp(attribute, "xmlns", 5) != 0 || (attribute[5] != '\0' && attribute[5] != ':')) return false;
        prefix = attribute[5] ? attribute + 6 : "";
        return true;
    }

    const char *ns_;
    std::map<std::string, std::vector<bool>> bound_;
    std::vector<std::string> declared_;  // every binding in force, in the order taken in
};

enum class Role { other, group, text, skipped };

Role role_of(pugi::xml_node element, const OoxmlKind &kind, const NamespaceScope &scope) {
    const char *name = element.name();
    const char *colon = std::strchr(name, ':');
    if (!scope.is_ours(colon ? std::string(name, colon) : std::string())) return Role::other;
    const char *local = colon ? colon + 1 : name;
    if (std::strcmp(local, kind.group) == 0 || (kind.group_alt[0] && std::strcmp(local, kind.group_alt) == 0))
        return Role::group;
    if (kind.skipped[0] && std::strcmp(local, kind.skipped) == 0) return Role::skipped;
    if (std::strcmp(local, "t") == 0) return Role::text;
    return Role::other;
}

// Returns the number of placeholders replaced, or -1 when the values would
// take more than room.
int stamp_unit(std::vector<pugi::xml_node> &texts, const SignData &data, size_t &room) {
    std::vector<std::string> pieces;
    for (pugi::xml_node t : texts) pieces.push_back(t.text().get());
    int replaced = substitute_placeholders(pieces, data, room);
    for (size_t i = 0; replaced > 0 && i < texts.size(); ++i) {
        if (pieces[i] == texts[i].text().get()) continue;
        texts[i].text().set(pieces[i].c_str());
        // Without it, blanks at the ends of a value would be dropped by the reader.
        if (!texts[i].attribute("xml:space")) texts[i].append_attribute("xml:space") = "preserve";
    }
    return replaced;
}

// Stamps every unit of a part; returns the number of placeholders replaced,
// or -1 when the values would take more than room.
//
// The walk keeps its own stack of the open elements instead of recursing: a
// part may nest elements a hundred thousand deep, which the program's stack
// cannot hold. The text elements of a unit are those inside it but not inside
// a unit nested in it (a text box inside a paragraph), a skipped element or
// another text element. A unit is stamped when the walk leaves it, so only the
// units around the current element are held.
int stamp_units(pugi::xml_document &doc, const OoxmlKind &kind, const SignData &data, size_t &room) {
    struct Frame {
        pugi::xml_node next;  // the next child to visit
        size_t scope_mark;
        bool opens_unit;
        bool collects;  // a text element here belongs to the innermost open unit
    };
    NamespaceScope scope(kind.ns);
    std::vector<std::vector<pugi::xml_node>> open_units;  // their text elements, innermost last
    std::vector<Frame> path{{doc.first_child(), 0, false, false}};
    int replaced = 0;
    while (!path.empty()) {
        Frame &top = path.back();
        pugi::xml_node node = top.next;
        if (!node) {
            scope.leave(top.scope_mark);
            bool closes_unit = top.opens_unit;
            path.pop_back();
            if (!closes_unit) continue;
            int n = stamp_unit(open_units.back(), data, room);
            open_units.pop_back();
            if (n < 0) return -1;
            replaced += n;
            continue;
        }
        top.next = node.next_sibling();
        if (node.type() != pugi::node_element) continue;
        Frame frame{node.first_child(), scope.enter(node), false, top.collects};
        switch (role_of(node, kind, scope)) {
        case Role::group:
            open_units.emplace_back();
            frame.opens_unit = true;
            frame.collects = true;
            break;
        case Role::text:
            if (frame.collects) open_units.back().push_back(node);
            frame.collects = false;
            break;
        case Role::skipped: frame.collects = false; break;
        case Role::other: break;
        }
        path.push_back(frame);
    }
    return replaced;
}

// Collects pugixml's output without the extra copy of a string stream.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string &out) : out_(out) {}
    void write(const void *data, size_t size) override { out_.append(static_cast<const char *>(data), size); }

private:
    std::string &out_;
};

enum class PartOutcome { unchanged, changed, malformed, overfilled };

// Stamps one XML part. It is parsed in place, which spares a copy of a part
// that may be tens of megabytes: afterwards xml holds the stamped part when it
// changed, and nothing of use otherwise, so untouched parts are never
// written back and keep their bytes.
//
// pugixml (1.13) parses, writes and frees a tree without recursion, so the
// depth of a part needs no bound of its own; its size is bounded before.
PartOutcome stamp_part(std::string &xml, const OoxmlKind &kind, const SignData &data, size_t &room) {
    // Blank-only text and the declaration must survive a rewrite unchanged.
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                           pugi::parse_comments | pugi::parse_ws_pcdata;
    std::string stamped;
    {
        // XML has no NUL character, and the parse in place would take one for
        // the end of the part and accept what lies before it.
        if (xml.find('\0') != std::string::npos) return PartOutcome::malformed;
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml.data(), xml.size(), flags, pugi::encoding_utf8);
        if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
        if (!parsed) return PartOutcome::malformed;
        int replaced = stamp_units(doc, kind, data, room);
        if (replaced < 0) return PartOutcome::overfilled;
        if (replaced == 0) return PartOutcome::unchanged;
        StringWriter writer(stamped);
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    }
    xml = std::move(stamped);
    return PartOutcome::changed;
}

enum class EntryRead { ok, unreadable, too_large };

// Reads an entry that unpacks to at most limit bytes. The size in the
// archive's headers is only used to refuse early: a header may claim any size
// (four gigabytes, or more than memory can address) or understate what the
// data unpacks to, so the buffer grows with what is actually unpacked.
EntryRead read_entry(zip_t *archive, zip_uint64_t index, size_t limit, std::string &bytes) {
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0) return EntryRead::unreadable;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) return EntryRead::too_large;
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file) return EntryRead::unreadable;
    EntryRead result = EntryRead::ok;
    char chunk[64 * 1024];
    for (;;) {
        zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            result = EntryRead::unreadable;
            break;
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > limit - bytes.size()) {
            result = EntryRead::too_large;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    if (zip_fclose(file) != 0 && result == EntryRead::ok) result = EntryRead::unreadable;
    return result;
}

// Reads one text part, counted against what all parts of the archive together
// may unpack to.
StampExit read_part(zip_t *archive, zip_uint64_t index, const std::string &name, size_t &read_so_far, std::string &xml,
                    std::string &error) {
    size_t limit = std::min(MAX_XML_PART_BYTES, MAX_XML_TOTAL_BYTES - read_so_far);
    switch (read_entry(archive, index, limit, xml)) {
    case EntryRead::ok: read_so_far += xml.size(); return STAMP_DONE;
    case EntryRead::unreadable: error = "cannot read the entry " + name; return STAMP_FAILED;
    case EntryRead::too_large: break;
    }
    if (limit == MAX_XML_PART_BYTES)
        error = "the entry " + name + " unpacks to more than " + describe_size(MAX_XML_PART_BYTES) +
                ", more than this program reads of one part";
    else
        error = "the text parts up to the entry " + name + " unpack to more than " +
                describe_size(MAX_XML_TOTAL_BYTES) + ", more than this program reads of one document";
    return STAMP_FAILED;
}

// The parts' new contents must outlive every replace until zip_close.
StampExit stamp_parts(zip_t *archive, const OoxmlKind &kind, const SignData &data,
                      std::list<std::string> &stamped_parts, bool &changed, std::string &error) {
    size_t read_so_far = 0;
    size_t room = MAX_INSERTED_BYTES;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char *name = zip_get_name(archive, index, 0);
        if (!name || !kind.is_text_part(name)) continue;
        std::string xml;
        StampExit status = read_part(archive, index, name, read_so_far, xml, error);
        if (status != STAMP_DONE) return status;
        switch (stamp_part(xml, kind, data, room)) {
        case PartOutcome::unchanged: continue;
        case PartOutcome::malformed:
            error = std::string("the entry ") + name + " is not well-formed XML";
            return STAMP_FAILED;
        case PartOutcome::overfilled:
            error = "the values would add more than " + describe_size(MAX_INSERTED_BYTES) + " to the document";
            return STAMP_FAILED;
        case PartOutcome::changed: break;
        }
        const std::string &stamped = stamped_parts.emplace_back(std::move(xml));
        zip_source_t *source = zip_source_buffer(archive, stamped.data(), stamped.size(), 0);
        if (!source || zip_file_replace(archive, index, source, 0) != 0) {
            zip_source_free(source);
            error = std::string("cannot replace the entry ") + name + ": " + zip_strerror(archive);
            return STAMP_FAILED;
        }
        changed = true;
    }
    return STAMP_DONE;
}

struct ArchiveDiscard {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
// Discarded unless closed: whatever ends the stamping early, an exception
// included, leaves the document as it was.
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

StampExit stamp_archive(const std::string &path, const OoxmlKind &kind, const SignData &data, std::string &error) {
    std::list<std::string> stamped_parts;
    int open_error = 0;
    Archive archive(zip_open(path.c_str(), 0, &open_error));
    if (!archive) {
        error = "the file is not a readable zip archive";
        return STAMP_FAILED;
    }
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries > MAX_ARCHIVE_ENTRIES) {
        error = "the archive has " + std::to_string(entries) + " entries, more than the " +
                std::to_string(MAX_ARCHIVE_ENTRIES) + " this program reads";
        return STAMP_FAILED;
    }
    if (zip_name_locate(archive.get(), kind.main_part, 0) < 0) {
        error = std::string("the zip archive is not ") + kind.what + ", which this program cannot edit";
        return STAMP_NOT_EDITABLE;
    }
    bool changed = false;
    StampExit status = stamp_parts(archive.get(), kind, data, stamped_parts, changed, error);
    if (status != STAMP_DONE || !changed) return status;
    if (zip_close(archive.get()) != 0) {
        error = std::string("cannot write the stamped archive: ") + zip_strerror(archive.get());
        return STAMP_FAILED;
    }
    archive.release();
    return STAMP_DONE;
}

}  // namespace

StampExit stamp_word_document(const std::string &path, const SignData &data, std::string &error) {
    return stamp_archive(path, WORD, data, error);
}

StampExit stamp_excel_workbook(const std::string &path, const SignData &data, std::string &error) {
    return stamp_archive(path, EXCEL, data, error);
}
