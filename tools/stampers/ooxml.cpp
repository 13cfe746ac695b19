// ooxml.cpp - placeholders in the XML parts of Office Open XML documents.
//
// Only the parts that hold the document's text are parsed and, when a
// placeholder was replaced, written back; libzip copies every other entry
// unchanged, compressed data included. libzip also writes the new archive to a
// temporary file beside the document and renames it over the document only
// when the whole archive has been written, so a failure leaves the original.
// Nothing is ever extracted to the file system.
//
// Text lives in text elements (w:t, t) inside runs; a placeholder may be cut
// across runs, so each paragraph (w:p) or string item (si, is) is searched as
// a whole.
#include "ooxml.hpp"

#include "placeholder.hpp"

#include <list>
#include <pugixml.hpp>
#include <sstream>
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
bool is_numbered_part(const std::string &name, const std::string &prefix)
{
    const std::string suffix = ".xml";
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           name.find('/', prefix.size()) == std::string::npos;
}

bool is_word_text_part(const std::string &name)
{
    return name == "word/document.xml" || name == "word/footnotes.xml" || name == "word/endnotes.xml" ||
           is_numbered_part(name, "word/header") || is_numbered_part(name, "word/footer");
}

bool is_excel_text_part(const std::string &name)
{
    return name == "xl/sharedStrings.xml" || is_numbered_part(name, "xl/worksheets/");
}

// Phonetic runs (rPh) carry reading aids for East Asian text, not the text itself.
const OoxmlKind WORD = {"a Word document", "word/document.xml", is_word_text_part, WORD_NS, "p", "", ""};
const OoxmlKind EXCEL = {"an Excel workbook", "xl/workbook.xml", is_excel_text_part, SHEET_NS, "si", "is", "rPh"};

// The namespace of an element, from the xmlns declarations around it; pugixml
// itself keeps names as written, prefix included.
std::string namespace_of(pugi::xml_node element)
{
    std::string name = element.name();
    size_t colon = name.find(':');
    std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (pugi::xml_node n = element; n; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    return "";
}

bool is_element(pugi::xml_node node, const OoxmlKind &kind, const char *local)
{
    if (node.type() != pugi::node_element || !local[0])
        return false;
    std::string name = node.name();
    size_t colon = name.find(':');
    return name.compare(colon == std::string::npos ? 0 : colon + 1, std::string::npos, local) == 0 &&
           namespace_of(node) == kind.ns;
}

bool is_group(pugi::xml_node node, const OoxmlKind &kind)
{
    return is_element(node, kind, kind.group) || is_element(node, kind, kind.group_alt);
}

// The text elements of one unit; a unit nested in it (a text box inside a
// paragraph) is a unit of its own.
void collect_text_elements(pugi::xml_node unit, const OoxmlKind &kind, std::vector<pugi::xml_node> &texts)
{
    for (pugi::xml_node child : unit.children()) {
        if (child.type() != pugi::node_element || is_group(child, kind) || is_element(child, kind, kind.skipped))
            continue;
        if (is_element(child, kind, "t"))
            texts.push_back(child);
        else
            collect_text_elements(child, kind, texts);
    }
}

int stamp_unit(pugi::xml_node unit, const OoxmlKind &kind, const SignData &data)
{
    std::vector<pugi::xml_node> texts;
    collect_text_elements(unit, kind, texts);
    std::vector<std::string> pieces;
    for (pugi::xml_node t : texts)
        pieces.push_back(t.text().get());
    int replaced = substitute_placeholders(pieces, data);
    for (size_t i = 0; replaced > 0 && i < texts.size(); ++i) {
        if (pieces[i] == texts[i].text().get())
            continue;
        texts[i].text().set(pieces[i].c_str());
        // Without it, blanks at the ends of a value would be dropped by the reader.
        if (!texts[i].attribute("xml:space"))
            texts[i].append_attribute("xml:space") = "preserve";
    }
    return replaced;
}

int stamp_units(pugi::xml_node node, const OoxmlKind &kind, const SignData &data)
{
    int replaced = is_group(node, kind) ? stamp_unit(node, kind, data) : 0;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            replaced += stamp_units(child, kind, data);
    return replaced;
}

// Stamps one XML part; false when it is not well-formed. xml is rewritten only
// when a placeholder was replaced, so untouched parts keep their bytes.
bool stamp_part(std::string &xml, const OoxmlKind &kind, const SignData &data, bool &changed)
{
    // Blank-only text and the declaration must survive a rewrite unchanged.
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                           pugi::parse_comments | pugi::parse_ws_pcdata;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8))
        return false;
    changed = stamp_units(doc, kind, data) > 0;
    if (changed) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        xml = out.str();
    }
    return true;
}

bool read_entry(zip_t *archive, zip_uint64_t index, std::string &bytes)
{
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    bytes.assign(st.size, '\0');
    zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, &bytes[0], st.size);
    return zip_fclose(file) == 0 && n == static_cast<zip_int64_t>(st.size);
}

// The parts' new contents must outlive every replace until zip_close.
StampExit stamp_parts(zip_t *archive, const OoxmlKind &kind, const SignData &data, std::list<std::string> &parts,
                      bool &changed, std::string &error)
{
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char *name = zip_get_name(archive, index, 0);
        if (!name || !kind.is_text_part(name))
            continue;
        std::string &xml = parts.emplace_back();
        bool part_changed = false;
        if (!read_entry(archive, index, xml)) {
            error = std::string("cannot read the entry ") + name;
            return STAMP_FAILED;
        }
        if (!stamp_part(xml, kind, data, part_changed)) {
            error = std::string("the entry ") + name + " is not well-formed XML";
            return STAMP_FAILED;
        }
        if (!part_changed)
            continue;
        zip_source_t *source = zip_source_buffer(archive, xml.data(), xml.size(), 0);
        if (!source || zip_file_replace(archive, index, source, 0) != 0) {
            zip_source_free(source);
            error = std::string("cannot replace the entry ") + name + ": " + zip_strerror(archive);
            return STAMP_FAILED;
        }
        changed = true;
    }
    return STAMP_DONE;
}

StampExit stamp_archive(const std::string &path, const OoxmlKind &kind, const SignData &data, std::string &error)
{
    int open_error = 0;
    zip_t *archive = zip_open(path.c_str(), 0, &open_error);
    if (!archive) {
        error = "the file is not a readable zip archive";
        return STAMP_FAILED;
    }
    if (zip_name_locate(archive, kind.main_part, 0) < 0) {
        zip_discard(archive);
        error = std::string("the zip archive is not ") + kind.what + ", which this program cannot edit";
        return STAMP_NOT_EDITABLE;
    }
    std::list<std::string> parts;
    bool changed = false;
    StampExit status = stamp_parts(archive, kind, data, parts, changed, error);
    if (status != STAMP_DONE || !changed) {
        zip_discard(archive);
        return status;
    }
    if (zip_close(archive) != 0) {
        error = std::string("cannot write the stamped archive: ") + zip_strerror(archive);
        zip_discard(archive);
        return STAMP_FAILED;
    }
    return STAMP_DONE;
}

}  // namespace

StampExit stamp_word_document(const std::string &path, const SignData &data, std::string &error)
{
    return stamp_archive(path, WORD, data, error);
}

StampExit stamp_excel_workbook(const std::string &path, const SignData &data, std::string &error)
{
    return stamp_archive(path, EXCEL, data, error);
}
