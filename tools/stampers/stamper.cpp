// stamper.cpp - the command line shared by the stand-in stamping programs.
//
// Success is silent, because the calling worker's console lines are part of
// the server's output; every refusal and failure is one line on standard
// error, naming the program and the document.
#include "stamper.hpp"

#include "file_io.hpp"
#include "placeholder.hpp"

#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <vector>

namespace {

std::string read_head(const std::string &path, bool &ok) {
    std::ifstream in(native_path(path), std::ios::binary);
    char head[64];
    in.read(head, sizeof head);
    ok = !in.bad() && in.is_open();
    return std::string(head, static_cast<size_t>(in.gcount()));
}

int fail(const Stamper &stamper, const std::string &document, const std::string &reason, StampExit status) {
    std::cerr << stamper.program << ": " << document << ": " << reason << "; the file is left unchanged\n";
    return status;
}

// DOCUMENT.placeholders, beside the stamped document: which labels were
// replaced and which placeholders were left, for a rehearsal's report. A
// site's own programs write none; nothing depends on it. Lines end in "\n"
// on Windows too.
void write_tally(const std::string &document) {
    std::ofstream out(native_path(document + ".placeholders"), std::ios::binary | std::ios::trunc);
    for (const auto &[label, count] : placeholder_tally().replaced)
        out << "replaced\t" << label << "\t" << count << "\n";
    for (const auto &[label, count] : placeholder_tally().left) out << "left\t" << label << "\t" << count << "\n";
}

int stamp_document(const Stamper &stamper, const std::string &document, const std::string &sign_data_path) {
    bool readable = false;
    FileFormat format = detect_file_format(read_head(document, readable));
    if (!readable) return fail(stamper, document, "cannot read the document", STAMP_FAILED);
    if (format != stamper.format)
        return fail(stamper, document,
                    std::string("the file is ") + describe_file_format(format) + ", which this program cannot edit",
                    STAMP_NOT_EDITABLE);

    SignData data;
    std::string error;
    if (!read_sign_data(sign_data_path, data, error)) return fail(stamper, document, error, STAMP_BAD_SIGN_DATA);
    StampExit status = stamper.stamp(document, data, error);
    if (status != STAMP_DONE) return fail(stamper, document, error, status);
    write_tally(document);
    return STAMP_DONE;
}

}  // namespace

int run_stamper(const Stamper &stamper, int argc, char **argv) {
    std::vector<std::string> arguments = program_arguments(argc, argv);
    if (arguments.size() != 2) {
        std::cerr << "usage: " << stamper.program << " DOCUMENT SIGN_DATA_FILE\n";
        return STAMP_USAGE;
    }
    const std::string &document = arguments[0];
    // The document is only ever replaced whole, once it has been stamped
    // completely, so whatever is thrown before leaves it as it was; an
    // exception must end as a refusal, never as an abort with a core dump.
    try {
        return stamp_document(stamper, document, arguments[1]);
    } catch (const std::bad_alloc &) {
        return fail(stamper, document, "there is not enough memory to stamp it", STAMP_FAILED);
    } catch (const std::exception &e) {
        return fail(stamper, document, std::string("stamping it failed: ") + e.what(), STAMP_FAILED);
    } catch (...) {
        return fail(stamper, document, "stamping it failed", STAMP_FAILED);
    }
}
