// Fuzzes the Word and Excel stand-ins' XML walking (tools/stampers/ooxml.hpp)
// past the archive: the input is the text part of a document that the
// harness packs itself, the body of a Word document and the shared strings of
// an Excel workbook. Properties: a refusal says why and leaves the file as it
// was; a part without "{{" is left as it was; a part the stand-in rewrote is
// well-formed XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pugixml.hpp>
#include <zip.h>

#include "fuzz_scratch.hpp"
#include "ooxml.hpp"

namespace {

const char WORKBOOK[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";

void add_entry(zip_t *archive, const char *name, const std::string &bytes) {
    zip_source_t *source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) std::abort();
}

void pack(const std::string &path, const char *part, const std::string &xml, bool workbook) {
    int open_error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (!archive) std::abort();
    const std::string workbook_xml = WORKBOOK;
    if (workbook) add_entry(archive, "xl/workbook.xml", workbook_xml);
    add_entry(archive, part, xml);
    if (zip_close(archive) != 0) std::abort();
}

std::string unpack(const std::string &path, const char *part) {
    int open_error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY, &open_error);
    if (!archive) std::abort();
    zip_stat_t st;
    zip_file_t *file = zip_stat(archive, part, 0, &st) == 0 ? zip_fopen(archive, part, 0) : nullptr;
    if (!file) std::abort();
    std::string bytes(st.size, '\0');
    if (st.size > 0 && zip_fread(file, &bytes[0], st.size) != static_cast<zip_int64_t>(st.size)) std::abort();
    zip_fclose(file);
    zip_discard(archive);
    return bytes;
}

bool well_formed(const std::string &xml) {
    pugi::xml_document doc;
    const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                           pugi::parse_comments | pugi::parse_ws_pcdata;
    return doc.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8);
}

void check(StampExit (*stamp)(const std::string &, const SignData &, std::string &), const std::string &path,
           const char *part, const std::string &xml, bool workbook) {
    static const SignData sign = {{"审核", "张三"}, {"批准", "李四"}, {"a", "<&\"'>"}, {"loop", "{{loop}}"}};
    pack(path, part, xml, workbook);
    const std::string packed = read_fuzz_file(path);
    std::string error;
    const StampExit status = stamp(path, sign, error);
    if (status != STAMP_DONE) {
        if (status != STAMP_FAILED || error.empty() || read_fuzz_file(path) != packed) std::abort();
        return;
    }
    if (xml.find("{{") == std::string::npos && read_fuzz_file(path) != packed) std::abort();
    const std::string stamped = unpack(path, part);
    if (!well_formed(xml) || !well_formed(stamped)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_ooxml_parts");
    static const std::string path = scratch.file("document");
    const std::string xml(reinterpret_cast<const char *>(data), size);
    check(stamp_word_document, path, "word/document.xml", xml, false);
    check(stamp_excel_workbook, path, "xl/sharedStrings.xml", xml, true);
    return 0;
}
