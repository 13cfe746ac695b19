// The checks of a scenario's bytes, in one pass each, so that a hostile file
// costs time in proportion to its size and nothing else.
#include "source_checks.hpp"

#include "charset.hpp"

namespace tcsim {

namespace {

// Only a refusal needs a line and a column, so the byte offset is turned into a position here and
// not during the scans.
[[noreturn]] void refuse_at(const Source &source, std::size_t offset, const std::string &message) {
    Position p = source.position_of(offset);
    throw ScenarioError(source.file, p.line, p.column, message);
}

void check_encoding(const Source &source) {
    std::size_t bad = first_invalid_utf8(source.text);
    if (bad != std::string::npos) refuse_at(source, bad, "the file is not valid UTF-8 here");
}

// Counts open brackets outside strings; level 64 passes and the 65th is refused at its bracket.
// Whether brackets pair up is not checked.
void check_nesting(const Source &source) {
    const std::string &text = source.text;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_SCENARIO_NESTING)
                refuse_at(source, i, "values nest deeper than " + std::to_string(MAX_SCENARIO_NESTING) + " levels");
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
}

}  // namespace

// The size comes first, before any scan, and has no single place, hence line and column 0. A file
// of exactly 16 MiB passes.
void check_scenario_source(const Source &source) {
    if (source.text.size() > MAX_SCENARIO_BYTES)
        throw ScenarioError(source.file, 0, 0,
                            "the file is larger than " + std::to_string(MAX_SCENARIO_BYTES >> 20) + " MiB");
    check_encoding(source);
    check_nesting(source);
}

}  // namespace tcsim
