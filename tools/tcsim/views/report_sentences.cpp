// Each expectation of the record as a sentence for the report, read from
// the text the record keeps of it ("status 0", "errors [919002]", "BQ1001/A
// bq2_shr = \"王五\"").
#include "views/report_sentences.hpp"

#include "views/report_html.hpp"

#include <memory>

namespace tcsim {

namespace {

// Turns the short text the record keeps of an expectation into an HTML sentence.
// expectation_sentence picks held or not held from the check and calls sentence_of, which first
// cuts off a trailing "(it holds ...)" and then tries one text pattern after another, so the first
// match decides the wording. Values written as JSON go through value_text. For an expectation that
// failed, what_happened adds what the part record itself says about the status or the errors.
bool starts_with(const std::string &text, const std::string &start) {
    return text.rfind(start, 0) == 0;
}

// A value as the expectation wrote it (compact JSON), read back for people.
std::string value_text(const std::string &json) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Text that does not parse as JSON is shown as it stands, escaped.
    if (!reader->parse(json.data(), json.data() + json.size(), &value, &errors)) return escaped(json);
    return readable(value);
}

// "WHAT (it holds OTHER)": the expectation and what the run had instead.
std::string without_found(const std::string &text, std::string &found) {
    // The last occurrence is taken, so the same words inside an expected value do not cut it
    // short.
    std::size_t at = text.rfind(" (it holds ");
    if (at == std::string::npos || text.back() != ')') return text;
    // The opening words are 11 characters and the closing bracket one more, hence 12. In "a = 1
    // (it holds 2)" at is 5 and the size 18, so one character from position 16 is taken: "2".
    found = text.substr(at + 11, text.size() - at - 12);
    return text.substr(0, at);
}

std::string numbers(const std::string &list) {
    return list.empty() ? std::string() : escaped(list);
}

std::string sentence_of(const std::string &expected) {
    std::string found;
    std::string text = without_found(expected, found);
    std::string instead = found.empty() ? "" : " It held " + value_text(found) + " instead.";
    if (starts_with(text, "status ")) return "The step returned status " + escaped(text.substr(7)) + ".";
    // This has to come before the general errors case, which would match the empty list too and
    // leave a gap in its sentence.
    if (text == "errors []") return "No error was stored.";
    if (starts_with(text, "errors [") && text.back() == ']')
        return "The errors stored were " + numbers(text.substr(8, text.size() - 9)) + ", in this order.";
    if (starts_with(text, "application bypass ") || starts_with(text, "ITK bypass "))
        return "The " + escaped(text.substr(0, text.rfind(' '))) + " was " + escaped(text.substr(text.rfind(' ') + 1)) +
               " after it.";
    if (starts_with(text, "console includes ")) return "The console showed " + escaped(text.substr(17)) + ".";
    if (starts_with(text, "entry of ") && text.find(" returns ") != std::string::npos) {
        std::size_t at = text.find(" returns ");
        return "The entry of " + escaped(text.substr(9, at - 9)) + " returned " + escaped(text.substr(at + 9)) + ".";
    }
    if (starts_with(text, "exit ") && text.find(" returns ") != std::string::npos) {
        std::size_t at = text.find(" returns ");
        return "The exit " + escaped(text.substr(5, at - 5)) + " returned " + escaped(text.substr(at + 9)) + ".";
    }
    // Tested before " = ", since the rows may hold texts with an equals sign in them.
    std::size_t holds = text.find(") holds [");
    if (holds != std::string::npos) {
        Json::Value rows;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // Eight characters on from the closing bracket stands the "[", so the rest parses as a
        // JSON array whose size is the row count.
        std::string rest = text.substr(holds + 8), errors;
        bool read = reader->parse(rest.data(), rest.data() + rest.size(), &rows, &errors);
        std::string count = read ? counted(rows.size(), "row", "rows") : "the rows given";
        // For "T (A, B) holds [[1,2]]" open is 1 and holds is 7, which gives the table "T", the
        // columns "A, B" and one row.
        std::size_t open = text.find(" (");
        return "The staging table " + escaped(text.substr(0, open)) + " held " + count +
               " as expected in the columns " + escaped(text.substr(open + 2, holds - open - 2)) + "." +
               (found.empty() ? "" : " It held other rows.");
    }
    // The first " = " separates place from value, so a value may contain another one.
    std::size_t equals = text.find(" = ");
    if (equals != std::string::npos) {
        std::string place = text.substr(0, equals);
        // The last blank splits the place, so an object name may contain blanks but a property
        // name may not.
        std::size_t blank = place.rfind(' ');
        std::string object = blank == std::string::npos ? place : place.substr(0, blank);
        std::string property = blank == std::string::npos ? "" : place.substr(blank + 1);
        return escaped(object) + " · " + escaped(property) + " held " + value_text(text.substr(equals + 3)) + "." +
               instead;
    }
    // An unknown form is shown from the uncut text, so that what the run held stays in it.
    return escaped(expected);
}

// What the part did instead of what a status or errors expectation that
// did not hold expected: " It returned 0 instead."
std::string what_happened(const std::string &expected, const PartRecord &part) {
    if (starts_with(expected, "status "))
        return part.status ? " It returned " + std::to_string(*part.status) + " instead." : " It returned none.";
    if (starts_with(expected, "errors [")) {
        std::string codes;
        for (const tcs::StoredError &e : errors_stored(part))
            codes += (codes.empty() ? "" : ", ") + std::to_string(e.code);
        return codes.empty() ? " None was stored." : " The errors stored were " + codes + ".";
    }
    return {};
}

}  // namespace

std::string expectation_sentence(const Check &check, const PartRecord &part) {
    if (check.held) return "Held: " + sentence_of(check.expected);
    return "Did not hold: " + sentence_of(check.expected) + what_happened(check.expected, part);
}

}  // namespace tcsim
